// An incremental run whose symbol table file is the input.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto fs = zelkor::fuzz::freshFiles();
  fs->files["/work/PROG.SYM"] = zelkor::fuzz::bytes(data, size);
  fs->files["/work/PROG.ASC"] =
      "%TYPE XRQ2, 2048.\nLOOP: GOTO LOOP.\n@M.\n"
      "%ORG X := 5. %ENTRY START_ADDRESS LOOP; FUNCTION = 1; COND HSR1 = 1.\n";
  zelkor::fuzz::runOn(fs, {"PROG", "/INC"});
  return 0;
}
