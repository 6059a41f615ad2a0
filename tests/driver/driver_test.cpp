/*
 * Runs whole assemblies through test::TestRun and checks the exit code, the console text and the
 * files left behind. Each test, or each case in a loop, starts with a new TestRun, adds any files
 * or break setting first, and then calls assembleSource, whose text is reported under the name
 * PROG.ASC. The expected console text is joined in order from the banner, the messages of the
 * passes and the closing lines, so a repeated or misplaced message fails the comparison. Runs here
 * end with 0 when only warnings occur, 5 after errors and 3 when stopped.
 */
#include "support/test_run.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

// A std::string rather than a char array, so that + can join it to the literals that follow.
const std::string BANNER_LINES = "ZELKOR Micro Assembler - Revision 3.33 (Beta)\n"
                                 "                            NOT FOR PRODUCTION\n";
// Reported after the second pass for a program without %ENTRY directives.
const std::string NO_ENTRIES = "WARNING in PROG.ASC, No entry points found\n";

TEST(Driver, CleanRunKeepsEveryOutput) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("NOP.\n"), 0);
  // A warning does not count as an error: NO ERRORS still follows it and the exit code stays 0.
  EXPECT_EQ(run.console, BANNER_LINES + NO_ENTRIES + "NO ERRORS\n");
  EXPECT_TRUE(run.exists("PROG.S19"));
  EXPECT_TRUE(run.exists("PROG.LST"));
  EXPECT_TRUE(run.exists("PROG.TAB"));
  EXPECT_TRUE(run.exists("PROG.SYM"));
}

TEST(Driver, ErrorOfThePassLoopIsPrintedInBothPasses) {
  // An identifier not followed by a colon is found by both passes.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("\nX NOP.\n"), 5);
  EXPECT_EQ(run.console, BANNER_LINES +
                             "ERROR in PROG.ASC, line 2, : expected\n"
                             "ERROR in PROG.ASC, line 2, : expected\n" +
                             NO_ENTRIES);
  // A run with errors leaves no object, table or symbol file.
  EXPECT_FALSE(run.exists("PROG.S19"));
  EXPECT_FALSE(run.exists("PROG.TAB"));
  EXPECT_FALSE(run.exists("PROG.SYM"));
}

TEST(Driver, DuplicateLabelIsReportedOnceInPassTwo) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("L: NOP.\nNOP.\nL: NOP.\n"), 5);
  EXPECT_EQ(run.console,
            BANNER_LINES + "ERROR in PROG.ASC, line 3, Duplicate label\n" + NO_ENTRIES);
}

TEST(Driver, ThreeErrorsAPassAndNoMore) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("Q1 Q2.\nQ3 Q4.\nQ5 Q6.\nQ7 Q8.\n"), 5);
  const std::string pass = "ERROR in PROG.ASC, line 1, : expected\n"
                           "ERROR in PROG.ASC, line 2, : expected\n"
                           "ERROR in PROG.ASC, line 3, Error/Warning table is full\n";
  EXPECT_EQ(run.console, BANNER_LINES + pass + pass + NO_ENTRIES);
}

TEST(Driver, IncludedTwiceIsReadOnce) {
  test::TestRun run;
  run.write("SUB.INC", "L: NOP.\n");
  EXPECT_EQ(run.assembleSource("%INCLUDE 'SUB.INC'.\n%INCLUDE 'SUB.INC'.\nNOP.\n"), 0);
  // Read twice, the label would be a duplicate.
  EXPECT_EQ(run.console, BANNER_LINES +
                             "WARNING in PROG.ASC, line 2, Duplicate Include File Found\n" +
                             NO_ENTRIES + "NO ERRORS\n");
  const auto words = test::wordsOf(run.read("PROG.S19"));
  EXPECT_EQ(words.size(), 2u); // the included NOP and the main file's NOP
}

TEST(Driver, IncludeWrittenInAnotherLetterCaseIsFound) {
  test::TestRun run;
  run.write("macros.inc", "NOP.\n");
  EXPECT_EQ(run.assembleSource("%INCLUDE 'Macros.Inc'.\n"), 0) << run.console;
  EXPECT_EQ(test::wordsOf(run.read("PROG.S19")).size(), 1u);
}

// The run goes on after the failed include: the message appears once and the entry point warning
// still follows.
TEST(Driver, MissingIncludeIsAnErrorOfPassTwo) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("%INCLUDE 'NONE.INC'.\nNOP.\n"), 5);
  EXPECT_EQ(run.console,
            BANNER_LINES + "ERROR in PROG.ASC, line 1, Can't open file\n" + NO_ENTRIES);
}

TEST(Driver, IncludeFileLinesAreCountedInTheirOwnFile) {
  test::TestRun run;
  run.write("SUB.INC", "NOP.\nQ1 Q2.\n");
  EXPECT_EQ(run.assembleSource("%INCLUDE 'SUB.INC'.\nQ3 Q4.\n", {"/nolist"}), 5);
  const std::string pass = "ERROR in SUB.INC, line 2, : expected\n"
                           "ERROR in PROG.ASC, line 2, : expected\n";
  EXPECT_EQ(run.console, BANNER_LINES + pass + pass + NO_ENTRIES);
}

TEST(Driver, BreakKeyStopsTheRun) {
  test::TestRun run;
  run.breakWhenOpened = "PROG.ASC";
  // Without this old file, the check below would also pass if the run had merely stopped before
  // creating an object file.
  run.write("PROG.S19", "stale");
  EXPECT_EQ(run.assembleSource("NOP.\nNOP.\n"), 3);
  EXPECT_EQ(run.console, BANNER_LINES + "ERROR in PROG.ASC, line 1, Assembly terminated by user\n"
                                        "ERROR in PROG.ASC, line 1, Assembly stopped\n");
  EXPECT_FALSE(run.exists("PROG.S19"));
  EXPECT_TRUE(run.exists("PROG.LST")); // kept as far as written
}

TEST(Driver, LongLineIsReportedOnceAndNotScannedPastColumn100) {
  test::TestRun run;
  // Columns 101 to 110 hold what would be errors if they were scanned.
  const std::string line = "NOP." + std::string(96, ' ') + "?????????X";
  ASSERT_EQ(line.size(), 110u);
  EXPECT_EQ(run.assembleSource(line + "\n"), 5);
  EXPECT_EQ(run.console, BANNER_LINES +
                             "ERROR in PROG.ASC, line 1, Line length exceeds 100 characters\n" +
                             NO_ENTRIES);
}

TEST(Driver, LineEndsAndEndOfFileMarks) {
  struct Case {
    const char *name;
    std::string source;
    std::size_t words;
  };
  // The word count equals the NOPs that must be read. After Ctrl-Z, Q1 Q2 would give an error and
  // exit code 5 if it were still scanned.
  const Case cases[] = {
      {"CR LF", "NOP.\r\nNOP.\r\n", 2},
      {"no final line end", "NOP.\nNOP.", 2},
      {"Ctrl-Z ends the file", std::string("NOP.\n\x1A") + "Q1 Q2.\n", 1},
      {"blank and empty lines", "\n   \nNOP.\n\n", 1},
      {"lone CR inside a comment", "(* a\rb *) NOP.\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(c.source), 0) << run.console;
    EXPECT_EQ(test::wordsOf(run.read("PROG.S19")).size(), c.words);
  }
}

} // namespace
} // namespace zelkor
