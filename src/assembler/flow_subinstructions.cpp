#include "driver/context.h"

namespace zelkor {

void parseFlowSubinstruction(Context &ctx) { skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD}); }
void parseSeqSubinstruction(Context &ctx) { skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD}); }

} // namespace zelkor
