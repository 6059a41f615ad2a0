#include "driver/context.h"

namespace zelkor {

void parseAuSubinstruction(Context &ctx) { skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD}); }

} // namespace zelkor
