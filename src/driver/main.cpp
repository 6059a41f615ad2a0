#include "driver/context.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  zelkor::installBreakHandler();
  // A console whose reader has gone (zelkor PROG | head -1) must not end the
  // run in the middle of writing its files; the lost console lines change
  // nothing of the run or its exit code.
  std::signal(SIGPIPE, SIG_IGN);
  zelkor::Context ctx;
  ctx.platform = zelkor::systemPlatform();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return zelkor::runZelkor(ctx, args);
}
