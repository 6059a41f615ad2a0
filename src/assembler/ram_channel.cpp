#include "driver/context.h"

namespace zelkor {

void parseRamSubinstruction(Context &ctx) { skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD}); }
void parseChannelSubinstruction(Context &ctx) { skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD}); }

} // namespace zelkor
