#include "driver/context.h"

namespace zelkor {

void runDirectives(Context &ctx) { skipToClasses(ctx, {TK_PERIOD}); }

} // namespace zelkor
