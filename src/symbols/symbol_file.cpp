#include "driver/context.h"

namespace zelkor {

void writeSymbolFile(Context &, const std::string &) {}
void loadSymbolFile(Context &, const std::string &) {}

} // namespace zelkor
