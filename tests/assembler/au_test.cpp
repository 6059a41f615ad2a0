// The AU subinstruction, end to end: a one-statement program is assembled and
// the word it yields is read back from the object file (clean runs) or from
// the listing's code field (runs with errors, whose object file is deleted).
//
// Expected words are built from the field map. With every unset field at its
// all-ones default:
//
//   format 1 = 00 | RAM_DIR 1 <<29 | A_SRC <<25 | AU_DEST <<21 | SHIFT_OP <<19
//              | SHIFT <<18 | CCL <<17 | B_SRC <<14 | AU_MODE <<12 | FFF
//   format 2 = 40000000 | WRITE_MER <<29 | A_SRC <<25 | AU_DEST <<21 | SHIFT_OP <<19
//              | NEG_TDL_MRL 3 <<17 | B_SRC <<14 | AU_MODE <<12 | PAC..SEQ FFF
//   format 4 = E0000000 | A_SRC <<25 | AU_DEST <<21 | SHIFT_OP <<19 | SHIFT <<18
//              | CCL <<17 | IMM <<9 | NEG_LSL..SEQ 1FF
//
// Shifted constants used below: RAM_DIR 20000000; A_SRC 8 (P) 10000000,
// 9 (A) 12000000, B (DIOB) 16000000, C (TCR1) 18000000, F (ZERO) 1E000000;
// SHIFT_OP 3 180000, 1 80000, 2 100000; SHIFT+CCL 60000; B_SRC 7 1C000,
// 3 C000, 2 8000, 1 4000; AU_MODE 3 3000, 2 2000, 1 1000.
#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// The console's diagnostics of source lines; the run's closing remarks (the
// summary, a program without entry points) are not the statement's.
std::vector<std::string> diagnosticLines(const test::TestRun &run) {
  std::vector<std::string> lines;
  for (const std::string &line : test::linesOf(run.console))
    if (line.find(" in PROG.ASC, line ") != std::string::npos) lines.push_back(line);
  return lines;
}

struct WordCase {
  const char *source;
  MicroWord word;
};

// Assembles each statement alone and checks the word at location 0 of a
// clean run.
void expectCleanWords(const std::vector<WordCase> &cases) {
  for (const WordCase &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(std::string(c.source) + "\n"), 0);
    EXPECT_EQ(diagnosticLines(run), std::vector<std::string>{});
    const auto words = test::wordsOf(run.read("PROG.S19"));
    ASSERT_EQ(words.count(0), 1u);
    EXPECT_EQ(words.at(0), c.word) << std::hex << words.at(0);
  }
}

struct ErrorCase {
  const char *source;
  unsigned location; // of the statement that reports
  MicroWord word;
  std::vector<std::string> console;
};

void expectErrors(const std::vector<ErrorCase> &cases) {
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(c.source), 5);
    EXPECT_EQ(diagnosticLines(run), c.console);
    EXPECT_FALSE(run.exists("PROG.S19"));
    const auto words = test::listedWords(run.read("PROG.LST"));
    ASSERT_EQ(words.count(c.location), 1u);
    EXPECT_EQ(words.at(c.location), c.word) << std::hex << words.at(c.location);
  }
}

std::string line1(const std::string &message) { return "ERROR in PROG.ASC, line 1, " + message; }

std::string line2(const std::string &message) { return "ERROR in PROG.ASC, line 2, " + message; }

TEST(AuSubinstructions, WorkedExamples) {
  expectCleanWords({
      // A_SRC 8, AU_DEST 0, := 3: 20000000+10000000+180000+60000+1C000+3000+FFF
      {"AU A := P.", 0x301FFFFF},
      // A 9, P 7, +1 clears bit 13 (AU_MODE 1), group 17 added; still format 1
      {"AU P := A + 1.", 0x32FFDFFF},
      // SR 1, B_SRC 3, subtraction: AU_MODE 0
      {"AU SR := P - DIOB.", 0x303ECFFF},
      // minus one: AU_MODE 2
      {"AU A := P - 1.", 0x301FEFFF},
      // immediate 5: format 4, E0000000+10000000+180000+60000+(5<<9 = A00)+1FF
      {"AU A := P + 5.", 0xF01E0BFF},
      // :=<< 0, SHIFT clears bit 18: 20000000+10000000+0+20000+1C000+3000+FFF
      {"AU A :=<< P, SHIFT.", 0x3003FFFF},
      // P moves to the B bus (B_SRC 0), A_SRC READ_MER 4:
      // 20000000+8000000+180000+60000+0+3000+FFF
      {"AU A := P, READ_MER.", 0x281E3FFF},
      // READ_MER holds the A bus already, so P goes straight to the B bus
      {"READ_MER; AU A := P.", 0x281E3FFF},
      // the second 1 clears bit 13 again, nothing more: AU_MODE 1
      {"AU A := P + 1 + 1.", 0x301FDFFF},
  });
}

// Every form of the expression and the AU_MODE it gives.
TEST(AuSubinstructions, ExpressionFormsSetAuMode) {
  expectCleanWords({
      // A + B, mode 3: 20000000+10000000+180000+60000+4000+3000+FFF
      {"AU A := P + A.", 0x301E7FFF},
      // A + B + 1, mode 1: ...+4000+1000+FFF
      {"AU A := P + A + 1.", 0x301E5FFF},
      // A + !B, mode 2: ...+4000+2000+FFF
      {"AU A := P + !A.", 0x301E6FFF},
      // A - B - 1 is A + !B, mode 2
      {"AU A := P - A - 1.", 0x301E6FFF},
      // A + !B + 1, mode 0: ...+4000+0+FFF
      {"AU A := P + !A + 1.", 0x301E4FFF},
      // MAX takes the B bus with both mode bits cleared: B_SRC 7, mode 0
      {"AU A := P + MAX.", 0x301FCFFF},
      // 32768 is MAX
      {"AU A := P + 32768.", 0x301FCFFF},
      // 65535 is minus one: mode 2
      {"AU A := P + 65535.", 0x301FEFFF},
      // ! 0 is the complement of ZERO: B_SRC 7, mode 2
      {"AU A := P + ! 0.", 0x301FEFFF},
      // 0 is the source ZERO on the B bus: B_SRC 7, mode 3
      {"AU A := P + 0.", 0x301FFFFF},
      // 0 as the only operand is ZERO on the A bus: A_SRC F, 20000000+1E000000+180000+7FFFF
      {"AU A := 0.", 0x3E1FFFFF},
      // the first source is the A operand: A_SRC B, B_SRC P 0:
      // 20000000+16000000+180000+60000+0+3000+FFF
      {"AU A := DIOB + P.", 0x361E3FFF},
      // TCR1 C, SR dest 1, B_SRC SR 2, mode 0:
      // 20000000+18000000+200000+180000+60000+8000+0+FFF
      {"AU SR := TCR1 - SR.", 0x383E8FFF},
      // the scanner upper-cases: A 8, B_SRC 3, mode 3: ...+C000+3000+FFF
      {"au a := p + dioB.", 0x301EFFFF},
  });
}

TEST(AuSubinstructions, DestinationsOperatorsAndControls) {
  expectCleanWords({
      // A_SRC B, TCR2 D, :=>> 1: 20000000+16000000+1A00000+80000+60000+1C000+3000+FFF
      {"AU TCR2 :=>> DIOB.", 0x37AFFFFF},
      // ERT E, NIL F, :=R> 2: 20000000+1C000000+1E00000+100000+60000+1FFFF
      {"AU NIL :=R> ERT.", 0x3DF7FFFF},
      // DEC 2, CHAN_DEC B, B_SRC SR 2: 20000000+4000000+1600000+180000+60000+8000+3000+FFF
      {"CHAN_DEC := DEC + SR.", 0x257EBFFF},
      // no AU keyword; P_HIGH 1, P_LOW 6, CCL clears bit 17:
      // 20000000+2000000+C00000+180000+40000+1C000+3000+FFF
      {"P_LOW := P_HIGH, CCL.", 0x22DDFFFF},
      // NSHIFT and NCCL change nothing; BYTE_0 7, LINK 8:
      // 20000000+E000000+1000000+180000+60000+1FFFF
      {"AU NSHIFT, NCCL, LINK := BYTE_0.", 0x2F1FFFFF},
      // the commas between items are optional: SHIFT, then the assignment
      {"AU SHIFT A := P.", 0x301BFFFF},
      // the words of the items after AU, told by their text: CCL as above
      {"AU CCL, P_LOW := P_HIGH.", 0x22DDFFFF},
      {"AU NCCL.", 0x3FFFFFFF},
      // SHIFT and CCL both cleared: 20000000+10000000+180000+0+4000+3000+FFF
      {"AU A := P + A, SHIFT, CCL.", 0x30187FFF},
      // SHIFT alone (group 15): format 1 with bit 18 cleared
      {"SHIFT.", 0x3FFBFFFF},
      // AU with nothing after it sets nothing: format 1
      {"AU.", 0x3FFFFFFF},
  });
}

TEST(AuSubinstructions, ImmediateDataTakesFormatFour) {
  expectCleanWords({
      // #200 = C8: E0000000+10000000+180000+60000+(C8<<9 = 19000)+1FF
      {"AU A := P + #200.", 0xF01F91FF},
      // #1 is data, not the carry: IMM 1 (200)
      {"AU A := P + #1.", 0xF01E03FF},
      // a plain number other than 0, 1, 32768 and 65535 is data: IMM FF
      {"AU A := P + 255.", 0xF01FFFFF},
      // no A operand leaves A_SRC ZERO: E0000000+1E000000+600000+180000+60000+200+1FF
      {"AU DIOB := IMMED_1.", 0xFE7E03FF},
      // IMMED_0 is data 0: IMM 0
      {"AU DIOB := IMMED_0.", 0xFE7E01FF},
      // data before the source: A_SRC C, IMM FF: E0000000+18000000+180000+60000+1FE00+1FF
      {"AU A := #255 + TCR1.", 0xF81FFFFF},
      // SR 1 and CCL: E0000000+1E000000+200000+180000+40000+A00+1FF
      {"AU SR := 5, CCL.", 0xFE3C0BFF},
      // :=>> 1 with SHIFT: E0000000+10000000+80000+0+20000+A00+1FF
      {"AU A :=>> P + 5, SHIFT.", 0xF00A0BFF},
  });
}

TEST(AuSubinstructions, ReadMerMovesTheAOperandToAFreeBBus) {
  expectCleanWords({
      // DIOB moves: A_SRC 4, B_SRC 3: 20000000+8000000+180000+60000+C000+3000+FFF
      {"AU A := DIOB, READ_MER.", 0x281EFFFF},
      // The number 0 is the source ZERO, and moves as a name would: B_SRC 7
      {"AU A := 0, READ_MER.", 0x281FFFFF},
      // READ_MER first: P is the B operand, +1 gives mode 1: ...+0+1000+FFF
      {"READ_MER; AU A := P + 1.", 0x281E1FFF},
      // READ_MER earlier in the same subinstruction: SR on the B bus (2)
      {"AU READ_MER, A := SR.", 0x281EBFFF},
      // READ_MER alone: A_SRC 4 in an otherwise empty format-1 word
      {"READ_MER.", 0x29FFFFFF},
  });
}

// Statements that also hold a sequence mark, a RAM transfer or channel items.
TEST(AuSubinstructions, WithOtherSubinstructions) {
  expectCleanWords({
      // END is SEQ 2 and fits format 1: 301FFFFF with bits 1-0 = 10
      {"AU A := P; END.", 0x301FFFFE},
      // and format 4 too
      {"AU A := P + 5; END.", 0xF01E0BFE},
      // RAM DIOB -> PRM0: RAM_DIR 1, RAM_REG 1 (800), RAM_ADDR 0; B_SRC 2, mode 1:
      // 20000000+10000000+180000+60000+8000+1000+800+0+3
      {"RAM DIOB -> PRM0; AU A := P + SR + 1.", 0x301E9803},
      // WRITE_MER (group 7) needs format 2; WRITE_MER 0:
      // 40000000+0+10000000+180000+60000+4000+3000+FFF
      {"AU A := P + A; CHAN WRITE_MER.", 0x501E7FFF},
      // NEG_LSL with a B operand: format 2, bit 8 cleared; A 9, P 7, B_SRC 2, mode 0:
      // 40000000+20000000+12000000+E00000+180000+60000+8000+0+EFF
      {"AU P := A - SR; NEG_LSL.", 0x72FE8EFF},
      // SHIFT with CIR: format 4, CIR bit 2 cleared; an A source without data
      // zeroes IMM: E0000000+10000000+180000+0+20000+0+1FB
      {"AU A := P, SHIFT; CHAN CIR.", 0xF01A01FB},
      // without an A source IMM stays FF: E0000000+1E000000+180000+20000+1FE00+1FB
      {"AU A :=, SHIFT; CHAN CIR.", 0xFE1BFFFB},
      // 0 is the A source ZERO, so IMM is zeroed: E0000000+1E000000+180000+20000+0+1FB
      {"AU A := 0, SHIFT; CHAN CIR.", 0xFE1A01FB},
  });
}

// Each error with the word the statement still yields.
TEST(AuSubinstructions, ErrorsAndTheirRecovery) {
  expectErrors({
      // 123: the second assignment is skipped to the full stop; A := P stays
      {"AU A := P, SR := P.\n", 0, 0x301FFFFF, {line1("AU operation already defined")}},
      // in a later subinstruction as well
      {"AU A := P; SR := P + 1.\n", 0, 0x301FFFFF, {line1("AU operation already defined")}},
      // 52: the token stays and is the operator, so parsing goes on: AU_DEST F,
      // A_SRC 8: 20000000+10000000+1E00000+180000+60000+1C000+3000+FFF
      {"AU := P.\n", 0, 0x31FFFFFF, {line1("Illegal AU destination")}},
      // 52 with a name: the name stays, is no operator either (53), and comes
      // back as a second item (123, the pass's third error); nothing is set
      {"AU X := P.\n",
       0,
       0x3FFFFFFF,
       {line1("Illegal AU destination"), line1("Illegal assignment"),
        line1("Error/Warning table is full")}},
      // ... and so is a reserved word, read after AU without its class
      {"AU NOP := P.\n",
       0,
       0x3FFFFFFF,
       {line1("Illegal AU destination"), line1("Illegal assignment"),
        line1("Error/Warning table is full")}},
      // 53: the rest of the assignment is not read; AU_DEST 0 only:
      // 20000000+1E000000+0+180000+7FFFF
      {"AU A.\n", 0, 0x3E1FFFFF, {line1("Illegal assignment")}},
      // ... and the token left over starts another item
      {"AU A P.\n",
       0,
       0x3E1FFFFF,
       {line1("Illegal assignment"), line1("AU operation already defined")}},
      // 54: TCR1 cannot be a B operand and is stepped over
      {"AU A := P + TCR1.\n", 0, 0x301FFFFF, {line1("Illegal bus source")}},
      // 54: an unknown name is stepped over; the +1 after it is read: mode 1
      {"AU A := P + FOO + 1.\n", 0, 0x301FDFFF, {line1("Illegal bus source")}},
      // 54 after "-": skip to the comma, then SHIFT is read: 20000000+10000000+180000+20000+1FFFF
      {"AU A := P - TCR1, SHIFT.\n", 0, 0x301BFFFF, {line1("Illegal bus source")}},
      // 54: a bare ! leaves the full stop in place (bit 12 cleared: mode 2)
      {"AU A := P + !.\n", 0, 0x301FEFFF, {line1("Illegal bus source")}},
      // 54 for a reserved word after ! too, which is stepped over
      {"AU A := P + !GOTO.\n", 0, 0x301FEFFF, {line1("Illegal bus source")}},
      // 61 for a reserved word after "-", skipped to the comma like TCR1
      {"AU A := P - GOTO, SHIFT.\n", 0, 0x301BFFFF, {line1("Too many subtractions")}},
      // 60: MAX with a B operand is stepped over: A + B, mode 3
      {"AU A := P + A + MAX.\n", 0, 0x301E7FFF, {line1("Illegal use of max")}},
      // 60: MAX twice; the first stays: A_SRC F, B_SRC 7, mode 0:
      // 20000000+1E000000+180000+60000+1C000+0+FFF
      {"AU A := MAX + MAX.\n", 0, 0x3E1FCFFF, {line1("Illegal use of max")}},
      // 61: minus one twice; mode 2
      {"AU A := P - 1 - 1.\n", 0, 0x301FEFFF, {line1("Too many subtractions")}},
      // 61: minus one with a B operand but no subtraction: B_SRC 3, mode 2:
      // 20000000+10000000+180000+60000+C000+2000+FFF
      {"AU A := P + DIOB - 1.\n", 0, 0x301EEFFF, {line1("Too many subtractions")}},
      // 61: subtraction with +1: mode 0, B_SRC 1
      {"AU A := P - A + 1.\n", 0, 0x301E4FFF, {line1("Too many subtractions")}},
      // 61: minus one with +1: bit 13 by the 1, bit 12 by the minus one: mode 0
      {"AU A := P + 1 - 1.\n", 0, 0x301FCFFF, {line1("Too many subtractions")}},
      // 61: "-" with a number other than 1 is stepped over
      {"AU A := P - 2.\n", 0, 0x301FFFFF, {line1("Too many subtractions")}},
      // 61: "-" before the full stop stays on it
      {"AU A := P - .\n", 0, 0x301FFFFF, {line1("Too many subtractions")}},
      // 61: a token that is no term is stepped over; then 2 is data:
      // E0000000+10000000+180000+60000+(2<<9 = 400)+1FF
      {"AU A := P * 2.\n", 0, 0xF01E05FF, {line1("Too many subtractions")}},
      // 61: SHIFT is no term and is stepped over; the READ_MER after it still
      // moves P, the A operand, to the B bus: as AU A := P, READ_MER.
      {"AU A := P SHIFT, READ_MER.\n", 0, 0x281E3FFF, {line1("Too many subtractions")}},
      // 94 and then 54: bit 12 was cleared by the !, no B operand: mode 2
      {"AU A := P + !5.\n", 0, 0x301FEFFF, {line1("Zero expected"), line1("Illegal bus source")}},
      // 59: the second data is stepped over
      {"AU A := P + 5 + 6.\n", 0, 0xF01E0BFF, {line1("Error in immediate data")}},
      // 59: IMMED_0 after #1; A_SRC F: E0000000+1E000000+180000+60000+200+1FF
      {"AU A := #1 + IMMED_0.\n", 0, 0xFE1E03FF, {line1("Error in immediate data")}},
      // 57: IMM keeps FF; the word is format 4
      {"AU A := P + 300.\n", 0, 0xF01FFFFF, {line1("Data not in range 0..255")}},
      // 57: the number as written, 65535, not as the value -1
      {"AU A := P + #65535.\n", 0, 0xF01FFFFF, {line1("Data not in range 0..255")}},
      // 57: 40000 arrives as a negative 16-bit value and is still 40000
      {"AU A := P + 40000.\n", 0, 0xF01FFFFF, {line1("Data not in range 0..255")}},
      // 51: TCR1 is no B source; A_SRC C AND 4 = 4: 20000000+8000000+180000+60000+1C000+3000+FFF
      {"AU A := TCR1, READ_MER.\n", 0, 0x281FFFFF, {line1("A bus src & RMER is Illegal")}},
      // 51: READ_MER in a later subinstruction cannot move P; 8 AND 4 = 0
      {"AU A := P; READ_MER.\n", 0, 0x201FFFFF, {line1("A bus src & RMER is Illegal")}},
      // 51: the B bus is taken by A; A_SRC 0: 20000000+0+180000+60000+4000+3000+FFF
      {"AU A := P + A, READ_MER.\n", 0, 0x201E7FFF, {line1("A bus src & RMER is Illegal")}},
      // 51: immediate data lies where the B bus would be, so P stays and its
      // data is kept whole: A_SRC 0, IMM C8: E0000000+0+180000+60000+19000+1FF
      {"AU A := P + 200, READ_MER.\n", 0, 0xE01F91FF, {line1("A bus src & RMER is Illegal")}},
      // 20: SR 1 with SHIFT: 20000000+10000000+200000+180000+20000+1C000+3000+FFF
      {"AU SR := P, SHIFT.\n", 0, 0x303BFFFF, {line1("Illegal use of Shiftr & write SR")}},
      // 23: data and a B operand fit no format (61 too); the top bits stay
      // ones and the data overwrites B_SRC: as F01E0BFF
      {"AU A := P + A + 5.\n",
       0,
       0xF01E0BFF,
       {line1("Too many subtractions"), line1("Illegal instruction combination")}},
  });
}

// Errors that need another subinstruction in the statement or before it.
TEST(AuSubinstructions, ErrorsWithOtherSubinstructions) {
  expectErrors({
      // 50: the MER was written by the statement before; READ_MER alone:
      // A_SRC 4 in format 1
      {"CHAN WRITE_MER.\nREAD_MER.\n", 1, 0x29FFFFFF, {line2("Write & RMER is Illegal")}},
      // 22: CHAN_REG 9 with END: 20000000+10000000+1200000+180000+60000+1C000+3000+FFE
      {"AU CHAN_REG := P; END.\n", 0, 0x313FFFFE, {line1("Illegal Channel change")}},
      // 21: WRITE_MER right after a CHAN_DEC destination; format 2, WRITE_MER 0
      {"CHAN_DEC := DEC.\nCHAN WRITE_MER.\n",
       1,
       0x5FFFFFFF,
       {line2("Illegal use of write MER & Channel #")}},
      // 23: data with RAM fits no format. RAM P <- PRM3 sets RAM_REG 0 and
      // RAM_ADDR 3; the data 5 then overwrites bits 16-9: bits 31-29 stay 111,
      // A_SRC 8, IMM 5 (A00), RAM_ADDR bits 8-2 = 0000011 (C), SEQ 3:
      // E0000000+10000000+180000+60000+A00+C+3
      {"RAM P <- PRM3; AU A := P + 5.\n",
       0,
       0xF01E0A0F,
       {line1("Illegal instruction combination")}},
  });
}

} // namespace
} // namespace zelkor
