#include "driver/context.h"

namespace zelkor {

void runEntryDirective(Context &ctx) { skipToClasses(ctx, {TK_PERIOD}); }

} // namespace zelkor
