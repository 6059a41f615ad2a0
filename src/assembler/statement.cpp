#include "driver/context.h"

namespace zelkor {

void clearStatementCarry(Context &ctx) { ctx.store.carry = StatementCarry{}; }
void assembleStatement(Context &ctx) { skipToClasses(ctx, {TK_PERIOD}); }

} // namespace zelkor
