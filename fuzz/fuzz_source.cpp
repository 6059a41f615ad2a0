// A whole run from one source text. Include files named in it resolve inside
// the scratch file system: SUB.INC holds a small program, PROG.ASC is the
// source itself. The options vary with the length of the input, so that each
// input is always run the same way and every option set is met.
#include "harness.h"

namespace {

const std::vector<std::string> OPTION_SETS[] = {
    {},
    {"/nolist"},
    {"/debug"},
    {"/stop"},
    {"/srecwidth", "14", "/srectype", "3"},
    {"/notables", "/srecbase", "$8000", "/pagelength", "10"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto fs = zelkor::fuzz::freshFiles();
  fs->files["/work/PROG.ASC"] = zelkor::fuzz::bytes(data, size);
  fs->files["/work/SUB.INC"] = "L1: NOP.\n%ENTRY START_ADDRESS L1; FUNCTION = 2; COND HSR1 = 1.\n";
  std::vector<std::string> args{"PROG"};
  const auto &options = OPTION_SETS[size % std::size(OPTION_SETS)];
  args.insert(args.end(), options.begin(), options.end());
  zelkor::fuzz::runOn(fs, args);
  return 0;
}
