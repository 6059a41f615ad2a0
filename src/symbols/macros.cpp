#include "driver/context.h"

namespace zelkor {

void defineMacroDirective(Context &ctx) { skipToClasses(ctx, {TK_PERIOD}); }
bool expandMacroCall(Context &ctx) {
  ctx.token.tokenText.clear();
  reportError(ctx, 104);
  ctx.token.currentClass = TK_INVALID;
  return false;
}
void endOfMacroBody(Context &) {}
void clearExpansions(Context &ctx) { ctx.macros.frames.clear(); }

} // namespace zelkor
