#include "driver/context.h"

namespace zelkor {

void writeRomMap(Context &) {}

} // namespace zelkor
