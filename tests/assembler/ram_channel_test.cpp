// RAM transfers, channel control and flag operations.
//
// Expected words are worked out by hand from the field map: a word starts as
// FFFFFFFF, each subinstruction writes its fields, and format selection ANDs
// the format's mask, ORs its code and then places the flag operation,
// NEG_TDL_MRL, NEG_LSL and the RAM direction where that format keeps them.
// Formats: 1 = 00 (AND 3FFFFFFF), 2 = 01 (OR 40000000), 3 = 10 (OR 80000000),
// 4 = 111 (OR E0000000), 5 = 110 (AND 1FFFFFFF, OR C0000000).
#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// Warnings are written as their own numbers (502), errors as theirs.
constexpr int W502 = 502;

// --- End-to-end runs ----------------------------------------------------------

// The statement at location 0, then NOPs up to the label L at location 16.
std::string programWith(std::string_view statement) {
  std::string text(statement);
  text += ".\n";
  for (int location = 1; location < 16; ++location) text += "NOP.\n";
  text += "L: NOP.\n";
  return text;
}

int fieldWidth(int number) { return number < 10 ? 1 : number < 100 ? 2 : 3; }

// The console line that reports a diagnostic of line 1.
std::string reportLine(int number, int line = 1) {
  const bool warning = number > 500;
  return std::string(warning ? "WARNING" : "ERROR") + " in PROG.ASC, line " + std::to_string(line) +
         ", " + messageText(number, fieldWidth(number));
}

std::vector<std::string> reportLines(const std::vector<int> &numbers, int line = 1) {
  std::vector<std::string> lines;
  for (int number : numbers) lines.push_back(reportLine(number, line));
  return lines;
}

// The reports of source lines; the end of the run adds its own (entry points).
std::vector<std::string> reportedOnConsole(const std::string &console) {
  std::vector<std::string> lines;
  for (const std::string &line : test::linesOf(console))
    if (line.starts_with("ERROR in PROG.ASC, line ") ||
        line.starts_with("WARNING in PROG.ASC, line "))
      lines.push_back(line);
  return lines;
}

struct RunCase {
  const char *statement;
  MicroWord word;
  std::vector<int> reports; // in the order they are reported
};

bool reportsAnError(const std::vector<int> &reports) {
  for (int number : reports)
    if (number < 500) return true;
  return false;
}

// A clean statement is checked in the object file; one with errors, whose
// object file is deleted, in the listing.
void expectAssembles(const RunCase &c) {
  SCOPED_TRACE(c.statement);
  test::TestRun run;
  const int exitCode = run.assembleSource(programWith(c.statement));
  EXPECT_EQ(reportedOnConsole(run.console), reportLines(c.reports));
  if (reportsAnError(c.reports)) {
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(test::listedWords(run.read("PROG.LST"))[0], c.word) << std::hex << c.word;
  } else {
    ASSERT_EQ(exitCode, 0) << run.console;
    EXPECT_EQ(test::wordsOf(run.read("PROG.S19"))[0], c.word) << std::hex << c.word;
  }
}

// --- One statement on a bare context ---------------------------------------

struct Reported {
  int number; // warnings as their own numbers
  int column;
  bool operator==(const Reported &) const = default;
};

struct Assembled {
  MicroWord word = 0;
  std::vector<Reported> reports;
  std::vector<int> numbers() const {
    std::vector<int> n;
    for (const Reported &r : reports) n.push_back(r.number);
    return n;
  }
};

// Assembles one statement as pass 2 would, on the class the test chooses
// (the per-pass reset would undo a class set before a whole run). The text
// is scanned from memory, as the reader scans the command line.
Assembled assembleAlone(std::string_view statement, bool xrq1Mode) {
  Context ctx;
  ctx.passNumber = 2;
  ctx.options.listingEnabled = false;
  resetAddressSpace(ctx);
  ctx.store.geometry.xrq1Mode = xrq1Mode;
  startCommandLine(ctx, statement);
  ctx.scanner.maxIdentifierLength = NAME_LIMIT;
  nextToken(ctx);
  assembleStatement(ctx);
  Assembled result;
  result.word = ctx.store.statement.word;
  for (std::size_t i = 0; i < ctx.diagnostics.line.count; ++i) {
    const DiagnosticEntry &e = ctx.diagnostics.line.entries[i];
    const int number = e.kind == DiagnosticKind::WARNING ? e.number + 500 : e.number;
    result.reports.push_back({number, e.column});
  }
  return result;
}

struct AloneCase {
  const char *statement;
  MicroWord word;
  std::vector<int> reports;
};

void expectAlone(const AloneCase &c, bool xrq1Mode) {
  SCOPED_TRACE(c.statement);
  const Assembled got = assembleAlone(c.statement, xrq1Mode);
  EXPECT_EQ(got.numbers(), c.reports);
  EXPECT_EQ(got.word, c.word) << std::hex << got.word;
}

// --- Tests ------------------------------------------------------------------

TEST(RamChannel, WorkedExamples) {
  // L is at location 16.
  const RunCase cases[] = {
      {"CHAN PAC := HIGH, TBS := IN_M1_C1", 0xBFFF03FF, {}},
      {"RAM P <- PRM3; AU A := P", 0x101FF00F, {}},
      {"RAM DIOB -> (3, 5)", 0x3FFFFC77, {}},
      {"RAM P <- 32", 0x1FFFF443, {}},
      // P clears RAM_REG (bit 11): FFFFF7FF, format 1, RAM_DIR 0: 1FFFF7FF.
      {"RAM P <- 33", 0x1FFFF7FF, {27}},
      {"RAM P <- 256", 0x1FFFF7FF, {26}},
      {"RAM P <- #0", 0x1FFFF103, {W502, 151}},
      // RAM_ADDR untouched, RAM_DIR 1 stays: 3FFFF7FF.
      {"RAM P -> #0", 0x3FFFF7FF, {W502, 151, 142}},
      {"RAM #0 -> PRM2", 0x3FFFF90B, {W502, 151}},
      {"CHAN SET FLAG1; GOTO L", 0xD2107FFF, {}},
      {"CHAN CIR, WRITE_MER", 0x5FFFFFFB, {}},
      {"CHAN MATCH_EQUAL", 0xFFFFFF7F, {W502, 150}},
      // Format 2, NEG_TDL_MRL 0 in bits 18-17: 7FFFFFFF & ~00060000.
      {"CHAN NEG_TDL, NEG_MRL", 0x7FF9FFFF, {}},
      // SET_FLAG0 (1) in bits 5-3 of format 2: 7FFFFFCF.
      {"CHAN SET FLAG0, CLEAR FLAG1", 0x7FFFFFCF, {200}},
      // CONFIG P clears bit 2, PAC HIGH (001) clears bits 11-10: FFFFF3FB;
      // format 3: BFFFF3FB.
      {"CHAN CONFIG := P, PAC := HIGH", 0xBFFFF3FB, {39}},
      {"CHAN PAC := HIGH, CONFIG := P", 0xBFFFF3FB, {100, 39}},
  };
  for (const RunCase &c : cases) expectAssembles(c);
}

TEST(RamChannel, FieldsInEveryFormat) {
  // GOTO L: FLOW 0 clears bits 27-26 and BRANCH_ADDR 16 goes into 24-16,
  // giving F210FFFF before the format; in format 5 that is D210FFFF.
  // AU A := P: A_SRC 8, AU_DEST 0, SHIFT_OP 3 give F01FFFFF before the format.
  const RunCase cases[] = {
      // --- format 1: RAM_DIR in bit 29
      // RAM_ADDR 127 (bits 9-2 = 7F): FFFFF7FF & ~3FC | 1FC = FFFFF5FF; bit 29 := 0.
      {"RAM P <- 254", 0x1FFFF5FF, {}},
      // RAM_ADDR 256: bits 9-2 cleared: FFFFF403.
      {"RAM P <- 0", 0x1FFFF403, {}},
      // DIOB keeps bit 11; BY_DIOB (128) ANDs 200 into bits 10-2: FFFFFA03.
      {"RAM DIOB <- BY_DIOB", 0x1FFFFA03, {}},
      // --- format 2: flag operation in bits 5-3, NEG_TDL_MRL in 18-17, NEG_LSL in 8
      // NEG_TDL 01: bit 18 cleared.
      {"CHAN NEG_TDL", 0x7FFBFFFF, {}},
      // NEG_MRL 10: bit 17 cleared.
      {"CHAN NEG_MRL", 0x7FFDFFFF, {}},
      // Without CHAN; NEG_LSL clears bit 8.
      {"NEG_LSL", 0x7FFFFEFF, {}},
      // PSC PAC (00): bits 7-6 cleared; PAC is a keyword, and PIN takes it.
      {"CHAN PIN := PAC", 0x7FFFFF3F, {}},
      // PSC LOW (10): bit 6 cleared.
      {"PIN := LOW", 0x7FFFFFBF, {}},
      // WRITE_MER clears bit 29: DFFFFFFF, format 2: 5FFFFFFF.
      {"WRITE_MER", 0x5FFFFFFF, {}},
      // CIR clears bit 2; SET_FLAG0 (001) clears bits 5-4: 7FFFFFCB.
      {"CHAN SET FLAG0, CIR", 0x7FFFFFCB, {}},
      // PAC TOGGLE (011) clears bit 11: F01FF7FF, format 2: 701FF7FF,
      // SET_FLAG1 (011) clears bit 5: 701FF7DF.
      {"AU A := P; CHAN PAC := TOGGLE, SET FLAG1", 0x701FF7DF, {}},
      // Format 2 701FFFFF, NEG_TDL clears bit 18: 701BFFFF, NEG_LSL bit 8: 701BFEFF.
      {"AU A := P; NEG_LSL; NEG_TDL", 0x701BFEFF, {}},
      // --- format 3: flag operation in bits 5-3, NEG_TDL_MRL in 14-13
      // CONFIG BY_UCOD is 1: nothing cleared.
      {"CHAN CONFIG := BY_UCOD", 0xBFFFFFFF, {}},
      // MTSR 01: bit 1 cleared.
      {"DISABLE_MTSR", 0xBFFFFFFD, {}},
      // PSC HIGH (01) clears bit 7, TBS 0111 clears bit 15: FFFF7F7F.
      {"CHAN PIN := HIGH, TBS := OUT_M2_C2", 0xBFFF7F7F, {}},
      // MTSR 00: FFFFFFFC; format 3 BFFFFFFC; SET_FLAG1 (011) clears bit 5.
      {"CHAN SET FLAG1, ENABLE_MTSR", 0xBFFFFFDC, {}},
      // COND C (0100) clears bits 29, 27, 26: D3FFFFFF; BRANCH_ADDR 16:
      // D210FFFF; PAC LOW (010) clears bits 11 and 9: D210F5FF; format 3:
      // 9210F5FF; CLEAR_FLAG0 clears bits 5-3: 9210F5C7.
      {"IF C = TRUE THEN GOTO L; CHAN CLEAR FLAG0, PAC := LOW", 0x9210F5C7, {}},
      // BFFFFFFC, NEG_TDL (01) in bits 14-13 clears bit 14.
      {"CHAN ENABLE_MTSR, NEG_TDL", 0xBFFFBFFC, {W502, 152}},
      // NEG_MRL (10) in bits 14-13 clears bit 13.
      {"CHAN NEG_MRL, CONFIG := BY_UCOD", 0xBFFFDFFF, {W502, 152}},
      // --- format 4: flag operation in bits 5-3, NEG_LSL in bit 8
      // MATCH_GTE clears bits 7-6: FFFFFF3F; NEG_LSL bit 8: FFFFFE3F.
      {"CHAN NEG_LSL, MATCH_GTE", 0xFFFFFE3F, {W502, 150}},
      // CLEAR_FLAG2 (101) clears bit 4 of 3F: 2F.
      {"CHAN CLEAR FLAG2, MATCH_GTE", 0xFFFFFF2F, {W502, 153, W502, 150}},
      // AU A := P + 5 is F01E0BFF; NEG_LSL clears bit 8: F01E0AFF;
      // CLEAR_FLAG1 (010) clears bits 5 and 3: F01E0AD7.
      {"AU A := P + 5; CHAN NEG_LSL, CLEAR FLAG1", 0xF01E0AD7, {}},
      // CIR clears bit 2 of F01E0BFF.
      {"AU A := P + 5; CHAN CIR", 0xF01E0BFB, {}},
      // F01FFF7F in format 4; an A source without immediate data clears
      // bits 16-9: F01E017F.
      {"AU A := P; CHAN MATCH_EQUAL", 0xF01E017F, {W502, 150}},
      // --- format 5: flag operation in bits 15-13, NEG_LSL in 12, RAM_DIR in 28
      // RAM_REG P and PRM0 clear bits 11-2: F210F003; format 5: D210F003;
      // RAM_DIR 0 clears bit 28: C210F003.
      {"RAM P <- PRM0; GOTO L", 0xC210F003, {}},
      // RETURN (FLOW 10) clears bit 26: FBFFFFFF; BY_DIOB: FBFFFA03; format 5:
      // DBFFFA03; RAM_DIR 1 keeps bit 28.
      {"RAM DIOB -> BY_DIOB; RETURN", 0xDBFFFA03, {}},
      // PRM7: FFFFF01F; with GOTO and format 5: D210F01F; SET_FLAG1 (011) in
      // bits 15-13 clears bit 15: D210701F.
      {"RAM P -> PRM7; CHAN SET FLAG1; GOTO L", 0xD210701F, {}},
      // (15, 7) is 127 in bits 9-2: FFFFF5FF; CALL (01) clears bit 27 and
      // BRANCH_ADDR 16: F610F5FF; format 5: D610F5FF; RAM_DIR 0: C610F5FF.
      {"RAM P <- (15, 7); CALL L", 0xC610F5FF, {}},
      // NEG_LSL in bit 12 of D210FFFF.
      {"NEG_LSL; GOTO L", 0xD210EFFF, {}},
      // CLEAR_FLAG0 clears bits 15-13 of D210FFFF.
      {"CHAN CLEAR FLAG0; GOTO L", 0xD2101FFF, {}},
      // --- no format: the word keeps what was written, nothing deferred is placed
      // TBS 0 clears bits 15-12, CIR bit 2.
      {"CHAN TBS := IN_M1_C1, CIR", 0xFFFF0FFB, {23}},
      // TBS 0011 clears bits 15-14, WRITE_MER bit 29; SET_FLAG0 is not placed.
      {"CHAN SET FLAG0, TBS := IN_M2_C2, WRITE_MER", 0xDFFF3FFF, {23}},
      // P and PRM1: FFFFF007; PAC LOW finds bits 11 and 9 already clear;
      // RAM_DIR 0 is not placed, so bit 29 stays set.
      {"RAM P <- PRM1; CHAN PAC := LOW", 0xFFFFF007, {23}},
      // F210FFFF with CIR.
      {"GOTO L; CHAN CIR", 0xF210FFFB, {23}},
      // NEG_TDL is not placed, and no format-3 report follows.
      {"CHAN NEG_TDL, MATCH_EQUAL", 0xFFFFFF7F, {W502, 150, 23}},
  };
  for (const RunCase &c : cases) expectAssembles(c);
}

// On the class XRQ2 the #0 forms are assembled without a report, so the
// errors of the RAM operand show on their own.
TEST(RamChannel, RamErrorsAndTheWordsTheyLeave) {
  // P alone: FFFFF7FF, format 1, RAM_DIR 0 ("<-") clears bit 29: 1FFFF7FF.
  const AloneCase cases[] = {
      // P and PRM0: 1FFFF003; the second RAM is skipped whole.
      {"RAM P <- PRM0; RAM DIOB -> PRM1.", 0x1FFFF003, {201}},
      // The direction is missing; PRM3 after it is still read: FFFFF00F.
      {"RAM P = PRM3.", 0x1FFFF00F, {25}},
      // Neither the direction nor an operand.
      {"RAM P.", 0x1FFFF7FF, {25, 33}},
      // A is a register but not a RAM register. The RAM subinstruction still
      // counts, with the direction 0.
      {"RAM A <- PRM0.", 0x1FFFFFFF, {140}},
      // A reserved word or a name in place of the register: the same.
      {"RAM GOTO <- PRM0.", 0x1FFFFFFF, {140}},
      {"RAM PX <- PRM0.", 0x1FFFFFFF, {140}},
      {"RAM 5 -> PRM0.", 0x1FFFFFFF, {140}},
      {"RAM P <- #2.", 0x1FFFF7FF, {141}},
      {"RAM #1 -> PRM0.", 0x1FFFFFFF, {141}},
      // "->" sets RAM_DIR 1: 3FFFF7FF.
      {"RAM P -> #0.", 0x3FFFF7FF, {142}},
      {"RAM #0 <- PRM2.", 0x1FFFFFFF, {142, 144}},
      {"RAM #0 -> #0.", 0x3FFFFFFF, {142}},
      {"RAM #0 PRM2.", 0x1FFFFFFF, {144}},
      {"RAM #0 -> 4.", 0x3FFFFFFF, {143}},
      {"RAM #0 -> (1, 2).", 0x3FFFFFFF, {143}},
      {"RAM #0 -> P.", 0x3FFFFFFF, {28}},
      {"RAM P <- 256.", 0x1FFFF7FF, {26}},
      {"RAM P <- 255.", 0x1FFFF7FF, {26}},
      // Even, but 65534 as written, far above $FE.
      {"RAM P <- 65534.", 0x1FFFF7FF, {26}},
      {"RAM P <- 33.", 0x1FFFF7FF, {27}},
      {"RAM P <- (X, 1).", 0x1FFFF7FF, {28}},
      {"RAM P <- ().", 0x1FFFF7FF, {28}},
      {"RAM P <- (16, 0).", 0x1FFFF7FF, {29}},
      {"RAM P <- (65535, 0).", 0x1FFFF7FF, {29}},
      {"RAM P <- (3 5).", 0x1FFFF7FF, {30}},
      {"RAM P <- (3, X).", 0x1FFFF7FF, {79}},
      {"RAM P <- (3, 8).", 0x1FFFF7FF, {32}},
      {"RAM P <- (0, 65535).", 0x1FFFF7FF, {32}},
      // 8 x 3 + 5 = 29 is already in bits 9-2: FFFFF477.
      {"RAM P <- (3, 5.", 0x1FFFF477, {66}},
      {"RAM P <- X.", 0x1FFFF7FF, {33}},
      // A reserved word as the operand is refused as any other name.
      {"RAM P <- CIR.", 0x1FFFF7FF, {33}},
      {"RAM #0 -> NOP.", 0x3FFFFFFF, {28}},
      {"RAM P <- PRM3 PRM4.", 0x1FFFF00F, {65}},
  };
  for (const AloneCase &c : cases) expectAlone(c, false);
}

TEST(RamChannel, ChannelErrorsAndTheWordsTheyLeave) {
  const AloneCase cases[] = {
      // Format 2 with nothing set.
      {"CHAN PIN HIGH.", 0x7FFFFFFF, {37}},
      {"CHAN PIN := TOGGLE.", 0x7FFFFFFF, {38}},
      {"CHAN PAC := PAC.", 0x7FFFFFFF, {68}},
      // Reserved words as values and flags are refused as any other name.
      {"CHAN PIN := CIR.", 0x7FFFFFFF, {38}},
      {"CHAN TBS := END.", 0xBFFFFFFF, {69}},
      {"CHAN SET NOP.", 0x7FFFFFC7, {70}},
      // Format 3 with nothing set. CONFIG without ":=" is not yet CONFIG
      // together with PAC.
      {"CHAN CONFIG P, PAC := HIGH.", 0xBFFFF3FF, {37}},
      {"CHAN TBS := HIGH.", 0xBFFFFFFF, {69}},
      {"CHAN CONFIG := HIGH.", 0xBFFFFFFF, {224}},
      {"CHAN CONFIG := 1.", 0xBFFFFFFF, {224}},
      // TBS 0 clears bits 15-12: BFFF0FFF. NEG_TDL came first, so it is placed
      // and overwrites bits 14-13 with 01: BFFF2FFF.
      {"CHAN NEG_TDL, TBS := IN_M1_C1.", 0xBFFF2FFF, {145}},
      // NEG_TDL after TBS is dropped.
      {"CHAN TBS := IN_M1_C1, NEG_TDL.", 0xBFFF0FFF, {145}},
      {"CHAN PAC := HIGH, CONFIG := P.", 0xBFFFF3FB, {100, 39}},
      // TBS 0 and CONFIG P: BFFF0FFB.
      {"CHAN TBS := IN_M1_C1, CONFIG := P.", 0xBFFF0FFB, {101, 39}},
      // PSC HIGH clears bit 7: BFFFFF7F.
      {"CHAN PIN := HIGH, CONFIG := BY_UCOD.", 0xBFFFFF7F, {102, 39}},
      // PSC LOW clears bit 6, CONFIG P bit 2: BFFFFFBB.
      {"CHAN CONFIG := P, PIN := LOW.", 0xBFFFFFBB, {39}},
      // The unknown item is skipped to the comma; CIR is assembled.
      {"CHAN FOO, CIR.", 0x7FFFFFFB, {39}},
      // END starts no channel item; nothing is set, format 1.
      {"CHAN END.", 0x3FFFFFFF, {39}},
      {"CHAN SET FLAG0, CLEAR FLAG1.", 0x7FFFFFCF, {200}},
      {"CHAN SET FLAG0; CHAN CLEAR FLAG1.", 0x7FFFFFCF, {200}},
      // The flag operation stays with the value 0, CLEAR_FLAG0: 7FFFFFC7.
      {"CHAN SET FLAG3.", 0x7FFFFFC7, {70}},
      {"CHAN CLEAR 1.", 0x7FFFFFC7, {70}},
      {"CHAN SET.", 0x7FFFFFC7, {70}},
  };
  for (const AloneCase &c : cases) expectAlone(c, false);
}

TEST(RamChannel, OnlyTheClassXrq1ReportsItsMissingConstructs) {
  struct Case {
    const char *statement;
    MicroWord word;
    std::vector<int> xrq1Reports;
  };
  const Case cases[] = {
      {"RAM P <- #0.", 0x1FFFF103, {W502, 151}},
      {"RAM DIOB <- #0.", 0x1FFFF903, {W502, 151}}, // DIOB keeps bit 11
      {"RAM #0 -> PRM2.", 0x3FFFF90B, {W502, 151}},
      // BY_DIOB (200 in bits 10-2) and the #0 mark (bit 8): FFFFFB03.
      {"RAM #0 -> BY_DIOB.", 0x3FFFFB03, {W502, 151}},
      {"CHAN MATCH_EQUAL.", 0xFFFFFF7F, {W502, 150}},
      {"CHAN MATCH_GTE.", 0xFFFFFF3F, {W502, 150}},
      // SET_FLAG2 (100) clears bits 4-3 in format 2.
      {"CHAN SET FLAG2.", 0x7FFFFFE7, {W502, 153}},
      // CLEAR_FLAG2 (101) clears bit 4.
      {"CHAN CLEAR FLAG2.", 0x7FFFFFEF, {W502, 153}},
      // NEG_TDL in format 3 (bits 14-13).
      {"CHAN ENABLE_MTSR, NEG_TDL.", 0xBFFFBFFC, {W502, 152}},
  };
  for (const Case &c : cases) {
    expectAlone({c.statement, c.word, c.xrq1Reports}, true);
    expectAlone({c.statement, c.word, {}}, false);
  }
}

TEST(RamChannel, ReportsStandWhereTheyAreFound) {
  // 200 at CLEAR.
  EXPECT_EQ(assembleAlone("CHAN SET FLAG0, CLEAR FLAG1.", false).reports,
            (std::vector<Reported>{{200, 17}}));
  // 100 at the value after CONFIG :=, 39 at the end of the list.
  EXPECT_EQ(assembleAlone("CHAN PAC := HIGH, CONFIG := P.", false).reports,
            (std::vector<Reported>{{100, 29}, {39, 30}}));
  EXPECT_EQ(assembleAlone("CHAN CONFIG := P, PAC := HIGH.", false).reports,
            (std::vector<Reported>{{39, 30}}));
  // 26 at the address, 29 at the channel.
  EXPECT_EQ(assembleAlone("RAM P <- 256.", false).reports, (std::vector<Reported>{{26, 10}}));
  EXPECT_EQ(assembleAlone("RAM P <- (16, 0).", false).reports, (std::vector<Reported>{{29, 11}}));
}

TEST(RamChannel, PinBranchAndTimeBaseShareABit) {
  // COND PIN (1101) clears bit 27: F7FFFFFF; BRANCH_ADDR 16: F610FFFF; bit 12
  // is cleared by the pin branch or by TBS 0 (bits 15-12): F6100FFF; format 3:
  // B6100FFF. The same word in either order.
  const RunCase cases[] = {
      {"IF PIN = 1 THEN GOTO L; CHAN TBS := IN_M1_C1", 0xB6100FFF, {W502, 149, 139}},
      {"CHAN TBS := IN_M1_C1; IF PIN = 1 THEN GOTO L", 0xB6100FFF, {W502, 149, 139}},
  };
  for (const RunCase &c : cases) expectAssembles(c);
}

// A subinstruction that ends too early must not read on into the next
// statement: each statement keeps its own word.
TEST(RamChannel, AMissingOperandEndsAtTheFullStop) {
  struct Case {
    const char *source;
    std::map<unsigned, MicroWord> words;
    std::vector<int> reportsOfLine1;
  };
  const Case cases[] = {
      // CHAN CIR alone is format 2 with bit 2 cleared: 7FFFFFFB.
      {"RAM P.\nCHAN CIR.\n", {{0, 0x1FFFF7FF}, {1, 0x7FFFFFFB}}, {25, 33}},
      {"CHAN SET.\nCHAN CIR.\n", {{0, 0x7FFFFFC7}, {1, 0x7FFFFFFB}}, {70}},
      // The ";" stays, so CIR is the next subinstruction of the same
      // statement: CLEAR_FLAG0 (the value left) and CIR in format 2: 7FFFFFC3.
      {"CHAN SET;\nCHAN CIR.\n", {{0, 0x7FFFFFC3}}, {70}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(c.source), 5);
    EXPECT_EQ(reportedOnConsole(run.console), reportLines(c.reportsOfLine1));
    EXPECT_EQ(test::listedWords(run.read("PROG.LST")), c.words);
  }
}

} // namespace
} // namespace zelkor
