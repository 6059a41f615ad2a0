#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// --- Expected listing texts, written from the line layouts -----------------

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// "$" and 13 blanks: columns 1-14 of every line without a code field.
const std::string MARK = "$             ";

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every line of a listing ends with CR LF.
std::string joined(const Lines &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

// The header of every page under the fixed clock of the test runs; the first
// line carries the first banner line only.
const Lines HEADER = {
    MARK + "ZELKOR Micro Assembler - Revision 3.33 (Beta)",
    MARK + "Tuesday 21/Dec/1993  9:5:3",
    MARK,
};

// A later page: the form feed, with no line end, starts the first header line.
Lines newPage() {
  Lines page = HEADER;
  page[0] = "\f" + page[0];
  return page;
}

// A source line: the code field or the marker (columns 1-14), a blank, the
// include depth in 4 columns, a blank, the line number in 4 columns, a blank
// and the text, which therefore starts in column 26.
std::string listed(std::string_view code, std::string_view depth, std::string_view number,
                   std::string_view text) {
  return std::string(code) + " " + std::string(depth) + " " + std::string(number) + " " +
         std::string(text);
}

// A diagnostic line: the marker, two blanks, the kind word right-aligned in 8,
// c blanks and the caret, which stands in column 25 + c, then the message.
std::string diagnostic(std::string_view kind8, std::size_t column, std::string_view message) {
  return MARK + "  " + std::string(kind8) + blanks(column) + "^" + std::string(message);
}

// A program without %ENTRY: the heading alone, then warning 504 without a
// source line above it, marked in column 1 (the end-of-file token's column).
const Lines NO_ENTRY_TABLE = {
    "$ ENTRY TABLE",
    "$ ===========",
    diagnostic(" WARNING", 1, "No entry points found"),
};

std::string rowLabel(int row) {
  char label[8];
  std::snprintf(label, sizeof label, "%02X", row);
  return label;
}

Lines romMapRows(int from, int to, const std::map<int, std::string> &marked = {}) {
  Lines rows;
  for (int row = from; row <= to; ++row) {
    const auto it = marked.find(row);
    rows.push_back("$ " + rowLabel(row) + " " +
                   (it == marked.end() ? std::string(16, '.') : it->second));
  }
  return rows;
}

const Lines ROM_MAP_HEADING = {
    "$", "$ ROM MAP", "$ =======", "$    0123456789ABCDEF", "$    ----------------",
};

Lines romTotals(int statements, int entries) {
  return {
      "$",
      "$ ====> " + std::to_string(statements) + "  U_instructions generated",
      "$ ====> " + std::to_string(entries) + "  Entry lines generated",
      "$ ====> " + std::to_string(statements + entries) + "  Total",
  };
}

// The whole ROM map on one page: rows 00 up to rows - 1.
Lines romMap(int rows, const std::map<int, std::string> &marked, int statements, int entries) {
  return ROM_MAP_HEADING + romMapRows(0, rows - 1, marked) + romTotals(statements, entries);
}

const Lines LABEL_HEADING = {
    "$        ",
    "$ LABELS:",
    "$ =======",
    "$ Label" + blanks(19) + " Hex   dec", // "$ Label" padded to 26
    "$ =====" + blanks(19) + " ===  =====",
};

const Lines MACRO_HEADING = {
    "$        ",
    "$ MACROS:",
    "$ =======",
    "$ macro" + blanks(14) + "body    ", // "$ macro" padded to 21, "body" to 8
    "$ =====" + blanks(14) + "======= ",
};

const Lines NO_ERRORS = {MARK, MARK + "  NO ERRORS", MARK + "  ---------", MARK};
const Lines ERRORS = {MARK, MARK + "  ERRORS", MARK + "  ------", MARK};

const std::vector<std::string> PAGE_255 = {"/PAGELENGTH", "255"};

// --- Whole listings ---------------------------------------------------------

TEST(Listing, SmallProgramOnDefaultPages) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("(* small program *)\n"
                               "START:  AU A := P.\n"
                               "\n"
                               "LOOP:   NOP.\n"
                               "        GOTO LOOP.\n"
                               "DONE:   END.\n"),
            0);
  // AU A := P: A_SRC 8, AU_DEST 0, SHIFT_OP 3, format 1: 301FFFFF.
  // GOTO LOOP: FLOW 0 (F3FFFFFF), BRANCH_ADDR 1 (F201FFFF), format 5 keeps
  // bits 28..0 and sets 110 on top: D201FFFF. END alone: format 1, SEQ 2.
  const Lines source = {
      listed(MARK, "    ", "   1", "(* small program *)"),
      listed("+ 000/301FFFFF", "    ", "   2", "START:  AU A := P."),
      listed(MARK, "    ", "   3", " "), // an empty line is listed as one blank
      listed("+ 001/FFFFFFFF", "    ", "   4", "LOOP:   NOP."),
      listed("+ 002/D201FFFF", "    ", "   5", "        GOTO LOOP."),
      listed("+ 003/3FFFFFFE", "    ", "   6", "DONE:   END."),
      listed(MARK, "    ", "   7", " "), // end of file: one past the last line, one blank
  };
  // Slots (h = 43h + c - 29 mod 65536 over the bank character 0 and the name,
  // slot = h mod 541 + 1):
  //   LOOP:  65507, 64336, 13986, 11624, 41131; 41131 mod 541 = 15 -> 16
  //   START: 65507, 64343, 14292, 24768, 16501, 54238; 54238 mod 541 = 138 -> 139
  //   DONE:  65507, 64328, 13642, 62367, 60381; 60381 mod 541 = 330 -> 331
  const Lines labels = {
      "$ LOOP" + blanks(20) + " 001  0/  1",
      "$ START" + blanks(19) + " 000  0/  0",
      "$ DONE" + blanks(20) + " 003  0/  3",
  };
  // Page 1 (58 lines): 3 header + 7 source = 10; the entry heading reserves 2
  // (12) and the warning counts 1 (13); the ROM map reserves 5 (18), counts
  // its 32 rows (50) and reserves 4 (54). The label heading's reservation of 5
  // gives 59, not below 58: the break comes first and the heading is counted
  // as 8 on page 2.
  const Lines expected = HEADER + source + NO_ENTRY_TABLE +
                         romMap(32, {{0, "XXXX............"}}, 4, 0) + newPage() + LABEL_HEADING +
                         labels + MACRO_HEADING + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

TEST(Listing, IncludeFileShowsItsDepthAndItsOwnLineNumbers) {
  test::TestRun run;
  run.write("PART.INC", "B1:  AU A := P.\n"
                        "     GOTO NOWHERE.\n");
  ASSERT_EQ(run.assembleSource("A1:  NOP.\n"
                               "%INCLUDE 'PART.INC'.\n"
                               "     END.\n",
                               PAGE_255),
            5);
  // GOTO NOWHERE keeps BRANCH_ADDR at all ones: F3FFFFFF, format 5 D3FFFFFF.
  // The error is found at the label, character 11 of its line.
  const Lines source = {
      listed("+ 000/FFFFFFFF", "    ", "   1", "A1:  NOP."),
      listed(MARK, "    ", "   2", "%INCLUDE 'PART.INC'."),
      listed("+ 001/301FFFFF", "   1", "   1", "B1:  AU A := P."),
      listed("+ 002/D3FFFFFF", "   1", "   2", "     GOTO NOWHERE."),
      diagnostic("   ERROR", 11, "Label not found"),
      listed("+ 003/3FFFFFFE", "    ", "   3", "     END."),
      listed(MARK, "    ", "   4", " "),
  };
  // B1: 65507, 64326, 13526; 13526 mod 541 = 1 -> slot 2.
  // A1: 65507, 64325, 13483; 13483 mod 541 = 499 -> slot 500.
  const Lines labels = {
      "$ B1" + blanks(22) + " 001  0/  1",
      "$ A1" + blanks(22) + " 000  0/  0",
  };
  const Lines expected = HEADER + source + NO_ENTRY_TABLE +
                         romMap(32, {{0, "XXXX............"}}, 4, 0) + LABEL_HEADING + labels +
                         MACRO_HEADING + ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
  EXPECT_EQ(test::lineDiagnostics(run.console),
            std::vector<std::string>{"ERROR in PART.INC, line 2, Label not found"});
}

TEST(Listing, TwoErrorsOnOneLineInTheOrderFound) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("L:   GOTO NOWHERE, FLASH.\n", PAGE_255), 5);
  // NOWHERE starts at character 11, FLASH at character 20.
  const Lines source = {
      listed("+ 000/D3FFFFFF", "    ", "   1", "L:   GOTO NOWHERE, FLASH."),
      diagnostic("   ERROR", 11, "Label not found"),
      diagnostic("   ERROR", 20, "Flush or no_flush expected"),
      listed(MARK, "    ", "   2", " "),
  };
  // L: 65507, 64336; 64336 mod 541 = 498 -> slot 499.
  const Lines expected = HEADER + source + NO_ENTRY_TABLE +
                         romMap(32, {{0, "X..............."}}, 1, 0) + LABEL_HEADING +
                         Lines{"$ L" + blanks(23) + " 000  0/  0"} + MACRO_HEADING + ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
  EXPECT_EQ(test::lineDiagnostics(run.console),
            (std::vector<std::string>{"ERROR in PROG.ASC, line 1, Label not found",
                                      "ERROR in PROG.ASC, line 1, Flush or no_flush expected"}));
}

TEST(Listing, AllBanksStatementListsOneCodeFieldPerBank) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%TYPE XRQ2, 1024.\n"
                               "%ORG #, 5.\n"
                               "L:   NOP.\n",
                               PAGE_255),
            0);
  // Address 5 in banks 0 and 1: locations 005 and 205 (512 + 5). The first
  // code field is an extra code line; the last shares the source line.
  const Lines source = {
      listed(MARK, "    ", "   1", "%TYPE XRQ2, 1024."),
      listed(MARK, "    ", "   2", "%ORG #, 5."),
      "+ 005/FFFFFFFF",
      listed("+ 205/FFFFFFFF", "    ", "   3", "L:   NOP."),
      listed(MARK, "    ", "   4", " "),
  };
  // The label exists in both banks. Bank 1 (character 1): 65508, 64379;
  // 64379 mod 541 = 0 -> slot 1. Bank 0: slot 499 as above. So bank 1 first.
  const Lines labels = {
      "$ L" + blanks(23) + " 205  1/  5",
      "$ L" + blanks(23) + " 005  0/  5",
  };
  // 1024 words: 64 rows, bank 1 from row 20.
  const Lines expected =
      HEADER + source + NO_ENTRY_TABLE +
      romMap(64, {{0x00, ".....X.........."}, {0x20, ".....X.........."}}, 2, 0) + LABEL_HEADING +
      labels + MACRO_HEADING + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

TEST(Listing, TwoStatementsOnOneLineAndPageDirective) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("     NOP. END.\n"
                               "%PAGE.\n"
                               "     AU A := P.\n",
                               PAGE_255),
            0);
  // The first statement's code field gets a line of its own; the second
  // stands on the line of its full stop. %PAGE breaks the page as soon as its
  // full stop is read, so its own line opens the new page.
  const Lines source =
      Lines{
          "+ 000/FFFFFFFF",
          listed("+ 001/3FFFFFFE", "    ", "   1", "     NOP. END."),
      } +
      newPage() +
      Lines{
          listed(MARK, "    ", "   2", "%PAGE."),
          listed("+ 002/301FFFFF", "    ", "   3", "     AU A := P."),
          listed(MARK, "    ", "   4", " "),
      };
  const Lines expected = HEADER + source + NO_ENTRY_TABLE +
                         romMap(32, {{0, "XXX............."}}, 3, 0) + LABEL_HEADING +
                         MACRO_HEADING + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

TEST(Listing, PageDirectiveAfterAStatementOnItsLineEndsTheCodeLineFirst) {
  // The code field of NOP is already written when %PAGE on the same line is
  // read: it ends its line before the form feed, never sharing a line with it,
  // and the source line follows on the new page with its marker.
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("     NOP. %PAGE.\n"
                               "     END.\n",
                               PAGE_255),
            0);
  const Lines source = Lines{"+ 000/FFFFFFFF"} + newPage() +
                       Lines{
                           listed(MARK, "    ", "   1", "     NOP. %PAGE."),
                           listed("+ 001/3FFFFFFE", "    ", "   2", "     END."),
                           listed(MARK, "    ", "   3", " "),
                       };
  const Lines expected = HEADER + source + NO_ENTRY_TABLE +
                         romMap(32, {{0, "XX.............."}}, 2, 0) + LABEL_HEADING +
                         MACRO_HEADING + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

TEST(Listing, PagesOfTenLines) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%TYPE XRQ1, 256.\n"
                               "Q:   NOP.\n"
                               "     NOP.\n"
                               "     NOP.\n"
                               "     NOP.\n"
                               "     NOP.\n"
                               "     NOP.\n"
                               "B:   END.\n",
                               {"/PAGELENGTH", "10"}),
            0);
  // Q: 65507, 64341; 64341 mod 541 = 503 -> slot 504.
  // B: 65507, 64326; 64326 mod 541 = 488 -> slot 489.
  const Lines expected =
      // Page 1: the header and 7 source lines; the 7th fills the page.
      HEADER +
      Lines{
          listed(MARK, "    ", "   1", "%TYPE XRQ1, 256."),
          listed("+ 000/FFFFFFFF", "    ", "   2", "Q:   NOP."),
          listed("+ 001/FFFFFFFF", "    ", "   3", "     NOP."),
          listed("+ 002/FFFFFFFF", "    ", "   4", "     NOP."),
          listed("+ 003/FFFFFFFF", "    ", "   5", "     NOP."),
          listed("+ 004/FFFFFFFF", "    ", "   6", "     NOP."),
          listed("+ 005/FFFFFFFF", "    ", "   7", "     NOP."),
      } +
      // Page 2: lines 8 and 9 (5), the entry heading (7), the warning (8).
      newPage() +
      Lines{
          listed("+ 006/3FFFFFFE", "    ", "   8", "B:   END."),
          listed(MARK, "    ", "   9", " "),
      } +
      NO_ENTRY_TABLE +
      // The ROM map heading would make 13: a new page, counted as 8. Rows 00
      // and 01 fill it; 256 words have 16 rows.
      newPage() + ROM_MAP_HEADING + romMapRows(0x00, 0x01, {{0x00, "XXXXXXX........."}}) +
      newPage() + romMapRows(0x02, 0x08) + newPage() + romMapRows(0x09, 0x0F) +
      // The totals reserve 4 on a fresh page (7); the label heading would
      // make 12: a new page (8), and the two labels fill it.
      newPage() + romTotals(7, 0) + newPage() + LABEL_HEADING +
      Lines{
          "$ B" + blanks(23) + " 006  0/  6",
          "$ Q" + blanks(23) + " 000  0/  0",
      } +
      // The macro heading fits (8); the summary would make 12.
      newPage() + MACRO_HEADING + newPage() + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

TEST(Listing, TablesAtTheEndInTheirOrder) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%MACRO FINISH 'END'.\n"
                               "%ENTRY START_ADDRESS INIT; FUNCTION = 0; COND HSR1 = 1, HSR0 = 0.\n"
                               "INIT: @FINISH.\n",
                               PAGE_255),
            0);
  const Lines source = {
      listed(MARK, "    ", "   1", "%MACRO FINISH 'END'."),
      listed(MARK, "    ", "   2",
             "%ENTRY START_ADDRESS INIT; FUNCTION = 0; COND HSR1 = 1, HSR0 = 0."),
      listed("+ 000/3FFFFFFE", "    ", "   3", "INIT: @FINISH."),
      listed(MARK, "    ", "   4", " "),
  };
  // HSR1 = 1, HSR0 = 0 selects entry point 2 (pattern 10XXXX, also its name)
  // of function 0: the high half of word 384 + 1 = 181 hex. The XRQ1 entry
  // word keeps bits 15..9 at 1 and takes INIT's address 0: FE00. Function 0
  // owns words 180..187; every other half is 0 and named UNDEFINED (names
  // padded to 20).
  const Lines entryTable = {
      "$ ENTRY TABLE",
      "$ ===========",
      "+ 180/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 181/FE000000 10XXXX" + blanks(14) + "UNDEFINED",
      "+ 182/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 183/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 184/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 185/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 186/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      "+ 187/00000000 UNDEFINED" + blanks(11) + "UNDEFINED",
      // Listed at once, without a source line above it.
      diagnostic(" WARNING", 1, "Undefined entry points found"),
  };
  // Only the word that holds an entry counts as an entry word: 181 is row 18,
  // column 1.
  const Lines rom = romMap(32, {{0x00, "X..............."}, {0x18, ".E.............."}}, 1, 1);
  // Each function's line shows the address of its first word, then its
  // entry points in pairs.
  Lines entryMap = {"$", "$ ENTRY TABLE MAP", "$ ==============="};
  const char *firstWords[] = {"180", "188", "190", "198", "1A0", "1A8", "1B0", "1B8",
                              "1C0", "1C8", "1D0", "1D8", "1E0", "1E8", "1F0", "1F8"};
  for (const char *address : firstWords)
    entryMap.push_back(std::string("$ ") + address +
                       (address == std::string("180") ? " .. E. .. .. .. .. .. .. "
                                                      : " .. .. .. .. .. .. .. .. "));
  entryMap = entryMap + Lines{"$", "$ ===>  1  Entries generated"};
  // INIT: 65507, 64333, 13856, 6028, 62651; 62651 mod 541 = 436 -> slot 437.
  const Lines labels = {"$ INIT" + blanks(20) + " 000  0/  0"};
  const Lines macros = {"$ FINISH" + blanks(12) + " END"};
  const Lines expected = HEADER + source + entryTable + rom + entryMap + LABEL_HEADING + labels +
                         MACRO_HEADING + macros + NO_ERRORS;
  EXPECT_EQ(run.read("PROG.LST"), joined(expected));
}

// --- Parts of listings ------------------------------------------------------

TEST(Listing, LineNumbersFrom10000PushTheTextRight) {
  std::string source(9999, '\n'); // lines 1 to 9999 are empty
  source += "NOP.\n";             // line 10000
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(source, PAGE_255), 0);
  // 252 lines a page: the breaks follow lines 9828 and 10080.
  const std::string want = joined({
      listed(MARK, "    ", "9999", " "),
      listed("+ 000/FFFFFFFF", "    ", "10000", "NOP."),
      listed(MARK, "    ", "10001", " "),
  });
  EXPECT_NE(run.read("PROG.LST").find("\r\n" + want), std::string::npos);
}

// Each width of a line number: blank-filled to four columns, then in full.
TEST(Listing, LineNumbersOfEveryWidth) {
  std::string source(100001, '\n');
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(source, PAGE_255), 0);
  const std::string listing = run.read("PROG.LST");
  for (const char *number :
       {"   1", "   9", "  10", "  99", " 100", " 999", "1000", "9999", "10000", "10009", "10010",
        "19999", "20306", "99999", "100000", "100001"}) {
    const std::string line = listed(MARK, "    ", number, " ");
    EXPECT_NE(listing.find("\r\n" + line + "\r\n"), std::string::npos) << number;
  }
}

// The numbers of consecutive lines, every one in turn: each carry over nines,
// into a blank column and into a column more, and the lines after a page
// break.
TEST(Listing, EveryLineNumberInTurn) {
  const std::size_t count = 100001;
  std::string source(count, '\n');
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(source, PAGE_255), 0);
  const std::string listing = run.read("PROG.LST");
  const std::string head = MARK + " " + blanks(4) + " ";
  std::size_t from = 0;
  for (std::size_t number = 1; number <= count; ++number) {
    std::string field = std::to_string(number);
    if (field.size() < 4) field.insert(0, 4 - field.size(), ' ');
    const std::string line = "\n" + head + field + "  \r";
    const std::size_t at = listing.find(line, from);
    ASSERT_NE(at, std::string::npos) << number;
    // Nothing but header lines between one source line and the next.
    ASSERT_EQ(listing.substr(from, at - from).find(head), std::string::npos) << number;
    from = at + line.size();
  }
}

TEST(Listing, CodeFieldStandsOnTheLineOfTheFullStop) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("     AU A := P;\n"
                               "     END.\n"
                               "     NOP\n"
                               "     . END.\n",
                               PAGE_255),
            0);
  // AU A := P; END: format 1 with SEQ 2, 301FFFFE. NOP's full stop shares
  // line 4 with END, so NOP's code field gets a line of its own there.
  const std::string want = joined({
      listed(MARK, "    ", "   1", "     AU A := P;"),
      listed("+ 000/301FFFFE", "    ", "   2", "     END."),
      listed(MARK, "    ", "   3", "     NOP"),
      "+ 001/FFFFFFFF",
      listed("+ 002/3FFFFFFE", "    ", "   4", "     . END."),
      listed(MARK, "    ", "   5", " "),
  });
  EXPECT_NE(run.read("PROG.LST").find(joined(HEADER) + want), std::string::npos);
}

TEST(Listing, LongLineIsListedTo120CharactersWithItsPass1Error) {
  // 99 characters of statement and comment and a blank in column 100, the
  // last one scanned; then 30 characters that are never scanned.
  const std::string scanned = "NOP. (*" + std::string(90, 'c') + "*) ";
  const std::string line = scanned + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(line + "\n", PAGE_255), 5);
  // The error of pass 1 comes back under the line in pass 2, at column 100:
  // the caret in column 125.
  const std::string want = joined({
      listed("+ 000/FFFFFFFF", "    ", "   1", scanned + "ABCDEFGHIJKLMNOPQRST"),
      diagnostic("   ERROR", 100, "Line length exceeds 100 characters"),
      listed(MARK, "    ", "   2", " "),
  });
  EXPECT_NE(run.read("PROG.LST").find(joined(HEADER) + want), std::string::npos);
}

TEST(Listing, NoListWritesNothingAndRemovesAStaleListing) {
  test::TestRun run;
  run.write("PROG.LST", "stale listing of an earlier run\r\n");
  EXPECT_EQ(run.assembleSource("L:   GOTO NOWHERE.\n", {"/NOLIST"}), 5);
  EXPECT_FALSE(run.exists("PROG.LST"));
  // The console reports all the same.
  EXPECT_EQ(test::lineDiagnostics(run.console),
            std::vector<std::string>{"ERROR in PROG.ASC, line 1, Label not found"});
}

// The rows of a ROM map: those between the column ruler and the totals.
std::vector<std::string> romRowsOf(const std::string &listing) {
  const std::vector<std::string> lines = test::linesOf(listing);
  std::vector<std::string> rows;
  bool inMap = false;
  for (const std::string &line : lines) {
    if (line == "$    ----------------") {
      inMap = true;
    } else if (inMap && line == "$") {
      break;
    } else if (inMap) {
      rows.push_back(line);
    }
  }
  return rows;
}

TEST(Listing, RomMapFirstAndLastRowForEachRomSize) {
  struct Case {
    const char *size;
    std::size_t rows; // words / 16
    std::string last;
  };
  const Case cases[] = {
      {"256", 16, "$ 0F ................"},
      {"512", 32, "$ 1F ................"},
      {"1024", 64, "$ 3F ................"},  // bank 1: rows 20 to 3F
      {"2048", 128, "$ 7F ................"}, // bank 3: rows 60 to 7F
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    test::TestRun run;
    ASSERT_EQ(run.assembleSource("%TYPE XRQ2, " + std::string(c.size) + ".\nNOP.\n", PAGE_255), 0);
    const std::vector<std::string> rows = romRowsOf(run.read("PROG.LST"));
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.front(), "$ 00 X...............");
    EXPECT_EQ(rows.back(), c.last);
  }
}

// The lines of a listing between two of its lines.
std::vector<std::string> linesBetween(const std::string &listing, const std::string &after,
                                      const std::string &before) {
  const std::vector<std::string> lines = test::linesOf(listing);
  std::vector<std::string> between;
  bool inside = false;
  for (const std::string &line : lines) {
    if (inside && line == before) break;
    if (inside) between.push_back(line);
    if (line == after) inside = true;
  }
  return between;
}

TEST(Listing, LabelsInTheOrderOfTheirHashSlots) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%TYPE XRQ2, 1024.\n"
                               "ZED:   NOP.\n"
                               "Q:     NOP.\n"
                               "LOOP:  NOP.\n"
                               "NX:    NOP.\n"
                               "MID:   NOP.\n"
                               "ALPHA: NOP.\n"
                               "BETA:  NOP.\n"
                               "%ORG 1, 300.\n"
                               "FAR:   NOP.\n",
                               PAGE_255),
            0);
  // Keys are the bank character and the name; h = 43h + c - 29 mod 65536:
  //   ZED   65507, 64350, 14578, 37069;                37069 mod 541 = 281 -> 282
  //   Q     65507, 64341;                              64341 mod 541 = 503 -> 504
  //   LOOP  65507, 64336, 13986, 11624, 41131;         41131 mod 541 =  15 -> 16
  //   NX    65507, 64338, 14081;                       14081 mod 541 =  15 -> 16, taken by
  //         LOOP: the probe goes on to (2 * 16 + 1) mod 541 + 1 = 34
  //   MID   65507, 64337, 14023, 13204;                13204 mod 541 = 220 -> 221
  //   ALPHA 65507, 64325, 13510, 56693, 13010, 35178;  35178 mod 541 =  13 -> 14
  //   BETA  65507, 64326, 13546, 58245, 14203;         14203 mod 541 = 137 -> 138
  //   FAR (bank character 1) 65508, 64373, 15563, 13902; 13902 mod 541 = 377 -> 378
  // FAR is at address 300 of bank 1: location 512 + 300 = 812 = 32C hex.
  const std::vector<std::string> want = {
      "$ ALPHA" + blanks(19) + " 005  0/  5", //
      "$ LOOP" + blanks(20) + " 002  0/  2",  //
      "$ NX" + blanks(22) + " 003  0/  3",    //
      "$ BETA" + blanks(20) + " 006  0/  6",  //
      "$ MID" + blanks(21) + " 004  0/  4",   //
      "$ ZED" + blanks(21) + " 000  0/  0",   //
      "$ FAR" + blanks(21) + " 32C  1/300",   //
      "$ Q" + blanks(23) + " 001  0/  1",     //
  };
  EXPECT_EQ(linesBetween(run.read("PROG.LST"), LABEL_HEADING.back(), MACRO_HEADING.front()), want);
}

TEST(Listing, MacroNamesAreCutAt18Characters) {
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%MACRO SHORT 'au a := p'.\n"
                               "%MACRO ABCDEFGHIJKLMNOPQRST 'NOP'.\n"
                               "@SHORT.\n",
                               PAGE_255),
            0);
  // Macro keys have no bank character:
  //   SHORT 54, 2365, 36209, 49712, 40519; 40519 mod 541 = 485 -> slot 486
  //   ABCDEFGHIJKLMNOPQRST ... 57097, 30394; 30394 mod 541 = 98 -> slot 99
  // "$ " and the name padded or cut to 20, a blank, the body (read upper case).
  const std::vector<std::string> want = {
      "$ ABCDEFGHIJKLMNOPQR NOP",
      "$ SHORT" + blanks(13) + " AU A := P",
  };
  EXPECT_EQ(linesBetween(run.read("PROG.LST"), MACRO_HEADING.back(), NO_ERRORS.front()), want);
}

TEST(Listing, DebugCopiesFailingLinesToTheConsole) {
  test::TestRun run;
  run.write("PART.INC", ": NOP.\n");
  ASSERT_EQ(run.assembleSource("L:   IF PIN = 1 THEN GOTO L.\n"
                               "%INCLUDE 'PART.INC'.\n",
                               {"/PAGELENGTH", "255", "/DEBUG"}),
            5);
  // IF PIN in XRQ1 mode: warning 502 and error 149 at PIN, character 9. A
  // lone colon: error 1 at character 1.
  const std::string console = "\r   1 L:   IF PIN = 1 THEN GOTO L.\n"
                              // WARNING takes its 7 columns, then c - 1 blanks.
                              "WARNING        ^Not XRQ1 Compatible code\n"
                              "WARNING in PROG.ASC, line 1, Not XRQ1 Compatible code\n"
                              // ERROR in 5 columns: the caret under character 9.
                              "ERROR        ^Can't branch on pin in XRQ1\n"
                              "ERROR in PROG.ASC, line 1, Can't branch on pin in XRQ1\n"
                              "\r   1 : NOP.\n"
                              "ERROR ^Illegal Symbol\n" // column 1: still one blank
                              "ERROR in PART.INC, line 1, Illegal Symbol\n"
                              "(Error in include file: PART.INC)\n";
  EXPECT_NE(run.console.find(console), std::string::npos) << run.console;
  // COND 13 (F7FFFFFF), PIN_COND cleared (F7FFEFFF), BRANCH_ADDR 0
  // (F600EFFF), format 3: B600EFFF.
  const std::string listing = joined({
      listed("+ 000/B600EFFF", "    ", "   1", "L:   IF PIN = 1 THEN GOTO L."),
      diagnostic(" WARNING", 9, "Not XRQ1 Compatible code"),
      diagnostic("   ERROR", 9, "Can't branch on pin in XRQ1"),
      listed(MARK, "    ", "   2", "%INCLUDE 'PART.INC'."),
      listed("+ 001/FFFFFFFF", "   1", "   1", ": NOP."),
      diagnostic("   ERROR", 1, "Illegal Symbol"),
      listed(MARK, "    ", "   3", " "),
  });
  EXPECT_NE(run.read("PROG.LST").find(joined(HEADER) + listing), std::string::npos);
}

TEST(Listing, HeaderFromTheSystemClockWithSourceDateEpoch) {
  // 2000-03-01 is day 30 * 365 + 7 + 31 + 29 = 11017 after 1970-01-01 (a
  // Thursday); 11017 mod 7 = 6, so a Wednesday. 7:08:09 adds 25689 seconds:
  // 11017 * 86400 + 25689 = 951894489.
  const char *saved = std::getenv("SOURCE_DATE_EPOCH");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("SOURCE_DATE_EPOCH", "951894489", 1);
  test::TestRun run;
  run.configure = [](Context &ctx) { ctx.platform.now = systemPlatform().now; };
  const int exitCode = run.assembleSource("NOP.\n");
  if (previous)
    ::setenv("SOURCE_DATE_EPOCH", previous->c_str(), 1);
  else
    ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(exitCode, 0);
  const std::vector<std::string> lines = test::linesOf(run.read("PROG.LST"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], HEADER[0]);
  EXPECT_EQ(lines[1], MARK + "Wednesday 1/Mar/2000  7:8:9"); // in UTC, no leading zeros
  EXPECT_EQ(lines[2], MARK);
}

// --- The page structure on a bare listing -----------------------------------

class PageStructure : public ::testing::Test {
protected:
  Context ctx;
  std::string console;
  std::string written;

  void SetUp() override {
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.now = test::fixedTime;
    ctx.platform.files.write = [this](int, const char *data, std::size_t size) {
      written.append(data, size);
      return true;
    };
    ctx.listing.file.fd = 7; // a listing that is open
  }

  std::string listing() {
    flushOutput(ctx.platform, ctx.listing.file);
    return written;
  }
};

TEST_F(PageStructure, CountListingLines) {
  struct Case {
    int pageLength, linesBefore, n;
    bool pageBreak;
    int linesAfter;
  };
  // clang-format off
  const Case cases[] = {
      // length before  n   break  after
      {10,     8,       1,  false, 9},
      {10,     9,       1,  true,  3},  // the line that fills the page: the break follows it
      {10,     5,      -4,  false, 9},
      {10,     8,      -4,  true,  7},  // 2 lines remain for 4: break first, 3 + 4
      {10,     6,      -4,  true,  7},  // 4 would end on the last line, the next count would overflow
      {58,    53,      -5,  true,  8},
      {255,  254,      -5,  true,  8},  // no wrap of the sum at 255
      {255,  254,       1,  true,  3},
      {255,  200,       0,  false, 200},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pageLength) + "/" + std::to_string(c.linesBefore) + "/" +
                 std::to_string(c.n));
    written.clear();
    ctx.options.pageLength = static_cast<std::uint8_t>(c.pageLength);
    ctx.listing.linesOnPage = c.linesBefore;
    countListingLines(ctx, c.n);
    EXPECT_EQ(ctx.listing.linesOnPage, c.linesAfter);
    EXPECT_EQ(listing(), c.pageBreak ? joined(newPage()) : "");
  }
}

TEST_F(PageStructure, StartNewPageWritesAFormFeedThenTheHeader) {
  ctx.listing.linesOnPage = 40;
  startNewPage(ctx);
  EXPECT_EQ(listing(), joined(newPage()));
  EXPECT_EQ(ctx.listing.linesOnPage, 3);
}

TEST_F(PageStructure, NothingIsWrittenOrCountedWhileTheListingIsOff) {
  ctx.options.listingEnabled = false; // as in pass 1
  ctx.options.pageLength = 10;
  ctx.listing.linesOnPage = 9;
  listingLine(ctx, "text");
  countListingLines(ctx, 1);
  writePageHeader(ctx);
  EXPECT_EQ(listing(), "");
}

// A steady clock's time stands for every page after the first; a clock
// given in its place is asked again for the next page.
TEST_F(PageStructure, AClockGivenInPlaceOfASteadyOneIsAskedForTheNextPage) {
  const CalendarTime first{2000, 1, 2, 0, 0, 0, 0};
  const CalendarTime next{2001, 2, 5, 1, 23, 59, 59};
  ctx.platform.now = ClockHook::steadyAt(first);
  writePageHeader(ctx);
  writePageHeader(ctx);
  ctx.platform.now = [&next] { return next; };
  writePageHeader(ctx);
  const std::string firstHeader = joined({HEADER[0], MARK + "Sunday 2/Jan/2000  0:0:0", MARK});
  EXPECT_EQ(listing(), firstHeader + firstHeader +
                           joined({HEADER[0], MARK + "Monday 5/Feb/2001  23:59:59", MARK}));
}

TEST_F(PageStructure, DateLineNamesEveryWeekdayAndMonth) {
  struct Case {
    CalendarTime time;
    std::string line;
  };
  // year, month, day, weekday, hour, minute, second
  const Case cases[] = {
      {{2000, 1, 2, 0, 0, 0, 0}, "Sunday 2/Jan/2000  0:0:0"},
      {{2001, 2, 5, 1, 23, 59, 59}, "Monday 5/Feb/2001  23:59:59"},
      {{1993, 12, 21, 2, 9, 5, 3}, "Tuesday 21/Dec/1993  9:5:3"},
      {{2000, 3, 1, 3, 10, 0, 7}, "Wednesday 1/Mar/2000  10:0:7"},
      {{2024, 4, 11, 4, 1, 2, 3}, "Thursday 11/Apr/2024  1:2:3"},
      {{2024, 5, 31, 5, 12, 30, 0}, "Friday 31/May/2024  12:30:0"},
      {{2024, 6, 1, 6, 6, 6, 6}, "Saturday 1/Jun/2024  6:6:6"},
      {{2024, 7, 4, 4, 0, 10, 0}, "Thursday 4/Jul/2024  0:10:0"},
      {{2024, 8, 15, 4, 8, 0, 0}, "Thursday 15/Aug/2024  8:0:0"},
      {{2024, 9, 30, 1, 0, 0, 1}, "Monday 30/Sep/2024  0:0:1"},
      {{2024, 10, 31, 4, 0, 0, 0}, "Thursday 31/Oct/2024  0:0:0"},
      {{2024, 11, 29, 5, 0, 0, 0}, "Friday 29/Nov/2024  0:0:0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    written.clear();
    ctx.platform.now = [&c] { return c.time; };
    writePageHeader(ctx);
    EXPECT_EQ(listing(), joined({HEADER[0], MARK + c.line, MARK}));
    EXPECT_EQ(ctx.listing.linesOnPage, 3);
  }
}

TEST_F(PageStructure, Summary) {
  struct Case {
    std::vector<int> errors;
    bool listingOn;
    std::string console;
    int exitCode;
    std::string listing;
  };
  const std::string noErrors = joined(NO_ERRORS);
  const std::string errors = joined(ERRORS);
  const Case cases[] = {
      {{}, true, "NO ERRORS\n", 0, noErrors},
      {{92}, true, "", 0, errors}, // only "Undefined Entry found": still exit code 0
      {{92, 47}, true, "", 5, errors},
      {{47}, true, "", 5, errors},
      {{}, false, "NO ERRORS\n", 0, ""},
      {{47}, false, "", 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.errors.size());
    written.clear();
    console.clear();
    ctx.exitCode = 0;
    ctx.options.listingEnabled = c.listingOn;
    ctx.options.pageLength = 255;
    ctx.listing.linesOnPage = 3;
    ctx.diagnostics.runErrors.reset();
    for (int n : c.errors) ctx.diagnostics.runErrors.set(static_cast<std::size_t>(n));
    writeSummary(ctx);
    printVerdict(ctx);
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(ctx.exitCode, c.exitCode);
    EXPECT_EQ(listing(), c.listing);
  }
}

TEST_F(PageStructure, SummaryKeepsItsFourLinesOnOnePage) {
  ctx.options.pageLength = 10;
  ctx.listing.linesOnPage = 7; // 7 + 4 is not below 10
  writeSummary(ctx);
  EXPECT_EQ(listing(), joined(newPage() + NO_ERRORS));
  EXPECT_EQ(ctx.listing.linesOnPage, 7);
}

} // namespace
} // namespace zelkor
