#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

using namespace std::string_literals;

// A bare run context with a captured console; files live in the directory
// of a TestRun and are named by absolute paths.
struct FileRun {
  test::TestRun dir;
  Context ctx;
  std::string console;

  FileRun() {
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.flushConsole = [] {};
  }
  FileRun(const FileRun &) = delete;
  FileRun &operator=(const FileRun &) = delete;

  std::string sym() const { return dir.path("PROG.SYM"); }
  const SymbolRecord *slot(int number) const {
    return ctx.symbols.slots[static_cast<std::size_t>(number)];
  }
  int occupied() const {
    int n = 0;
    for (const auto &s : ctx.symbols.slots) n += s ? 1 : 0;
    return n;
  }
};

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Bank-0 names and their start slots (worked out in symbol_table_test.cpp):
// NU 13, LOOP 16, H7 266. Macro A starts at 37 (65 - 29 = 36) and E at 41
// (69 - 29 = 40). The variable V of all banks has the key 7 V: the hash is
// (7 - 29) mod 65536 = 65514, then (43 * 65514 + 86 - 29) mod 65536 = 64647,
// and 64647 - 119 * 541 = 268, so it starts at slot 269.
void fillExampleTable(Context &ctx) {
  defineLabel(ctx, "NU", 26, 0);          // slot 13, location 26
  defineMacro(ctx, "A", "B");             // slot 37
  defineMacro(ctx, "E", "");              // slot 41
  defineLabel(ctx, "H7", 300, 0);         // slot 266, location 300 = 0x12C
  assignVariable(ctx, "V", 1, ALL_BANKS); // slot 269, location 7 * 512 + 1 = 0xE01
}

// The example table as a file, record by record in slot order.
std::string exampleFile() {
  return "\x0D\x00\x01"s + "\0NU"s + blanks(18) + "\x1A\x00\r\n"s + // slot 13 (CR), 26 (Ctrl-Z)
         "\x25\x00\x00"s + "A" + blanks(19) + "B\r\n" +             // slot 37
         "\x29\x00\x00"s + "E" + blanks(19) + "\r\n" +              // slot 41, empty body
         "\x0A\x01\x01"s + "\0H7"s + blanks(18) + "\x2C\x01\r\n"s + // slot 266 (LF, 1)
         "\x0D\x01\x02"s + "\7V"s + blanks(19) + "\x01\x0E\r\n"s;   // slot 269, a variable
}

TEST(SymbolFile, WritesEveryRecordByteForByte) {
  FileRun run;
  fillExampleTable(run.ctx);
  writeSymbolFile(run.ctx, run.sym());
  EXPECT_EQ(run.dir.read("PROG.SYM"), exampleFile());
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.none());
  EXPECT_EQ(run.console, "");
}

TEST(SymbolFile, LoadPutsEveryRecordBackIntoItsSlot) {
  FileRun run;
  run.dir.write("PROG.SYM", exampleFile());
  loadSymbolFile(run.ctx, run.sym());
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.none());
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.occupied(), 5);
  struct Want {
    int slot;
    std::string key;
    SymbolKind kind;
    std::uint16_t value;
    std::string body;
  };
  const Want wants[] = {
      {13, "\0NU"s, SymbolKind::LABEL, 26, ""},
      {37, "A", SymbolKind::MACRO, 0, "B"},
      {41, "E", SymbolKind::MACRO, 0, ""},
      {266, "\0H7"s, SymbolKind::LABEL, 300, ""},
      {269, "\7V"s, SymbolKind::ADDRESS_VARIABLE, 7 * 512 + 1, ""},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(w.slot);
    const SymbolRecord *record = run.slot(w.slot);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->key, w.key);
    EXPECT_EQ(record->kind, w.kind);
    EXPECT_EQ(record->body(), w.body);
    EXPECT_EQ(record->value, w.value);
  }
  // The loaded table answers lookups.
  std::uint8_t bank = 0;
  std::uint16_t address = 0;
  EXPECT_TRUE(findLabel(run.ctx, "NU", bank, address));
  EXPECT_EQ(address, 26);
  ASSERT_NE(findMacro(run.ctx, "E"), nullptr);
  EXPECT_EQ(findMacro(run.ctx, "E")->body(), "");
}

// A file may put a record where no lookup of its key ends (NU starts at slot
// 13, here it stands in 14 with 13 empty). Pass 2 moves it even when the
// program has no variables.
TEST(SymbolFile, LoadedRecordOffItsPathMovesWhenVariablesAreDropped) {
  FileRun run;
  run.dir.write("PROG.SYM", "\x0E\x00\x01"s + "\0NU"s + blanks(18) + "\x1A\x00\r\n"s);
  loadSymbolFile(run.ctx, run.sym());
  ASSERT_NE(run.slot(14), nullptr);
  dropVariables(run.ctx);
  EXPECT_EQ(run.slot(14), nullptr);
  ASSERT_NE(run.slot(13), nullptr);
  EXPECT_EQ(run.slot(13)->key, "\0NU"s);
}

TEST(SymbolFile, RoundTripRebuildsTheSameTable) {
  FileRun run;
  Context &ctx = run.ctx;
  ctx.store.geometry.lastBank = 3;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "LABEL_" + std::to_string(i);
    defineLabel(ctx, name, static_cast<std::uint16_t>(i * 4 % 512),
                static_cast<std::uint8_t>(i % 4));
  }
  defineMacro(ctx, "CR_INSIDE", "X\rY");
  defineMacro(ctx, "CR_AT_END", "Z\r");
  defineMacro(ctx, "LONGEST", std::string(72, '\x1A'));
  defineMacro(ctx, "RAW", "\0\x01\xFF"s);
  assignVariable(ctx, "VAR", 511, ALL_BANKS);
  writeSymbolFile(ctx, run.sym());

  FileRun loaded;
  loaded.dir.write("PROG.SYM", run.dir.read("PROG.SYM"));
  loadSymbolFile(loaded.ctx, loaded.sym());
  EXPECT_EQ(loaded.console, "");
  EXPECT_TRUE(loaded.ctx.diagnostics.runErrors.none());
  for (int slot = 1; slot <= SYMBOL_SLOTS; ++slot) {
    SCOPED_TRACE(slot);
    const SymbolRecord *a = run.slot(slot);
    const SymbolRecord *b = loaded.slot(slot);
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) continue;
    EXPECT_EQ(a->key, b->key);
    EXPECT_EQ(a->kind, b->kind);
    EXPECT_EQ(a->value, b->value);
    EXPECT_EQ(a->body(), b->body());
  }
  EXPECT_EQ(loaded.occupied(), 125);
}

TEST(SymbolFile, DamagedRecordsAreRefusedKeepingEarlierOnes) {
  // Every case starts with the sound macro record A = B (26 bytes, slot 37).
  const std::string sound = "\x25\x00\x00"s + "A" + blanks(19) + "B\r\n";
  const std::string labelRest = "\0L"s + blanks(19) + "\x05\x00\r\n"s; // after slot and kind
  struct Case {
    const char *what;
    std::string bad;
    std::string problem;
    bool endsFile = false; // a record cut short must be the last bytes of the file
  };
  const Case cases[] = {
      {"slot 0", "\x00\x00\x01"s + labelRest, "slot 0 out of range"},
      {"slot 600", "\x58\x02\x01"s + labelRest, "slot 600 out of range"},
      {"slot 65535", "\xFF\xFF\x01"s + labelRest, "slot 65535 out of range"},
      {"kind 3", "\x10\x00\x03"s + labelRest, "kind 3 unknown"},
      {"slot repeated", "\x25\x00\x01"s + labelRest, "slot 37 given twice"},
      {"cut in the slot", "\x10"s, "the file ends inside the record", true},
      {"cut in the key", "\x10\x00\x01\0LO"s, "the file ends inside the record", true},
      {"cut before CR LF", "\x10\x00\x01"s + labelRest.substr(0, 24),
       "the file ends inside the record", true},
      {"no CR LF", "\x10\x00\x01"s + labelRest.substr(0, 23) + "XY",
       "CR LF missing at the end of the record"},
      {"LF only", "\x10\x00\x01"s + labelRest.substr(0, 23) + "\n\r",
       "CR LF missing at the end of the record"},
      // bank 5 (location 5 * 512 = 0x0A00) exists on no store
      {"bank 5", "\x10\x00\x01"s + "\0L"s + blanks(19) + "\x00\x0A\r\n"s,
       "location does not fit the bank of its key"},
      // a label key of bank 0 with a location in bank 1
      {"bank mismatch", "\x10\x00\x01"s + "\0L"s + blanks(19) + "\x00\x02\r\n"s,
       "location does not fit the bank of its key"},
      // a label of all banks: only variables have them
      {"label of all banks", "\x10\x00\x01"s + "\7L"s + blanks(19) + "\x00\x0E\r\n"s,
       "location does not fit the bank of its key"},
      {"blank macro name", "\x10\x00\x00"s + blanks(20) + "X\r\n", "macro name missing"},
      {"body of 73", "\x10\x00\x00"s + "M" + blanks(19) + std::string(73, 'X') + "\r\n",
       "CR LF missing after at most 72 body bytes"},
      {"body never ends", "\x10\x00\x00"s + "M" + blanks(19) + std::string(200, 'X'),
       "CR LF missing after at most 72 body bytes"},
      {"cut in the body", "\x10\x00\x00"s + "M" + blanks(19) + "XYZ\r",
       "the file ends inside the record", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FileRun run;
    // A sound record after the damaged one is not loaded either.
    run.dir.write("PROG.SYM", sound + c.bad + (c.endsFile ? "" : sound));
    loadSymbolFile(run.ctx, run.sym());
    EXPECT_EQ(run.console, "ERROR in " + run.sym() +
                               ", Damaged Symbol table file, record at byte 26: " + c.problem +
                               "\n");
    EXPECT_TRUE(run.ctx.diagnostics.runErrors.test(236));
    EXPECT_EQ(run.occupied(), 1);
    ASSERT_NE(findMacro(run.ctx, "A"), nullptr);
    EXPECT_EQ(findMacro(run.ctx, "A")->body(), "B");
  }
}

TEST(SymbolFile, BodyOfSeventyTwoEndingInCrIsSound) {
  // The first CR LF ends the body, so a body may itself end in CR.
  FileRun run;
  const std::string body = std::string(71, 'X') + "\r";
  run.dir.write("PROG.SYM", "\x10\x00\x00"s + "M" + blanks(19) + body + "\r\n");
  loadSymbolFile(run.ctx, run.sym());
  EXPECT_EQ(run.console, "");
  ASSERT_NE(run.slot(16), nullptr);
  EXPECT_EQ(run.slot(16)->body(), body);
}

TEST(SymbolFile, EmptyFileLoadsAnEmptyTable) {
  FileRun run;
  run.dir.write("PROG.SYM", "");
  loadSymbolFile(run.ctx, run.sym());
  EXPECT_EQ(run.occupied(), 0);
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.none());
  EXPECT_EQ(run.console, "");
}

TEST(SymbolFile, MissingFileIsErrorTwoAndAnEmptyTable) {
  FileRun run;
  loadSymbolFile(run.ctx, run.sym());
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.test(2));
  EXPECT_EQ(run.occupied(), 0);
  EXPECT_EQ(test::linesOf(run.console).size(), 1u);
  EXPECT_EQ(run.console.rfind("ERROR in " + run.sym() + ", ", 0), 0u);
}

TEST(SymbolFile, FileIsFoundIgnoringLetterCase) {
  FileRun run;
  run.dir.write("prog.sym", "\x25\x00\x00"s + "A" + blanks(19) + "B\r\n");
  loadSymbolFile(run.ctx, run.sym());
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.none());
  ASSERT_NE(findMacro(run.ctx, "A"), nullptr);
}

TEST(SymbolFile, FileThatCannotBeCreatedIsErrorTwoHundredEight) {
  FileRun run;
  run.dir.write("PROG.S19", "S9030000FC\r\n");
  run.ctx.names.objectFileName = run.dir.path("PROG.S19");
  defineMacro(run.ctx, "A", "B");
  const std::string name = run.dir.path("MISSING/PROG.SYM");
  writeSymbolFile(run.ctx, name);
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.test(208));
  EXPECT_EQ(test::linesOf(run.console).size(), 1u);
  EXPECT_NE(run.console.find("ERROR in " + name + ", "), std::string::npos);
  // The run has failed: no object file is left behind.
  EXPECT_FALSE(run.dir.exists("PROG.S19"));
}

TEST(SymbolFile, FailedWriteLeavesNoFile) {
  FileRun run;
  run.dir.write("PROG.S19", "S9030000FC\r\n");
  run.ctx.names.objectFileName = run.dir.path("PROG.S19");
  run.ctx.platform.files.write = [](int, const char *, std::size_t) { return false; };
  fillExampleTable(run.ctx);
  writeSymbolFile(run.ctx, run.sym());
  EXPECT_TRUE(run.ctx.diagnostics.runErrors.test(WRITE_FAILED_ERROR));
  EXPECT_TRUE(run.ctx.writeFailed);
  EXPECT_NE(run.console.find("ERROR in " + run.sym() + ", "), std::string::npos);
  EXPECT_FALSE(run.dir.exists("PROG.SYM"));
  EXPECT_FALSE(run.dir.exists("PROG.S19"));
}

} // namespace
} // namespace zelkor
