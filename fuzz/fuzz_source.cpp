// A whole run from one source text. Include files named in it resolve inside
// the scratch file system: SUB.INC holds a small program, PROG.ASC is the
// source itself.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto fs = zelkor::fuzz::freshFiles();
  fs->files["/work/PROG.ASC"] = zelkor::fuzz::bytes(data, size);
  fs->files["/work/SUB.INC"] = "L1: NOP.\n%ENTRY START_ADDRESS L1; FUNCTION = 2; COND HSR1 = 1.\n";
  zelkor::fuzz::runOn(fs, {"PROG"});
  return 0;
}
