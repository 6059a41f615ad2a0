#include "driver/context.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelkor {
namespace {

using namespace std::string_literals;

// A run context with a captured console and nothing open.
struct BareRun {
  Context ctx;
  std::string console;

  BareRun() {
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.flushConsole = [] {};
  }
  BareRun(const BareRun &) = delete;
  BareRun &operator=(const BareRun &) = delete;

  const SymbolRecord *slot(int number) const {
    return ctx.symbols.slots[static_cast<std::size_t>(number)];
  }
  void place(int number, std::string key) {
    SymbolRecord *record = ctx.symbols.store.make();
    record->key = std::move(key);
    record->kind = SymbolKind::MACRO;
    ctx.symbols.setSlot(number, record);
  }
};

// Start slots of the two-character bank-0 names used below. After the bank
// character 0 the hash is (0 - 29) mod 65536 = 65507; after a first letter X
// it is (43 * 65507 + X - 29) mod 65536 = 64260 + X; after a second
// character Y it is (43 * (64260 + X) + Y - 29) mod 65536 = 10639 + 43X + Y.
TEST(SymbolTable, HashGivesTheStartSlots) {
  struct Case {
    std::string key;
    int slot;
  };
  const Case cases[] = {
      {"A", 37},                       // 65 - 29 = 36; 36 mod 541 + 1
      {"\0LOOP"s, 16},                 // the documented examples
      {"\1LOOP"s, 125}, {"\0Z"s, 513}, // 64260 + 90 = 64350; 64350 - 118 * 541 = 512
      {"\0A_"s, 5},                    // 10639 + 2795 + 95 = 13529; 13529 - 25 * 541 = 4
      {"\0B4"s, 5},                    // 10639 + 2838 + 52 = 13529, the same hash
      {"\0NM"s, 5},                    // 10639 + 3354 + 77 = 14070; 14070 - 26 * 541 = 4
      {"\0NT"s, 12},                   // 10639 + 3354 + 84 = 14077; 14077 - 26 * 541 = 11
      {"\0NU"s, 13},                   // 10639 + 3354 + 85 = 14078
      {"\0MX"s, 514},                  // 10639 + 3311 + 88 = 14038; 14038 - 25 * 541 = 513
      {"\0H7"s, 266},                  // 10639 + 3096 + 55 = 13790; 13790 - 25 * 541 = 265
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key.substr(1));
    EXPECT_EQ(startSlot(c.key), c.slot);
  }
  EXPECT_EQ(hashKey("A"), 36);
  // Bytes count as unsigned: 255 - 29 = 226.
  EXPECT_EQ(hashKey("\xFF"), 226);
  // Even lengths and the cut to 16 bits:
  EXPECT_EQ(hashKey("AB"), 1585);       // 43 * 36 + 66 - 29
  EXPECT_EQ(hashKey("\xFF\xFF"), 9944); // 43 * 226 + 255 - 29
  EXPECT_EQ(hashKey("ABCD"), 48754);    // "ABC": 43 * 1585 + 38 = 68193 - 65536 = 2657;
                                        // 43 * 2657 + 68 - 29 = 114290 - 65536
}

// The hash taken several bytes a step equals the step of one byte at a time,
// for every key length and for bytes above 127.
TEST(SymbolTable, HashEqualsTheByteByByteDefinition) {
  std::string key;
  for (std::size_t length = 0; length <= SYMBOL_KEY_LIMIT; ++length) {
    SCOPED_TRACE(length);
    std::uint16_t expected = 0;
    for (const char c : key)
      expected = static_cast<std::uint16_t>(43 * expected + static_cast<unsigned char>(c) - 29);
    EXPECT_EQ(hashKey(key), expected);
    key += static_cast<char>(length % 2 == 0 ? 'A' + length : 0xF0 - length);
  }
}

TEST(SymbolTable, ProbeFollowsTheDocumentedSequence) {
  BareRun run;
  const int sequence[] = {37, 76, 156, 318, 103, 216, 444};
  for (const int expected : sequence) {
    const SlotResult result = findSlot(run.ctx, "A", nullptr);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.slot, expected);
    run.place(expected, "OTHER" + std::to_string(expected));
  }
  // An offered record goes into the first empty slot of the path; offering
  // the key again finds it there and leaves the new record with the caller.
  SymbolRecord *record = run.ctx.symbols.store.make();
  record->key = "A";
  // Next with d = 13: (2 * 444 + 13) mod 541 + 1 = 901 - 541 + 1 = 361.
  EXPECT_EQ(findSlot(run.ctx, "A", record).slot, 361);
  EXPECT_EQ(run.slot(361), record);
  SymbolRecord *second = run.ctx.symbols.store.make();
  second->key = "A";
  const SlotResult again = findSlot(run.ctx, "A", second);
  EXPECT_TRUE(again.found);
  EXPECT_EQ(again.slot, 361);
  EXPECT_EQ(run.slot(361), record);
}

// The slots the probe sequence of a key examines before it gives up.
std::set<int> probePath(std::string_view key) {
  std::set<int> path;
  int s = startSlot(key);
  for (int d = 1; d <= 1081; d += 2) {
    path.insert(s);
    s = (2 * s + d) % 541 + 1;
  }
  return path;
}

TEST(SymbolTable, FullProbePathEndsTheRunWithCodeFour) {
  struct Case {
    const char *what;
    std::string key;
    void (*act)(Context &);
  };
  const Case cases[] = {
      {"macro entered", "A", [](Context &ctx) { defineMacro(ctx, "A", "BODY"); }},
      {"macro sought", "A", [](Context &ctx) { findMacro(ctx, "A"); }},
      {"label entered", "\0LOOP"s, [](Context &ctx) { defineLabel(ctx, "LOOP", 3, 0); }},
      {"variable sought", "\0LOOP"s,
       [](Context &ctx) {
         std::uint16_t address = 0;
         std::uint8_t bank = 0;
         findVariable(ctx, "LOOP", address, bank);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BareRun run;
    const std::set<int> path = probePath(c.key);
    for (const int slot : path) run.place(slot, "#" + std::to_string(slot));
    int exitCode = -1;
    try {
      c.act(run.ctx);
    } catch (const RunEnded &end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 4);
    // The key is printed as it was sought, bank character included.
    EXPECT_EQ(run.console,
              "FATAL ERROR ("s + c.key + "). Symbol table is full\nNOTIFY XRQ SUPPORT\n");
    EXPECT_TRUE(run.ctx.diagnostics.runErrors.none());
    // Nothing was entered: only the path is occupied, other slots stay empty.
    int occupied = 0;
    for (const auto &slot : run.ctx.symbols.slots) occupied += slot ? 1 : 0;
    EXPECT_EQ(occupied, static_cast<int>(path.size()));
  }
  // From slot 37 the 541 probes reach 348 different slots.
  EXPECT_EQ(probePath("A").size(), 348u);
}

TEST(SymbolTable, EnteringNamesUntilRefusedEndsTheRun) {
  BareRun run;
  std::string refused;
  int entered = 0;
  int exitCode = -1;
  try {
    for (int i = 0; i < 600; ++i) {
      refused = "M" + std::to_string(i);
      if (defineMacro(run.ctx, refused, "")) ++entered;
    }
  } catch (const RunEnded &end) {
    exitCode = end.exitCode;
  }
  EXPECT_EQ(exitCode, 4);
  EXPECT_LE(entered, 541);
  EXPECT_EQ(run.console,
            "FATAL ERROR (" + refused + "). Symbol table is full\nNOTIFY XRQ SUPPORT\n");
}

TEST(SymbolTable, LabelsAreKeyedByBankAndTwentyCharacters) {
  BareRun run;
  Context &ctx = run.ctx;
  const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_TRUE(defineLabel(ctx, name25, 17, 0));
  // Differs only after the 20th character: the same key.
  EXPECT_FALSE(defineLabel(ctx, "ABCDEFGHIJKLMNOPQRST_OTHER", 18, 0));
  EXPECT_EQ(labelKey(0, name25), "\0ABCDEFGHIJKLMNOPQRST"s);
  std::uint8_t bank = 0;
  std::uint16_t address = 0;
  EXPECT_TRUE(findLabel(ctx, "ABCDEFGHIJKLMNOPQRST", bank, address));
  EXPECT_EQ(address, 17); // the first definition stays

  EXPECT_TRUE(defineLabel(ctx, "L", 5, 0));
  EXPECT_FALSE(defineLabel(ctx, "L", 9, 0));
  EXPECT_FALSE(defineVariable(ctx, "L", 9, 0)); // the key exists, whatever its kind
  EXPECT_TRUE(defineLabel(ctx, "L", 9, 1));     // another bank, another key
  bank = 0;
  EXPECT_TRUE(findLabel(ctx, "L", bank, address));
  EXPECT_EQ(address, 5);
  bank = 1;
  EXPECT_TRUE(findLabel(ctx, "L", bank, address));
  EXPECT_EQ(address, 9);
  // A label is entered where a look-up of its whole key finds it, with that
  // key's start slot: the key made, cut and hashed as any other key.
  for (const auto &[labelBank, name] :
       {std::pair<std::uint8_t, std::string>{0, name25}, {0, "L"}, {1, "L"}}) {
    SCOPED_TRACE(name);
    const std::string key = labelKey(labelBank, name);
    const SlotResult at = findSlot(ctx, key, nullptr);
    ASSERT_TRUE(at.found);
    const SymbolRecord &record = *ctx.symbols.slots[static_cast<std::size_t>(at.slot)];
    EXPECT_EQ(record.key, key);
    EXPECT_EQ(record.startSlot, startSlot(key));
  }
}

TEST(SymbolTable, FindLabelBankRules) {
  BareRun run;
  Context &ctx = run.ctx;
  ctx.store.geometry.lastBank = 3;
  defineLabel(ctx, "TWICE", 10, 0);
  defineLabel(ctx, "TWICE", 5, 2);
  defineLabel(ctx, "ONCE", 7, 1);
  assignVariable(ctx, "VAR", 3, 0);
  assignVariable(ctx, "MIXED", 4, 0);
  defineLabel(ctx, "MIXED", 6, 3);

  constexpr std::uint16_t UNCHANGED = 999;
  struct Case {
    const char *name;
    std::uint8_t bankIn;
    bool found;
    std::uint8_t bankOut;
    std::uint16_t address;
  };
  const Case cases[] = {
      {"TWICE", ALL_BANKS, true, ALL_BANKS, 5}, // two banks: the last label found
      {"TWICE", 0, true, 0, 10},
      {"TWICE", 2, true, 2, 5},
      {"TWICE", 1, false, 1, UNCHANGED},
      {"ONCE", ALL_BANKS, true, 1, 7},
      {"VAR", 0, false, 0, UNCHANGED},                 // only a variable
      {"VAR", ALL_BANKS, false, ALL_BANKS, UNCHANGED}, // present once: bank left as given
      {"MIXED", ALL_BANKS, true, ALL_BANKS, 6},        // presence counts whatever the kind
      {"NONE", ALL_BANKS, false, ALL_BANKS, UNCHANGED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in bank " + std::to_string(c.bankIn));
    std::uint8_t bank = c.bankIn;
    std::uint16_t address = UNCHANGED;
    EXPECT_EQ(findLabel(ctx, c.name, bank, address), c.found);
    EXPECT_EQ(bank, c.bankOut);
    EXPECT_EQ(address, c.address);
  }

  // Only the banks of the store are searched.
  ctx.store.geometry.lastBank = 1;
  std::uint8_t bank = ALL_BANKS;
  std::uint16_t address = 0;
  EXPECT_TRUE(findLabel(ctx, "TWICE", bank, address));
  EXPECT_EQ(bank, 0);
  EXPECT_EQ(address, 10);
}

TEST(SymbolTable, VariablesAreAssignedAndFoundInTheirBank) {
  BareRun run;
  Context &ctx = run.ctx;
  defineLabel(ctx, "LAB", 40, 1);
  assignVariable(ctx, "LAB", 41, 1);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(112));
  std::uint8_t bank = 1;
  std::uint16_t address = 0;
  EXPECT_TRUE(findLabel(ctx, "LAB", bank, address));
  EXPECT_EQ(address, 40);

  assignVariable(ctx, "V", 20, 1);
  assignVariable(ctx, "V", 21, 1); // a second assignment replaces the location
  assignVariable(ctx, "W", 30, ALL_BANKS);
  struct Case {
    const char *name;
    std::uint8_t currentBank;
    bool found;
    std::uint16_t address;
    std::uint8_t bank;
  };
  const Case cases[] = {
      {"V", 1, true, 21, 1},
      {"V", 2, false, 0, 0},
      {"W", ALL_BANKS, true, 30, ALL_BANKS}, // location 7 * 512 + 30
      {"W", 0, false, 0, 0},
      {"LAB", 1, false, 0, 0}, // a label is no variable
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " while in bank " + std::to_string(c.currentBank));
    ctx.store.location.currentBank = c.currentBank;
    std::uint16_t a = 0;
    std::uint8_t b = 0;
    EXPECT_EQ(findVariable(ctx, c.name, a, b), c.found);
    EXPECT_EQ(a, c.address);
    EXPECT_EQ(b, c.bank);
  }
  EXPECT_EQ(ctx.symbols.slots[static_cast<std::size_t>(findSlot(ctx, "\7W"s, nullptr).slot)]->value,
            7 * 512 + 30);
}

TEST(SymbolTable, MacrosAreKeyedByTwentyCharacters) {
  BareRun run;
  Context &ctx = run.ctx;
  const std::string body80(80, 'B');
  EXPECT_TRUE(defineMacro(ctx, "MACRONAME_OF_24_CHARSXYZ", body80));
  const SymbolRecord *macro = findMacro(ctx, "MACRONAME_OF_24_CHARQQQQ");
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro->body(), std::string(72, 'B'));
  EXPECT_FALSE(defineMacro(ctx, "MACRONAME_OF_24_CHAR", "OTHER"));
  EXPECT_TRUE(defineMacro(ctx, "MACRONAME_OF_24_CHA", "OTHER")); // 19 characters: another key
  EXPECT_TRUE(defineMacro(ctx, "X", "FIRST"));
  EXPECT_FALSE(defineMacro(ctx, "X", "SECOND"));
  ASSERT_NE(findMacro(ctx, "X"), nullptr);
  EXPECT_EQ(findMacro(ctx, "X")->body(), "FIRST");
  EXPECT_EQ(findMacro(ctx, "UNKNOWN"), nullptr);
  // A label key never names a macro.
  defineLabel(ctx, "LAB", 1, 0);
  EXPECT_EQ(findMacro(ctx, "\0LAB"s), nullptr);
}

// The memo reads a called name where it lies, MACRO_MEMO_READ bytes whatever
// its length: the bytes after the name never decide, the length and every
// byte of the first twenty do.
TEST(SymbolTable, MemoAnswersOnlyForTheKeyItHolds) {
  BareRun run;
  Context &ctx = run.ctx;
  ASSERT_TRUE(defineMacro(ctx, "AB", "(* A *)"));
  ASSERT_TRUE(defineMacro(ctx, "ABC", "X"));
  ASSERT_TRUE(defineMacro(ctx, "TWENTY_ONE_CHARACTERS", "(* T *)"));
  // Nothing is memoized before findMacro has found it, and an empty entry
  // answers no name, not even an empty one.
  const std::string line = "AB" + std::string(MACRO_MEMO_READ, '#');
  EXPECT_EQ(memoizedMacroInPlace(ctx.symbols, {line.data(), 2}), nullptr);
  EXPECT_FALSE(callReadsAsComment(ctx.symbols, {line.data(), 2}));
  EXPECT_FALSE(callReadsAsComment(ctx.symbols, {line.data(), 0}));
  ASSERT_NE(findMacro(ctx, "AB"), nullptr);
  ASSERT_NE(findMacro(ctx, "TWENTY_ONE_CHARACTERS"), nullptr);
  struct Case {
    std::string storage; // the name, then the bytes after it in its line
    std::size_t length;
    const char *expected; // the key of the macro found, or nullptr
  };
  const std::vector<Case> cases = {
      {"AB" + std::string(30, ' '), 2, "AB"},
      {"ABC" + std::string(30, ' '), 2, "AB"},
      {"ABC" + std::string(30, ' '), 3, nullptr}, // known, not yet memoized
      {"A" + std::string(30, ' '), 1, nullptr},
      {"AB\0"s + std::string(30, ' '), 3, nullptr},
      {"XB" + std::string(30, ' '), 2, nullptr},
      {"TWENTY_ONE_CHARACTERS" + std::string(30, '@'), 21, "TWENTY_ONE_CHARACTER"},
      {"TWENTY_ONE_CHARACTERZZZZ" + std::string(30, ' '), 24, "TWENTY_ONE_CHARACTER"},
      {"TWENTY_ONE_CHARACTER" + std::string(30, ' '), 20, "TWENTY_ONE_CHARACTER"},
      {"TWENTY_ONE_CHARACTEX" + std::string(30, ' '), 20, nullptr},
      {"TWENTY_ONE_CHARACTE" + std::string(30, 'R'), 19, nullptr},
  };
  for (const Case &c : cases) {
    const std::string_view name(c.storage.data(), c.length);
    const SymbolRecord *found = memoizedMacroInPlace(ctx.symbols, name);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.storage.substr(0, c.length);
    } else {
      ASSERT_NE(found, nullptr) << c.storage.substr(0, c.length);
      EXPECT_EQ(found->key, c.expected);
    }
  }
  // Only a body of comments reads as one comment.
  EXPECT_TRUE(callReadsAsComment(ctx.symbols, {line.data(), 2}));
  ASSERT_NE(findMacro(ctx, "ABC"), nullptr);
  const std::string abc = "ABC" + std::string(MACRO_MEMO_READ, ' ');
  EXPECT_FALSE(callReadsAsComment(ctx.symbols, {abc.data(), 3}));
  // Taking records out of the table empties the memo.
  clearSymbolTable(ctx);
  EXPECT_EQ(memoizedMacroInPlace(ctx.symbols, {line.data(), 2}), nullptr);
  EXPECT_FALSE(callReadsAsComment(ctx.symbols, {line.data(), 2}));
  EXPECT_FALSE(callReadsAsComment(ctx.symbols, {line.data(), 0}));
}

// Bank-0 names A_, B4 and NM all start at slot 5, NT starts at slot 12; the
// probe path from 5 is 5, (2*5+1) mod 541 + 1 = 12, (2*12+3) mod 541 + 1 = 28,
// and from 12 it is 12, (2*12+1) mod 541 + 1 = 26.
// For the second-sweep case: the bank-0 name BT hashes to 10639 + 2838 + 84 =
// 13561, 13561 - 25 * 541 = 36, slot 37. A two-letter macro key XY hashes to
// 43 * (X - 29) + Y - 29 = 43X + Y - 1276: C6 gives 1659 = 3 * 541 + 36 and OO
// 2200 = 4 * 541 + 36, both slot 37 like A; IM gives 1940 = 3 * 541 + 317,
// slot 318. The path from 37 is 37, 76, 156, 318; from 318 it goes on to
// (2*318+1) mod 541 + 1 = 97.
TEST(SymbolTable, DropVariablesMovesOnlyRecordsCutOff) {
  enum Kind { VARIABLE, LABEL, MACRO };
  struct Entry {
    const char *name;
    Kind kind;
  };
  struct Case {
    const char *what;
    std::vector<Entry> entries; // in order of definition
    std::map<int, std::string> keysAfter;
  };
  const Case cases[] = {
      // A_ 5, B4 12, NM 28: both labels are cut off and re-entered in old slot order.
      {"variable at the start",
       {{"A_", VARIABLE}, {"B4", LABEL}, {"NM", LABEL}},
       {{5, "\0B4"s}, {12, "\0NM"s}}},
      // B4 5, A_ 12, NM 28: B4 is still found and stays; NM moves into the hole.
      {"variable in the middle",
       {{"B4", LABEL}, {"A_", VARIABLE}, {"NM", LABEL}},
       {{5, "\0B4"s}, {12, "\0NM"s}}},
      // A_ 5, B4 12, NT 26: NT is cut off once B4 is taken out.
      {"cut off in turn",
       {{"A_", VARIABLE}, {"B4", LABEL}, {"NT", LABEL}},
       {{5, "\0B4"s}, {12, "\0NT"s}}},
      // BT 37, A 76, C6 156, OO 318, IM 97. IM is still found while OO is in
      // slot 318; once OO is out, IM is cut off too, though it lies lower.
      // Re-entered in old slot order: A 37, IM 318, C6 76, OO 156.
      {"cut off in a later sweep",
       {{"BT", VARIABLE}, {"A", MACRO}, {"C6", MACRO}, {"OO", MACRO}, {"IM", MACRO}},
       {{37, "A"}, {76, "C6"}, {156, "OO"}, {318, "IM"}}},
      // Without variables nothing moves: B4 5, NM 12, NT 26.
      {"no variables",
       {{"B4", LABEL}, {"NM", LABEL}, {"NT", LABEL}},
       {{5, "\0B4"s}, {12, "\0NM"s}, {26, "\0NT"s}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BareRun run;
    Context &ctx = run.ctx;
    for (const Entry &e : c.entries) {
      if (e.kind == VARIABLE) assignVariable(ctx, e.name, 1, 0);
      if (e.kind == LABEL) defineLabel(ctx, e.name, 2, 0);
      if (e.kind == MACRO) defineMacro(ctx, e.name, "M");
    }
    dropVariables(ctx);
    // The walk in slot order sees the slots that hold records, and no other.
    std::vector<int> walked;
    ctx.symbols.forEachRecord(
        [&walked](int slot, const SymbolRecord *) { walked.push_back(slot); });
    std::vector<int> held;
    for (const auto &kept : c.keysAfter) held.push_back(kept.first);
    EXPECT_EQ(walked, held);
    for (int slot = 1; slot <= SYMBOL_SLOTS; ++slot) {
      const auto want = c.keysAfter.find(slot);
      const SymbolRecord *record = run.slot(slot);
      if (want == c.keysAfter.end()) {
        EXPECT_EQ(record, nullptr) << "slot " << slot;
        continue;
      }
      ASSERT_NE(record, nullptr) << "slot " << slot;
      EXPECT_EQ(record->key, want->second) << "slot " << slot;
      // Every record left is found by its key, in its slot.
      const SlotResult lookup = findSlot(ctx, record->key, nullptr);
      EXPECT_TRUE(lookup.found) << "slot " << slot;
      EXPECT_EQ(lookup.slot, slot);
    }
  }
}

// A record taken out of the table comes back from the store for the next
// definition, with nothing of what it held before.
TEST(SymbolTable, StoreGivesBackTakenOutRecordsCleared) {
  BareRun run;
  Context &ctx = run.ctx;
  assignVariable(ctx, "V", 3, 0);
  const SymbolRecord *variable =
      ctx.symbols.slots[static_cast<std::size_t>(findSlot(ctx, labelKey(0, "V"), nullptr).slot)];
  dropVariables(ctx);
  defineMacro(ctx, "M", "BODY");
  const SymbolRecord *macro = findMacro(ctx, "M");
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro, variable);
  SymbolRecord *fresh = ctx.symbols.store.make();
  ctx.symbols.store.release(fresh);
  clearSymbolTable(ctx);
  int walked = 0;
  ctx.symbols.forEachRecord([&walked](int, const SymbolRecord *) { ++walked; });
  EXPECT_EQ(walked, 0);
  for (int i = 0; i < 3; ++i) {
    const SymbolRecord *record = ctx.symbols.store.make();
    EXPECT_EQ(record->key, "");
    EXPECT_EQ(record->kind, SymbolKind::LABEL);
    EXPECT_EQ(record->value, 0);
    EXPECT_EQ(record->body(), "");
    EXPECT_EQ(record->scanText(), "");
    EXPECT_FALSE(record->commentsOnly());
    EXPECT_EQ(record->startSlot, 0);
  }
}

TEST(SymbolTable, DropVariablesKeepsMacrosAndForgetsVariables) {
  BareRun run;
  Context &ctx = run.ctx;
  defineMacro(ctx, "A", "BODY");
  assignVariable(ctx, "V", 3, 0);
  dropVariables(ctx);
  ASSERT_NE(run.slot(37), nullptr);
  EXPECT_EQ(findMacro(ctx, "A")->body(), "BODY");
  std::uint16_t address = 0;
  std::uint8_t bank = 0;
  EXPECT_FALSE(findVariable(ctx, "V", address, bank));
  // Pass 2 assigns it afresh.
  assignVariable(ctx, "V", 4, 0);
  EXPECT_TRUE(findVariable(ctx, "V", address, bank));
  EXPECT_EQ(address, 4);
}

} // namespace
} // namespace zelkor
