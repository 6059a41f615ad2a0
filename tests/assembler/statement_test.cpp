#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zelkor {
namespace {

using test::Assembled;

std::string error(int line, const std::string &message) {
  return "ERROR in PROG.ASC, line " + std::to_string(line) + ", " + message;
}

// A code field that stands on a listing line of its own, and the code field
// that follows it on the line of the source text.
void expectCodeFieldAlone(const std::vector<std::string> &listing, const std::string &alone,
                          const std::string &next, const std::string &sourceText) {
  const auto line = std::find(listing.begin(), listing.end(), alone);
  ASSERT_NE(line, listing.end()) << alone;
  ASSERT_NE(line + 1, listing.end());
  EXPECT_TRUE(line[1].starts_with(next)) << line[1];
  EXPECT_TRUE(line[1].ends_with(sourceText)) << line[1];
}

TEST(StatementAssembler, WordsOfTheSimplestStatements) {
  struct Case {
    const char *source;
    MicroWord word;
  };
  const Case cases[] = {
      // NOP skips format selection: every field inactive, a format-4 word.
      {"NOP.", 0xFFFFFFFF},
      // Still no format selection; END puts SEQ 2 into bits 1-0.
      {"NOP; END.", 0xFFFFFFFE},
      {"END; NOP.", 0xFFFFFFFE},
      // No group used: format 1, code 00 in bits 31-30.
      {";.", 0x3FFFFFFF},
      // Only group 12: format 1 is the first that carries it; SEQ 2.
      {"END.", 0x3FFFFFFE},
      // Empty subinstructions around END change nothing.
      {";;END;.", 0x3FFFFFFE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    const Assembled run = test::assembleKeepingWords(c.source + std::string("\n"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.messages, std::vector<std::string>{"NO ERRORS"});
    ASSERT_EQ(run.words.size(), 1u);
    EXPECT_EQ(run.words.begin()->first, 0u);
    EXPECT_EQ(run.words.begin()->second, c.word);
  }
}

TEST(StatementAssembler, ErrorsAreReportedAndTheWordIsStillWritten) {
  struct Case {
    const char *source;
    std::vector<std::string> messages;
    std::map<std::uint32_t, std::uint32_t> words; // byte address -> word
  };
  const std::string noSeparator = ". or ; expected";
  // clang-format off
  const Case cases[] = {
    // The file ends after END: no separator, then no full stop. Both are found
    // at the end of the file, the line after the last one.
    {"END\n", {error(2, noSeparator), error(2, ". expected")}, {{0, 0x3FFFFFFE}}},
    // An empty subinstruction needs no separator: only the full stop is missing.
    {";\n", {error(2, ". expected")}, {{0, 0x3FFFFFFF}}},
    // REPEAT without a separator is skipped: SEQ stays END. The next
    // statement is assembled on its own at location 1.
    {"END REPEAT.\nNOP.\n", {error(1, noSeparator)}, {{0, 0x3FFFFFFE}, {4, 0xFFFFFFFF}}},
    // END after NOP without a separator is skipped with the rest.
    {"NOP END.\n", {error(1, noSeparator)}, {{0, 0xFFFFFFFF}}},
    // SET starts no subinstruction of its own (only after CHAN); nothing is
    // set, so the word is format 1 with every field inactive.
    {"SET FLAG0.\n", {error(1, "Illegal command syntax")}, {{0, 0x3FFFFFFF}}},
    {"NOP; 5.\n", {error(1, "Illegal command syntax")}, {{0, 0xFFFFFFFF}}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    const Assembled run = test::assembleKeepingWords(c.source);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(run.words, c.words);
  }
}

TEST(StatementAssembler, FlagOperationIsAcceptedAfterChan) {
  const Assembled run = test::assembleKeepingWords("CHAN SET FLAG0.\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.messages, std::vector<std::string>{"NO ERRORS"});
  EXPECT_EQ(run.words.size(), 1u);
}

TEST(StatementAssembler, TwoStatementsOnOneLine) {
  const Assembled run = test::assembleKeepingWords("NOP. END.\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.words, (std::map<std::uint32_t, std::uint32_t>{{0, 0xFFFFFFFF}, {4, 0x3FFFFFFE}}));
  // The second code field shares the line of the source text that holds its
  // full stop.
  expectCodeFieldAlone(run.listing, "+ 000/FFFFFFFF", "+ 001/3FFFFFFE", "NOP. END.");
}

TEST(StatementAssembler, RulesAcrossSubinstructionsAndStatements) {
  struct Case {
    const char *source;
    std::vector<std::string> messages;
    std::map<std::uint32_t, std::uint32_t> words;
  };
  // Format-1 AU words, top half: 00 | RAM_DIR 1 | A_SRC (28-25) | AU_DEST (24-21)
  // | SHIFT_OP (20-19) | SHIFT 18 | CCL 17 | B_SRC top bit 16.
  //   AU SR :=<< P, SHIFT: 2000 + P 8 << 25 1000 + SR 1 << 21 0020 + SHIFT_OP 0
  //     + SHIFT 0 + CCL and B_SRC 0003 = 3023.
  //   AU CHAN_REG := P: 2000 + 1000 + 9 << 21 0120 + SHIFT_OP 3 << 19 0018
  //     + 0007 = 313F; with END, SEQ 2 makes the low half FFFE.
  //   WRITE_MER: format 2 (01) with bit 29 cleared: 5FFFFFFF.
  //   AU A := P, READ_MER: P moves to the B bus, A_SRC 4: 281E3FFF.
  // clang-format off
  const Case cases[] = {
    {"AU SR :=<< P, SHIFT.\n", {error(1, "Illegal use of Shiftr & write SR")},
     {{0, 0x3023FFFF}}},
    {"AU CHAN_REG := P; END.\n", {error(1, "Illegal Channel change")}, {{0, 0x313FFFFE}}},
    // WRITE_MER right after a statement that writes the channel register.
    {"AU CHAN_REG := P.\nWRITE_MER.\n", {error(2, "Illegal use of write MER & Channel #")},
     {{0, 0x313FFFFF}, {4, 0x5FFFFFFF}}},
    // Only the statement right before counts.
    {"AU CHAN_REG := P.\nEND.\nWRITE_MER.\n", {"NO ERRORS"},
     {{0, 0x313FFFFF}, {4, 0x3FFFFFFE}, {8, 0x5FFFFFFF}}},
    // READ_MER after a WRITE_MER is refused, but not after a WRITE_MER that
    // came with END. WRITE_MER; END: groups 7 and 12, format 2, 5FFFFFFE.
    {"WRITE_MER.\nAU A := P, READ_MER.\n", {error(2, "Write & RMER is Illegal")},
     {{0, 0x5FFFFFFF}, {4, 0x281E3FFF}}},
    {"WRITE_MER; END.\nAU A := P, READ_MER.\n", {"NO ERRORS"},
     {{0, 0x5FFFFFFE}, {4, 0x281E3FFF}}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    const Assembled run = test::assembleKeepingWords(c.source);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(run.words, c.words);
  }
}

TEST(StatementAssembler, AllBanksStatementIsWrittenToEveryBank) {
  const Assembled run = test::assembleKeepingWords("%TYPE XRQ2, 1024.\n%ORG #, 5.\nNOP.\n");
  EXPECT_EQ(run.exitCode, 0);
  // Address 5 of banks 0 and 1: global 5 and 512 + 5 = 517 (205 hexadecimal).
  EXPECT_EQ(run.words,
            (std::map<std::uint32_t, std::uint32_t>{{4 * 5, 0xFFFFFFFF}, {4 * 517, 0xFFFFFFFF}}));
  expectCodeFieldAlone(run.listing, "+ 005/FFFFFFFF", "+ 205/FFFFFFFF", "NOP.");
}

} // namespace
} // namespace zelkor
