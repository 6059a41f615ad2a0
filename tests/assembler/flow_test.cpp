#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelkor {
namespace {

using test::Assembled;

// Words below are built from the field map:
//   format 3: 10 | COND 29-26 | FLUSH 25 | BRANCH_ADDR 24-16 | TBS 15-12 (PIN_COND 12)
//             | PAC 11-9 | POLARITY 8 | PSC 7-6 | FLAG_OP 5-3 | CONFIG 2 | MTSR 1-0
//   format 5: 110 | RAM_DIR 28 | FLOW 27-26 | FLUSH 25 | BRANCH_ADDR 24-16 | low 16 bits
// Every field nothing sets keeps all ones, so the low 16 bits are FFFF unless
// a case says otherwise. The comments add up the top half of the word in
// hexadecimal: for IF C = TRUE THEN GOTO L, format code 8000, COND 4 << 26
// 1000, FLUSH 1 << 25 0200, L = 5 << 16 0005: 9205.

// The statement under test at location 0 and the label L at location 5,
// after it, so every branch is a forward reference.
std::string withTarget(const std::string &statement) {
  return statement + "\nNOP.\nNOP.\nNOP.\nNOP.\nL: NOP.\n";
}

std::string error(int line, const std::string &message) {
  return "ERROR in PROG.ASC, line " + std::to_string(line) + ", " + message;
}

MicroWord wordAt(const Assembled &run, std::uint32_t location) {
  const auto found = run.words.find(4 * location);
  return found == run.words.end() ? 0 : found->second;
}

TEST(FlowSubinstructions, CorrectStatementsGiveTheirWords) {
  struct Case {
    const char *statement;
    MicroWord word;
  };
  // clang-format off
  const Case cases[] = {
    // 8000 + 1000 + 0200 + 0005; POLARITY 1 keeps the low half FFFF
    {"IF C = TRUE THEN GOTO L.",        0x9205FFFF},
    {"if c = true then goto l.",        0x9205FFFF}, // the reader upper-cases
    // COND 5 << 26 = 1400: 9605; POLARITY 0 clears bit 8: FEFF
    {"IF Z = 0 THEN GOTO L.",           0x9605FEFF},
    {"IF Z = 7 THEN GOTO L.",           0x9605FFFF}, // any other number is TRUE
    {"IF Z = FALSE THEN GOTO L.",       0x9605FEFF},
    // COND 0: 8000 + 0200 + 0005
    {"IF LESS_THAN = TRUE THEN GOTO L.", 0x8205FFFF},
    // TRUE: COND 15 << 26 = 3C00: BE05, POLARITY 0
    {"IF TRUE THEN GOTO L.",            0xBE05FEFF},
    // FALSE: COND 15, POLARITY 1
    {"IF FALSE THEN GOTO L.",           0xBE05FFFF},
    // PSL is condition 13 (<< 26 = 3400: B605) and leaves PIN_COND, bit 12, set
    {"IF PSL = 1 THEN GOTO L.",         0xB605FFFF},
    // FLUSH 0 clears bit 25: 9205 -> 9005
    {"IF C = TRUE THEN GOTO L, FLUSH.",    0x9005FFFF},
    {"IF C = TRUE THEN GOTO L, NO_FLUSH.", 0x9205FFFF},
    // C000 + RAM_DIR 1 << 28 1000 + FLOW 0 + FLUSH 0200 + 0005
    {"GOTO L.",                         0xD205FFFF},
    // FLUSH 0: D205 -> D005
    {"GOTO L, FLUSH.",                  0xD005FFFF},
    // FLOW 1 << 26 = 0400: D605
    {"CALL L.",                         0xD605FFFF},
    {"CALL L, NO_FLUSH.",               0xD605FFFF},
    // FLOW 2 << 26 = 0800: C000 + 1000 + 0800 + 0200 + BRANCH_ADDR 511 << 16 01FF
    {"RETURN.",                         0xDBFFFFFF},
    // FLUSH 0: DB -> D9
    {"RETURN, FLUSH.",                  0xD9FFFFFF},
    // SEQ 2 (END) in bits 1-0 of format 5: FFFF -> FFFE
    {"GOTO L; END.",                    0xD205FFFE},
    {"GOTO L, FLUSH; END.",             0xD005FFFE},
    {"END; RETURN.",                    0xDBFFFFFE},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    const Assembled run = test::assembleKeepingWords(withTarget(c.statement));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, std::vector<std::string>{"NO ERRORS"});
    EXPECT_EQ(wordAt(run, 0), c.word);
  }
}

TEST(FlowSubinstructions, BranchAddressTakesAllNineBits) {
  std::string source = "GOTO FAR.\nIF C = TRUE THEN GOTO FAR.\n";
  for (int i = 2; i < 300; ++i) source += "NOP.\n";
  source += "FAR: NOP.\n";
  const Assembled run = test::assembleKeepingWords(source);
  EXPECT_EQ(run.exitCode, 0);
  // 300 = 12C: bit 24 set and 2C in bits 23-16.
  // D2 05 with the address 12C instead of 005: D3 2C.
  EXPECT_EQ(wordAt(run, 0), 0xD32CFFFFu);
  // 92 with bit 24 set: 93 2C.
  EXPECT_EQ(wordAt(run, 1), 0x932CFFFFu);
  EXPECT_EQ(wordAt(run, 300), 0xFFFFFFFFu);
}

TEST(FlowSubinstructions, SequenceMarksInFormatOne) {
  struct Case {
    const char *statement;
    MicroWord word;
  };
  // Format 1 (code 00) with SEQ in bits 1-0: END 2, REPEAT 1, DEC_RETURN 0.
  const Case cases[] = {
      {"END.", 0x3FFFFFFE},
      {"REPEAT.", 0x3FFFFFFD},
      {"DEC_RETURN.", 0x3FFFFFFC},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    const Assembled run = test::assembleKeepingWords(c.statement + std::string("\n"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(wordAt(run, 0), c.word);
  }
}

TEST(FlowSubinstructions, ErrorsStillYieldAWord) {
  struct Case {
    const char *statement;
    std::vector<std::string> messages;
    MicroWord word;
  };
  const std::string illegalCondition = error(1, "Illegal branch Condition");
  const std::string gotoExpected = error(1, "'goto' expected");
  const std::string labelExpected = error(1, "Goto Label expected");
  // clang-format off
  const Case cases[] = {
    // Format 3 with nothing set: 8000 0000 + 3FFF FFFF.
    {"IF 5 = 1 THEN GOTO L.",   {illegalCondition}, 0xBFFFFFFF},
    {"IF X = 1 THEN GOTO L.",   {illegalCondition}, 0xBFFFFFFF},
    {"IF NOP = 1 THEN GOTO L.", {illegalCondition}, 0xBFFFFFFF},
    // COND 4 only: 8000 0000 + 1000 0000 + 03FF FFFF.
    {"IF C TRUE THEN GOTO L.",    {error(1, "= expected")}, 0x93FFFFFF},
    {"IF C = MAYBE THEN GOTO L.", {error(1, "Illegal Conditional value")}, 0x93FFFFFF},
    // The immediate number is stepped over; POLARITY stays 1 and the branch is read.
    {"IF C = #1 THEN GOTO L.",  {error(1, "Symbol is not a Number")}, 0x9205FFFF},
    {"IF C = TRUE GOTO L.",     {error(1, "'then' expected")}, 0x9205FFFF},
    // The value and the words up to GOTO are read as names: a reserved word as
    // the value is still refused as one, and the branch after it is read.
    {"IF C = NOP THEN GOTO L.", {error(1, "Symbol is not a Number")}, 0x9205FFFF},
    {"IF TRUE GOTO L.",         {error(1, "'then' expected")}, 0xBE05FEFF},
    {"IF C = TRUE THEN THEN GOTO L.", {gotoExpected}, 0x93FFFFFF},
    {"IF C = TRUE THEN NOP L.", {gotoExpected}, 0x93FFFFFF},
    // The label is not: a reserved word there is no label.
    {"IF C = TRUE THEN GOTO NOP.", {labelExpected}, 0x93FFFFFF},
    // A conditional CALL or RETURN: COND 4, no target.
    {"IF C = TRUE THEN CALL L.", {gotoExpected}, 0x93FFFFFF},
    {"IF C = TRUE THEN RETURN.", {gotoExpected}, 0x93FFFFFF},
    // The skip stops at the comma, so the flushing is still read: 93FF -> 91FF.
    {"IF C = TRUE THEN CALL L, FLUSH.", {gotoExpected}, 0x91FFFFFF},
    // Format 5 with FLOW 0 and BRANCH_ADDR still 511: D3FFFFFF.
    {"GOTO 5.",                 {labelExpected}, 0xD3FFFFFF},
    {"GOTO , FLUSH.",           {labelExpected}, 0xD1FFFFFF},
    // FLOW 1 << 26 adds 0400: D7FF.
    {"CALL NOWHERE.",           {error(1, "Label not found")}, 0xD7FFFFFF},
    // The unknown word is stepped over; FLUSH stays 1.
    {"GOTO L, FAST.",           {error(1, "Flush or no_flush expected")}, 0xD205FFFF},
    {"GOTO L, END.",            {error(1, "Flush or no_flush expected")}, 0xD205FFFF},
    // RETURN takes no label.
    {"RETURN L.",               {error(1, ". or ; expected")}, 0xDBFFFFFF},
    // Groups 9 and 10 fit no format: no format code, top bits stay 11.
    // FFFFFFFF, FLOW 0 clears 27-26 (F3), COND 4 clears 29 (D3), address 5: D205FFFF.
    {"GOTO L; IF C = TRUE THEN GOTO L.", {error(1, "Illegal instruction combination")},
     0xD205FFFF},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    const Assembled run = test::assembleKeepingWords(withTarget(c.statement));
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(wordAt(run, 0), c.word);
    EXPECT_EQ(wordAt(run, 5), 0xFFFFFFFFu); // the label's statement is where pass 1 put it
  }
}

TEST(FlowSubinstructions, PinBranchInTheFirstClassWarnsAndFails) {
  const Assembled run = test::assembleKeepingWords(withTarget("IF PIN = 1 THEN GOTO L."));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.messages, (std::vector<std::string>{
                              "WARNING in PROG.ASC, line 1, Not XRQ1 Compatible code",
                              error(1, "Can't branch on pin in XRQ1"),
                          }));
  // As IF PSL = 1 (B605FFFF), with PIN_COND (bit 12) cleared: FFFF -> EFFF.
  EXPECT_EQ(wordAt(run, 0), 0xB605EFFFu);
}

TEST(FlowSubinstructions, RefusedTokenNeverTakesTheFullStop) {
  struct Case {
    const char *statement;
    std::string firstMessage;
    MicroWord word;
  };
  // Were the full stop stepped over, the next line would join this statement
  // and the later words would move down by one location.
  const Case cases[] = {
      {"GOTO L, .", error(1, "Flush or no_flush expected"), 0xD205FFFF},
      // COND 4 only, format 3: 8000 0000 + 1000 0000 + 03FF FFFF.
      {"IF C = .", error(1, "Symbol is not a Number"), 0x93FFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    const Assembled run = test::assembleKeepingWords(withTarget(c.statement));
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.front(), c.firstMessage);
    EXPECT_EQ(run.words.size(), 6u);
    EXPECT_EQ(wordAt(run, 0), c.word);
    for (std::uint32_t location = 1; location <= 5; ++location)
      EXPECT_EQ(wordAt(run, location), 0xFFFFFFFFu);
  }
}

TEST(FlowSubinstructions, PinBranchInTheSecondClassIsPlain) {
  // %TYPE stands on line 1 and moves no location: L is still at 5.
  const Assembled run =
      test::assembleKeepingWords("%TYPE XRQ2, 512.\n" + withTarget("IF PIN = 1 THEN GOTO L."));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.messages, std::vector<std::string>{"NO ERRORS"});
  EXPECT_EQ(wordAt(run, 0), 0xB605EFFFu);
}

TEST(FlowSubinstructions, PinBranchLeavesBitTwelveToTbs) {
  // TBS OUT_M2_C2 is 7 = 0111 in bits 15-12, so bit 12 stays set: low half
  // 7FFF; groups 4 and 10 give format 3 with COND 13 and L = 5: B605.
  const std::string statement = "TBS := OUT_M2_C2; IF PIN = 1 THEN GOTO L.";
  const std::string exclusive = "pin branch and tbs are exclusive";
  const Assembled second = test::assembleKeepingWords("%TYPE XRQ2, 512.\n" + withTarget(statement));
  EXPECT_EQ(second.messages, std::vector<std::string>{error(2, exclusive)});
  EXPECT_EQ(wordAt(second, 0), 0xB6057FFFu);

  const Assembled first = test::assembleKeepingWords(withTarget(statement));
  EXPECT_EQ(first.messages, (std::vector<std::string>{
                                "WARNING in PROG.ASC, line 1, Not XRQ1 Compatible code",
                                error(1, "Can't branch on pin in XRQ1"),
                                error(1, exclusive),
                            }));
  EXPECT_EQ(wordAt(first, 0), 0xB6057FFFu);
}

// The words after a condition are read as names, but an %INCLUDE met on the
// way reads the token after its directive with its class: GOTO is taken so
// too. The directive here lacks its full stop and reads GOTO on line 2; the
// label is then the included file's first token.
TEST(FlowSubinstructions, GotoReadByAnIncludeDirective) {
  test::TestRun run;
  run.write("X.INC", "L.\nL: NOP.\n");
  EXPECT_EQ(run.assembleSource("IF C = TRUE THEN %INCLUDE 'X.INC'\nGOTO REST.\n"), 5);
  EXPECT_EQ(test::lineDiagnostics(run.console),
            (std::vector<std::string>{error(2, ". or ; expected"), error(2, ". or ; expected")}));
  // As IF C = TRUE THEN GOTO L with L at 1: 9201FFFF.
  EXPECT_EQ(test::listedWords(run.read("PROG.LST")).at(0), 0x9201FFFFu);
}

TEST(FlowSubinstructions, LabelIsLookedUpInTheCurrentBank) {
  // FAR is address 7 of bank 1 (global 519) in a two-bank ROM.
  const Assembled run = test::assembleKeepingWords("%TYPE XRQ2, 1024.\n"
                                                   "%ORG 1, 7.\n"
                                                   "FAR: NOP.\n"
                                                   "%ORG 0, 0.\n"
                                                   "GOTO FAR.\n" // bank 0 holds no FAR
                                                   "%ORG 1, 8.\n"
                                                   "GOTO FAR.\n"
                                                   "%ORG #, 9.\n"
                                                   "GOTO FAR.\n"); // every bank is searched
  EXPECT_EQ(run.messages, std::vector<std::string>{error(5, "Label not found")});
  // Not found: BRANCH_ADDR stays 511, D3FFFFFF. Found: address 7, D207FFFF.
  // The last statement is stored at address 9 of both banks, 9 and 521.
  const std::map<std::uint32_t, std::uint32_t> words{
      {4 * 0, 0xD3FFFFFF},   {4 * 9, 0xD207FFFF},   {4 * 519, 0xFFFFFFFF},
      {4 * 520, 0xD207FFFF}, {4 * 521, 0xD207FFFF},
  };
  EXPECT_EQ(run.words, words);
}

} // namespace
} // namespace zelkor
