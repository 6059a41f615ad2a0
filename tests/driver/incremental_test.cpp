// A run with /INC loads the symbol table file of an earlier run instead of
// running its first pass.
#include "support/test_run.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

// Forward references, a macro and an address variable: everything the first
// pass would have collected.
const char *const PROGRAM = "%MACRO STEP 'AU A := A + 1'.\n"
                            "START: GOTO AHEAD.\n"
                            "%ORG SPOT := * + 3.\n"
                            "LOOP: @STEP.\n"
                            "IF Z = 0 THEN GOTO LOOP.\n"
                            "AHEAD: CALL LOOP; END.\n";

TEST(Incremental, LoadedSymbolsAssembleTheSameWords) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(PROGRAM), 0) << run.console;
  const std::string objectFile = run.read("PROG.S19");
  const std::string symbolFile = run.read("PROG.SYM");
  ASSERT_FALSE(symbolFile.empty());
  run.write("PROG.S19", "stale");

  EXPECT_EQ(run.assemble({"PROG", "/inc"}), 0) << run.console;
  EXPECT_EQ(run.read("PROG.S19"), objectFile);
  EXPECT_EQ(run.read("PROG.SYM"), symbolFile); // loaded, not written again
}

TEST(Incremental, OnlyTheSymbolFileDefinesLabels) {
  // With the labels coming from the file, a duplicate that pass 1 would have
  // reported goes unnoticed, while a name missing from the file is not found.
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("L: NOP.\nGOTO L.\n"), 0) << run.console;
  run.write("PROG.ASC", "L: NOP.\nL: NOP.\nGOTO M.\n");
  EXPECT_EQ(run.assemble({"PROG", "/inc"}), 5);
  EXPECT_EQ(test::lineDiagnostics(run.console),
            (std::vector<std::string>{"ERROR in PROG.ASC, line 3, Label not found"}));
}

TEST(Incremental, MissingSymbolFileLeavesTheTableEmpty) {
  test::TestRun run;
  run.write("PROG.ASC", "L: NOP.\nGOTO L.\n");
  EXPECT_EQ(run.assemble({"PROG", "/inc"}), 5);
  const std::vector<std::string> lines = test::linesOf(run.console);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR in PROG.SYM, Can't open file"),
            lines.end())
      << run.console;
  EXPECT_EQ(test::lineDiagnostics(run.console),
            (std::vector<std::string>{"ERROR in PROG.ASC, line 2, Label not found"}));
  EXPECT_FALSE(run.exists("PROG.S19"));
}

} // namespace
} // namespace zelkor
