#include "driver/context.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
  zelkor::installBreakHandler();
  zelkor::Context ctx;
  ctx.platform = zelkor::systemPlatform();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return zelkor::runZelkor(ctx, args);
}
