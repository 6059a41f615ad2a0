// The command line: the input is split at NUL and newline bytes into arguments.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() < 32; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n')
      args.emplace_back();
    else
      args.back() += c;
  }
  auto fs = zelkor::fuzz::freshFiles();
  fs->files["/work/PROG.ASC"] = "L: NOP.\nGOTO L.\n";
  fs->files["/work/sub/X.ASC"] = "NOP.\n";
  fs->files["/work/PROG.SYM"] =
      std::string("\x25\x00\x01\x01L", 5) + std::string(19, ' ') + std::string("\x00\x00\r\n", 4);
  zelkor::fuzz::runOn(fs, args);
  return 0;
}
