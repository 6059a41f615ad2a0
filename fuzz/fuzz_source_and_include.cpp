// A source and an include file, both from the input: the bytes before the
// first NUL are the main source, the rest is INC.INC. A second include name,
// SELF.INC, refers to the include file again.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input = zelkor::fuzz::bytes(data, size);
  const std::size_t split = input.find('\0');
  auto fs = zelkor::fuzz::freshFiles();
  fs->files["/work/PROG.ASC"] = input.substr(0, split);
  const std::string include = split == std::string::npos ? std::string() : input.substr(split + 1);
  fs->files["/work/INC.INC"] = include;
  fs->files["/work/SELF.INC"] = "%INCLUDE 'SELF.INC'.\n%INCLUDE 'INC.INC'.\n";
  zelkor::fuzz::runOn(fs, {"PROG", "/debug"});
  return 0;
}
