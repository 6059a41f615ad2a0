#include "driver/context.h"

namespace zelkor {

void listLabels(Context &) {}
void listMacros(Context &) {}

} // namespace zelkor
