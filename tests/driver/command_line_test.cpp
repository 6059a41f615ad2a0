#include "support/test_run.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

const std::string BANNER_LINES = "ZELKOR Micro Assembler - Revision 3.33 (Beta)\n"
                                 "                            NOT FOR PRODUCTION\n";

TEST(CommandLine, NoArgumentsPrintsTheUsage) {
  test::TestRun run;
  EXPECT_EQ(run.assemble({}), 2);
  EXPECT_EQ(run.console, BANNER_LINES + std::string(75, '-') + "\n" +
                             "Syntax is: zelkor filename.ext [<options>]\n"
                             "\n"
                             "Where <options> may be any combination of:\n"
                             "/nolist         inhibits creation of listing file\n"
                             "/nosrec         inhibits creation of S record object file\n"
                             "/notables       inhibits creation of debugger SLD file\n"
                             "/srecwidth n    defines width of S record file (n ASCII characters)\n"
                             "/srectype n     defines type of S record created (type Sn)\n"
                             "/srecbase n     defines base load address of S record\n"
                             "/pagelength n   defines length of listing page (n lines per page)\n"
                             "\n"
                             "Default file extension is .ASC\n"
                             "Listing file has extension .LST\n"
                             "Symbol table file has extension .SYM\n"
                             "Debug interface file has extension .TAB\n");
}

// Each refused command line: its one console line (after the banner) and exit code 1.
TEST(CommandLine, RefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Option errors print the message, one blank and the text (empty for most).
  const Case cases[] = {
      {{"prog", "/nolsit"}, "Illegal Option on command line "},
      {{"prog", "-"}, "Illegal Option on command line "},
      {{"prog", "/nolist", "/nolist"}, "Duplicate parameter not allowed: NOLIST"},
      {{"prog", "/srecwidth"}, "S record width expected "},
      {{"prog", "/srecwidth", "x"}, "S record width expected "},
      {{"prog", "/srecwidth", "13"}, "S record width is not even or not in range 14..80 "},
      {{"prog", "/srecwidth", "15"}, "S record width is not even or not in range 14..80 "},
      {{"prog", "/srecwidth", "82"}, "S record width is not even or not in range 14..80 "},
      {{"prog", "/srecbase", "3"}, "S record base is not even "},
      {{"prog", "/srecbase", "#2"}, "S record base is expected "},
      {{"prog", "/srectype", "4"}, "S record type is not in range 1..3 "},
      {{"prog", "/srectype", "s1"}, "S record type expected "},
      {{"prog", "/pagelength", "9"}, "Listing file page size not in range 10..255 "},
      {{"prog", "/pagelength"}, "Listing file page size expected "},
      // After the second extension, B is read as a later name.
      {{"prog.a.b"}, "Illegal parameter: file extension\nCan't open file B.A"},
      {{"prog", "5"}, "Illegal parameter: 5"},
      {{"prog", "ab:"}, "Illegal parameter: AB\nCan't open file AB.ASC"},
      // A stray token that ends the line: the whole joined line.
      {{"prog", "'x'"}, "Illegal parameter:  PROG 'X'"},
      {{"prog", "nolist"}, "Illegal parameter:  PROG NOLIST"},
      // Otherwise the line from the character before the scanner's position: " PROG NOLIST X"
      // stops on the blank at 13, so the text starts at the T in column 12.
      {{"prog", "nolist", "x"}, "Illegal parameter: T X\nCan't open file X.ASC"},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    test::TestRun run;
    run.write("PROG.ASC", "NOP.\n");
    EXPECT_EQ(run.assemble(c.args), 1);
    EXPECT_EQ(run.console, BANNER_LINES + c.line + "\n");
    EXPECT_FALSE(run.exists("PROG.S19")); // a refused run leaves no object file
  }
}

TEST(CommandLine, ExtensionNamingAnOutputFileTouchesNothing) {
  for (const char *ext : {"SYM", "TAB", "LST", "S19", "S", "SY", "T", "TA", "L", "LS", "S1"}) {
    SCOPED_TRACE(ext);
    test::TestRun run;
    run.write(std::string("PROG.") + ext, "NOP.\n");
    run.write("PROG.LST", "old listing");
    run.write("PROG.S19", "old object");
    run.write("PROG.TAB", "old table");
    run.write("PROG.SYM", "old symbols");
    EXPECT_EQ(run.assemble({std::string("prog.") + ext}), 1);
    EXPECT_EQ(run.console, BANNER_LINES + "Illegal file extension name " + ext + "\n");
    EXPECT_EQ(run.read("PROG.LST"), "old listing");
    EXPECT_EQ(run.read("PROG.S19"), "old object");
    EXPECT_EQ(run.read("PROG.TAB"), "old table");
    EXPECT_EQ(run.read("PROG.SYM"), "old symbols");
  }
}

TEST(CommandLine, AcceptedExtensionsAndNames) {
  struct Case {
    std::vector<std::string> args;
    std::string source; // the file the run must read
  };
  const Case cases[] = {
      {{"prog"}, "PROG.ASC"},
      {{"PROG.ASC", "/nolist"}, "PROG.ASC"},
      {{"prog.listing"}, "PROG.LIS"}, // cut to three characters
      {{"prog.st"}, "PROG.ST"},
      {{"prog.y"}, "PROG.Y"},
      {{"prog.a"}, "PROG.A"},
      {{"c:", "prog"}, "PROG.ASC"},    // a drive means nothing here (A would be a register)
      {{"other", "prog"}, "PROG.ASC"}, // a later name replaces an earlier one
      {{"prog", "/nolist/nosrec"}, "PROG.ASC"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    run.write(c.source, "NOP.\n");
    EXPECT_EQ(run.assemble(c.args), 0) << run.console;
  }
}

TEST(CommandLine, NameEndingInAFullStopHasAnEmptyExtension) {
  test::TestRun run;
  run.write("PROG.", "NOP.\n");
  EXPECT_EQ(run.assemble({"prog."}), 0) << run.console;
  EXPECT_TRUE(run.exists("PROG.S19"));
}

TEST(CommandLine, MissingSourceAndUncreatableOutputs) {
  {
    test::TestRun run;
    EXPECT_EQ(run.assemble({"prog"}), 1);
    EXPECT_EQ(run.console, BANNER_LINES + "Can't open file PROG.ASC\n");
  }
  {
    test::TestRun run;
    run.write("PROG.ASC", "NOP.\n");
    run.write("PROG.LST/blocker", ""); // a directory where the listing should go
    EXPECT_EQ(run.assemble({"prog"}), 1);
    EXPECT_EQ(run.console, BANNER_LINES + "Can't open file PROG.LST\n");
  }
  {
    test::TestRun run;
    run.write("PROG.ASC", "NOP.\n");
    run.write("PROG.S19/blocker", "");
    EXPECT_EQ(run.assemble({"prog"}), 1);
    EXPECT_EQ(run.console, BANNER_LINES + "Can't open file PROG.S19\n");
  }
}

// The object file options as the command line gives them. $8000 is the base
// FFFF8000 (the 16-bit value sign-extended); byte addresses above FFFFFF need
// S3 records even though /srectype 2 asks for S2 at least; width 14 leaves an
// S3 record room for one data byte. Checksums: 06 + FF+FF+80+0n + FF =
// 0x383 + n, complemented 7C - n; the termination record carries the first
// record's type and address: 05 + FF+FF+80+00 = 0x283 -> 7C.
TEST(CommandLine, ObjectFileOptionsShapeTheRecords) {
  test::TestRun run;
  run.write("PROG.ASC", "NOP.\n"); // FFFFFFFF at 0
  EXPECT_EQ(run.assemble({"prog", "/srecwidth", "14", "/srectype", "2", "/srecbase", "$8000"}), 0)
      << run.console;
  EXPECT_EQ(run.read("PROG.S19"), "S306FFFF8000FF7C\r\n"
                                  "S306FFFF8001FF7B\r\n"
                                  "S306FFFF8002FF7A\r\n"
                                  "S306FFFF8003FF79\r\n"
                                  "S705FFFF80007C\r\n");
}

TEST(CommandLine, DisabledOutputsAreDeleted) {
  test::TestRun run;
  run.write("PROG.ASC", "NOP.\n");
  run.write("PROG.LST", "stale");
  run.write("PROG.S19", "stale");
  run.write("PROG.TAB", "stale");
  EXPECT_EQ(run.assemble({"prog", "/nolist", "/nosrec", "/notables"}), 0) << run.console;
  EXPECT_FALSE(run.exists("PROG.LST"));
  EXPECT_FALSE(run.exists("PROG.S19"));
  EXPECT_FALSE(run.exists("PROG.TAB"));
  EXPECT_FALSE(run.exists("PROG.SYM"));
}

TEST(CommandLine, PathArguments) {
  test::TestRun run;
  run.write("src/pwm.asc", "NOP.\n");
  EXPECT_EQ(run.assemble({"src/pwm.asc", "-srectype", "2"}), 0) << run.console;
  EXPECT_TRUE(run.exists("src/PWM.S19"));
  EXPECT_TRUE(run.exists("src/PWM.LST"));

  test::TestRun absolute;
  absolute.write("abs/dir/PWM.ASC", "NOP.\n");
  EXPECT_EQ(absolute.assemble({absolute.directory + "/abs/dir/pwm", "/nolist/nosrec"}), 0)
      << absolute.console;

  test::TestRun dotted;
  dotted.write("x.dir/PWM.ASC", "NOP.\n");
  EXPECT_EQ(dotted.assemble({"./x.dir/pwm"}), 0) << dotted.console;
  EXPECT_TRUE(dotted.exists("x.dir/PWM.S19"));

  test::TestRun twice;
  twice.write("a/P.ASC", "NOP.\n");
  EXPECT_EQ(twice.assemble({"a/p", "b/q"}), 1);
  EXPECT_EQ(twice.console, BANNER_LINES + "Duplicate parameter not allowed: b/q\n");
}

TEST(CommandLine, FileInAnotherLetterCaseIsFound) {
  test::TestRun run;
  run.write("pwm.asc", "NOP.\n");
  EXPECT_EQ(run.assemble({"pwm"}), 0) << run.console;
  EXPECT_TRUE(run.exists("PWM.S19")); // outputs under their exact derived names
}

} // namespace
} // namespace zelkor
