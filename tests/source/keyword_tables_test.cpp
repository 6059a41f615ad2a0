// The keyword tables: stored contents, name order after sorting, look-up.
#include "source/keyword_tables.h"
#include "source/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {
namespace {

struct Row {
  const char *name;
  std::uint32_t value;
  int tokenClass;
};

// Which operation puts a table in name order.
enum class SortedBy { Startup, Directives, Statements, Both, Stored };

struct TableCase {
  const char *table;
  KeywordTable KeywordTables::*member;
  std::uint16_t count;
  std::uint32_t fieldMask;
  std::uint16_t fieldShift;
  Row first; // first and last row in stored order
  Row last;
  SortedBy sortedBy;
};

// clang-format off
const TableCase TABLES[] = {
  {"Main",        &KeywordTables::main,        68, 0x00000000, 0,  {"INC", 0, 0},             {"NIL", 0xF, 82},           SortedBy::Startup},
  {"ASource",     &KeywordTables::aSource,     13, 0xFFFFFFF0, 25, {"P_LOW", 0, 80},          {"ZERO", 0xF, 80},          SortedBy::Statements},
  {"BSource",     &KeywordTables::bSource,     5,  0xFFFFFFF8, 14, {"P", 0, 81},              {"ZERO", 7, 81},            SortedBy::Statements},
  {"AuDest",      &KeywordTables::auDest,      14, 0xFFFFFFF0, 21, {"A", 0, 82},              {"NIL", 0xF, 82},           SortedBy::Statements},
  {"ShiftOp",     &KeywordTables::shiftOp,     4,  0xFFFFFFFC, 19, {":=<<", 0, 83},           {":=", 3, 83},              SortedBy::Statements},
  {"ReadMer",     &KeywordTables::readMer,     1,  0xFFFFFFF0, 25, {"READ_MER", 4, 89},       {"READ_MER", 4, 89},        SortedBy::Statements},
  {"ShiftCarry",  &KeywordTables::shiftCarry,  4,  0xFFF9FFFF, 0,  {"CCL", 0xFFFDFFFF, 79},   {"SHIFT", 0xFFFBFFFF, 79},  SortedBy::Statements},
  {"Cond",        &KeywordTables::cond,        17, 0xFFFFFFF0, 26, {"LESS_THAN", 0, 84},      {"FALSE", 0xF, 84},         SortedBy::Directives},
  {"Polarity",    &KeywordTables::polarity,    2,  0xFFFFFFFE, 8,  {"FALSE", 0, 85},          {"TRUE", 1, 85},            SortedBy::Statements},
  {"Flow",        &KeywordTables::flow,        3,  0xFFFFFFFC, 26, {"GOTO", 0, 51},           {"RETURN", 2, 51},          SortedBy::Statements},
  {"Flush",       &KeywordTables::flush,       2,  0xFFFFFFFE, 25, {"FLUSH", 0, 86},          {"NO_FLUSH", 1, 86},        SortedBy::Statements},
  {"Seq",         &KeywordTables::seq,         3,  0xFFFFFFFC, 0,  {"DEC_RETURN", 0, 48},     {"END", 2, 48},             SortedBy::Statements},
  {"FlagOp",      &KeywordTables::flagOp,      6,  0xFFFFFFF8, 0,  {"CLEAR_FLAG0", 0, 47},    {"SET_FLAG2", 4, 47},       SortedBy::Statements},
  {"Psc",         &KeywordTables::psc,         3,  0xFFFFFFFC, 6,  {"PAC", 0, 73},            {"LOW", 2, 73},             SortedBy::Statements},
  {"Pac",         &KeywordTables::pac,         8,  0xFFFFFFF8, 9,  {"NO_CHANGE", 0, 73},      {"ANY_TRANS", 3, 73},       SortedBy::Statements},
  {"Tbs",         &KeywordTables::tbs,         8,  0xFFFFFFF0, 12, {"IN_M1_C1", 0, 74},       {"OUT_M2_C2", 7, 74},       SortedBy::Statements},
  {"Config",      &KeywordTables::config,      2,  0xFFFFFFFE, 2,  {"BY_UCOD", 1, 72},        {"P", 0, 72},               SortedBy::Statements},
  {"NegTdlMrl",   &KeywordTables::negTdlMrl,   2,  0xFFFFFFFC, 0,  {"NEG_TDL", 1, 75},        {"NEG_MRL", 2, 75},         SortedBy::Statements},
  {"NegLsl",      &KeywordTables::negLsl,      1,  0xFFFFFFFE, 0,  {"NEG_LSL", 0, 76},        {"NEG_LSL", 0, 76},         SortedBy::Statements},
  {"WriteMer",    &KeywordTables::writeMer,    1,  0xFFFFFFFE, 29, {"WRITE_MER", 0, 77},      {"WRITE_MER", 0, 77},       SortedBy::Statements},
  {"Mtsr",        &KeywordTables::mtsr,        2,  0xFFFFFFFC, 0,  {"ENABLE_MTSR", 0, 71},    {"DISABLE_MTSR", 1, 71},    SortedBy::Statements},
  {"RamReg",      &KeywordTables::ramReg,      2,  0xFFFFFFFE, 11, {"P", 0, 87},              {"DIOB", 1, 87},            SortedBy::Statements},
  {"RamAddr",     &KeywordTables::ramAddr,     9,  0xFFFFFE00, 2,  {"PRM0", 0, 88},           {"BY_DIOB", 0x80, 88},      SortedBy::Statements},
  {"RamDir",      &KeywordTables::ramDir,      2,  0xFFFFFFFE, 28, {"<-", 0, 91},             {"->", 1, 91},              SortedBy::Statements},
  {"TypeClass",   &KeywordTables::typeClass,   2,  0xFFFFFFFF, 0,  {"XRQ1", 0x1FF, 57},       {"XRQ2", 0x1FF, 56},        SortedBy::Stored},
  {"EntryPrm",    &KeywordTables::entryPrm,    9,  0xFFFF1FFF, 0,  {"PRM0", 0, 92},           {"NONE", 0xE000, 92},       SortedBy::Directives},
  {"EntryRamReg", &KeywordTables::entryRamReg, 2,  0xFFFFF7FF, 0,  {"P", 0, 93},              {"DIOB", 0x800, 93},        SortedBy::Directives},
  {"EntryMatch",  &KeywordTables::entryMatch,  2,  0xFFFFEFFF, 0,  {"ENABLE_MATCH", 0x1000, 94}, {"DISABLE_MATCH", 0, 94}, SortedBy::Directives},
  {"EntryCond",   &KeywordTables::entryCond,   6,  0x00000000, 0,  {"HSR1", 1, 95},           {"FLAG0", 6, 95},           SortedBy::Both},
};
// clang-format on

std::string keyText(const KeywordKey &key) { return std::string(key.data(), key.size()); }

// The row's name without its padding blanks: the text a source would hold.
std::string nameOf(const KeywordEntry &row) {
  std::string name = keyText(row.name);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// std::string compares its characters as unsigned bytes, which is the order
// the tables must be in.
bool inNameOrder(const KeywordTable &table) {
  for (std::size_t i = 1; i < table.count; ++i)
    if (keyText(table.rows[i - 1].name) >= keyText(table.rows[i].name)) return false;
  return true;
}

std::vector<std::string> namesOf(const KeywordTable &table) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) names.push_back(nameOf(table.rows[i]));
  return names;
}

void expectRow(const KeywordEntry &row, const Row &want) {
  EXPECT_EQ(keyText(row.name), keyText(makeKey(want.name)));
  EXPECT_EQ(row.value, want.value) << want.name;
  EXPECT_EQ(row.tokenClass, want.tokenClass) << want.name;
}

bool sameRows(const KeywordTable &a, const KeywordTable &b) {
  if (a.count != b.count) return false;
  for (std::size_t i = 0; i < a.count; ++i) {
    if (a.rows[i].name != b.rows[i].name || a.rows[i].value != b.rows[i].value ||
        a.rows[i].tokenClass != b.rows[i].tokenClass)
      return false;
  }
  return true;
}

TEST(KeywordTables, StoredTablesHaveTheirHeadersAndRowsInStoredOrder) {
  const KeywordTables stored = storedKeywordTables();
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    const KeywordTable &t = stored.*c.member;
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.fieldMask, c.fieldMask);
    EXPECT_EQ(t.fieldShift, c.fieldShift);
    expectRow(t.rows[0], c.first);
    expectRow(t.rows[c.count - 1], c.last);
  }
  // The main table is listed in two columns: rows 1..39, then 40..68.
  expectRow(stored.main.rows[38], {"PAC", 0, 73});
  expectRow(stored.main.rows[39], {"PIN", 0, 70});
}

// Sorting must move rows whole: the result is the stored rows in name order,
// as an independent sort of the same rows gives them.
TEST(KeywordTables, SortingPutsEveryTableInNameOrder) {
  const KeywordTables stored = storedKeywordTables();
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    KeywordTable t = stored.*c.member;
    sortKeywordTable(t);
    EXPECT_TRUE(t.sorted);
    EXPECT_EQ(t.count, c.count);
    EXPECT_TRUE(inNameOrder(t));

    KeywordTable expected = stored.*c.member;
    std::sort(expected.rows.begin(), expected.rows.begin() + expected.count,
              [](const KeywordEntry &a, const KeywordEntry &b) {
                return keyText(a.name) < keyText(b.name);
              });
    EXPECT_TRUE(sameRows(t, expected));
  }
}

// Byte order puts a blank (20) before every other character of a name, '-'
// (2D) before '<' (3C), digits before letters and '_' (5F) after them.
TEST(KeywordTables, SortOrderIsByteOrderOfThePaddedNames) {
  struct Case {
    KeywordTable KeywordTables::*member;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {&KeywordTables::shiftOp, {":=", ":=<<", ":=>>", ":=R>"}},
      {&KeywordTables::ramDir, {"->", "<-"}},
      {&KeywordTables::auDest,
       {"A", "CHAN_DEC", "CHAN_REG", "DEC", "DIOB", "ERT", "LINK", "NIL", "P", "P_HIGH", "P_LOW",
        "SR", "TCR1", "TCR2"}},
      {&KeywordTables::entryCond, {"FLAG0", "HSR0", "HSR1", "LSR", "M/TSR", "PIN"}},
      {&KeywordTables::config, {"BY_UCOD", "P"}},
  };
  const KeywordTables stored = storedKeywordTables();
  for (const Case &c : cases) {
    KeywordTable t = stored.*c.member;
    sortKeywordTable(t);
    EXPECT_EQ(namesOf(t), c.names);
  }
  // '%' (25) sorts before every letter; no main word starts after W.
  KeywordTable main = stored.main;
  sortKeywordTable(main);
  EXPECT_EQ(nameOf(main.rows[0]), "%ENTRY");
  EXPECT_EQ(nameOf(main.rows[67]), "WRITE_MER");
}

TEST(KeywordTables, EveryRowIsFoundAfterSortingWithItsValueAndClass) {
  const KeywordTables stored = storedKeywordTables();
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    KeywordTable t = stored.*c.member;
    sortKeywordTable(t);
    const KeywordTable &original = stored.*c.member;
    for (std::size_t i = 0; i < original.count; ++i) {
      const KeywordEntry &row = original.rows[i];
      const KeywordHit hit = lookupKeyword(t, nameOf(row));
      EXPECT_TRUE(hit.found) << nameOf(row);
      EXPECT_EQ(hit.value, row.value) << nameOf(row);
      EXPECT_EQ(hit.tokenClass, row.tokenClass) << nameOf(row);
    }
  }
}

// Values and classes as the language defines them, including one word (PIN)
// that has a different class in each table that holds it.
TEST(KeywordTables, LookupGivesTheListedValueAndClass) {
  struct Case {
    KeywordTable KeywordTables::*member;
    const char *text;
    std::uint32_t value;
    int tokenClass;
  };
  const Case cases[] = {
      {&KeywordTables::main, "INC", 0, 0},
      {&KeywordTables::main, "NOTABLES", 0, 10},
      {&KeywordTables::main, "%PAGE", 0, 12},
      {&KeywordTables::main, "%MACRO", 0, 39},
      {&KeywordTables::main, "CLEAR", 0, 47},
      {&KeywordTables::main, "%TYPE", 0, 56},
      {&KeywordTables::main, "BANK", 0, 64},
      {&KeywordTables::main, "PIN", 0, 70},
      {&KeywordTables::main, "MATCH_GTE", 0xFFFFFF3F, 78},
      {&KeywordTables::main, "CCL", 0xFFFDFFFF, 79},
      {&KeywordTables::main, "P", 7, 82},
      {&KeywordTables::main, "READ_MER", 4, 89},
      {&KeywordTables::main, "IF", 0, 90},
      {&KeywordTables::cond, "PIN", 0xD, 84},
      {&KeywordTables::entryCond, "PIN", 5, 95},
      {&KeywordTables::entryCond, "M/TSR", 3, 95},
      {&KeywordTables::aSource, "P", 8, 80},
      {&KeywordTables::cond, "FLAG2", 0xE, 84},
      {&KeywordTables::flagOp, "CLEAR_FLAG2", 5, 47},
      {&KeywordTables::ramAddr, "BY_DIOB", 0x80, 88},
      {&KeywordTables::shiftOp, ":=", 3, 83},
      {&KeywordTables::typeClass, "XRQ1", 0x1FF, 57},
      {&KeywordTables::typeClass, "XRQ2", 0x1FF, 56},
      {&KeywordTables::entryMatch, "DISABLE_MATCH", 0, 94},
  };
  KeywordTables tables = storedKeywordTables();
  sortKeywordTable(tables.main);
  prepareDirectiveTables(tables);
  prepareStatementTables(tables);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const KeywordHit hit = lookupKeyword(tables.*c.member, c.text);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.value, c.value);
    EXPECT_EQ(hit.tokenClass, c.tokenClass);
  }
}

TEST(KeywordTables, NearMissesAreNotFound) {
  struct Case {
    KeywordTable KeywordTables::*member;
    std::string text;
  };
  const Case cases[] = {
      {&KeywordTables::main, "DISABLE_MATCHX"}, // only begins with a name
      {&KeywordTables::entryMatch, "DISABLE_MATCHX"},
      {&KeywordTables::main, "START_ADDRESSXY"},  // 15 characters
      {&KeywordTables::main, "DISABLE_MATCHXYZ"}, // 16, cut to DISABLE_MATCHXY
      {&KeywordTables::main, "PINX"},
      {&KeywordTables::main, "PI"}, // only a beginning of a name
      {&KeywordTables::main, "P_"},
      {&KeywordTables::flagOp, "CLEAR"}, // names are CLEAR_FLAG0 ...
      {&KeywordTables::flagOp, "SET"},
      {&KeywordTables::main, "%INCLUDE"}, // the scanner's own word
      {&KeywordTables::main, "read_mer"}, // look-up is case-sensitive
      {&KeywordTables::main, "Au"},
      {&KeywordTables::main, ""},
      {&KeywordTables::main, std::string("AU\0", 3)},
      {&KeywordTables::main, "A\xC3\xA0"},
      {&KeywordTables::main, "\xFF"},
      {&KeywordTables::ramDir, "<"},
      {&KeywordTables::ramDir, "<--"},
      {&KeywordTables::shiftOp, ":"},
      {&KeywordTables::typeClass, "XRQ3"},
      {&KeywordTables::cond, "TRUE"}, // a polarity, not a condition
  };
  KeywordTables tables = storedKeywordTables();
  sortKeywordTable(tables.main);
  prepareDirectiveTables(tables);
  prepareStatementTables(tables);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(lookupKeyword(tables.*c.member, c.text).found);
  }
}

TEST(KeywordTables, TwoNamesOfOneValue) {
  struct Case {
    KeywordTable KeywordTables::*member;
    const char *a;
    const char *b;
    std::uint32_t value;
  };
  const Case cases[] = {
      {&KeywordTables::entryPrm, "NONE", "PRM7", 0xE000},
      {&KeywordTables::cond, "PSL", "PIN", 0xD},
      {&KeywordTables::pac, "NO_CHANGE", "NO_DETECT", 0},
      {&KeywordTables::pac, "HIGH", "LOW_HIGH", 1},
      {&KeywordTables::pac, "LOW", "HIGH_LOW", 2},
      {&KeywordTables::pac, "TOGGLE", "ANY_TRANS", 3},
  };
  KeywordTables tables = storedKeywordTables();
  prepareDirectiveTables(tables);
  prepareStatementTables(tables);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    const KeywordHit a = lookupKeyword(tables.*c.member, c.a);
    const KeywordHit b = lookupKeyword(tables.*c.member, c.b);
    ASSERT_TRUE(a.found && b.found);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(b.value, c.value);
  }
}

TEST(KeywordTables, SortingASortedTableChangesNothing) {
  const KeywordTables stored = storedKeywordTables();
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    KeywordTable once = stored.*c.member;
    sortKeywordTable(once);
    KeywordTable twice = once;
    sortKeywordTable(twice);
    EXPECT_TRUE(sameRows(once, twice));
    // The exchange pass itself leaves an ordered table as it is.
    twice.sorted = false;
    sortKeywordTable(twice);
    EXPECT_TRUE(sameRows(once, twice));
  }
  // A table marked as sorted is not sorted again.
  KeywordTable marked = stored.main;
  marked.sorted = true;
  sortKeywordTable(marked);
  EXPECT_TRUE(sameRows(marked, stored.main));
}

// Each preparation sorts exactly its own tables; together with the start-up
// sort of the main table every table is in name order before it is searched.
TEST(KeywordTables, PreparationsSortTheirOwnTables) {
  const auto sortedAfter = [](void (*prepare)(KeywordTables &), const TableCase &c) {
    KeywordTables tables = storedKeywordTables();
    prepare(tables);
    return (tables.*c.member).sorted;
  };
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    const bool directives = c.sortedBy == SortedBy::Directives || c.sortedBy == SortedBy::Both;
    const bool statements = c.sortedBy == SortedBy::Statements || c.sortedBy == SortedBy::Both;
    const bool stored = c.sortedBy == SortedBy::Stored;
    EXPECT_EQ(sortedAfter(prepareDirectiveTables, c), directives || stored);
    EXPECT_EQ(sortedAfter(prepareStatementTables, c), statements || stored);
  }
  KeywordTables tables = storedKeywordTables();
  sortKeywordTable(tables.main);
  prepareDirectiveTables(tables);
  prepareStatementTables(tables);
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    EXPECT_TRUE((tables.*c.member).sorted);
    EXPECT_TRUE(inNameOrder(tables.*c.member));
  }
}

// A run starts from tables prepared when the program is built: each the same,
// row for row and slot for slot, as the stored table after the sorts a run
// makes, the main table's at the start and the directives' and statements'.
TEST(KeywordTables, PreparedTablesAreTheStoredOnesAfterEverySort) {
  KeywordTables sorted = storedKeywordTables();
  sortKeywordTable(sorted.main);
  prepareDirectiveTables(sorted);
  prepareStatementTables(sorted);
  const KeywordTables &prepared = PREPARED_KEYWORDS;
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    const KeywordTable &want = sorted.*c.member;
    const KeywordTable &got = prepared.*c.member;
    EXPECT_TRUE(sameRows(got, want));
    EXPECT_EQ(got.fieldMask, want.fieldMask);
    EXPECT_EQ(got.fieldShift, want.fieldShift);
    EXPECT_EQ(got.sorted, want.sorted);
    EXPECT_EQ(got.indexed, want.indexed);
    EXPECT_EQ(got.classes.low, want.classes.low);
    EXPECT_EQ(got.classes.high, want.classes.high);
    EXPECT_EQ(got.slots, want.slots);
    EXPECT_EQ(got.slotKeys, want.slotKeys);
    EXPECT_EQ(got.slotClasses, want.slotClasses);
    if (!got.indexed) continue;
    // Each slot holds the key the look-ups take from its row's name, and the
    // row's class; a free one no key.
    for (std::size_t slot = 0; slot < INDEX_SLOTS; ++slot) {
      SCOPED_TRACE(slot);
      const unsigned row = got.slots[slot];
      if (row == 0) {
        EXPECT_EQ(got.slotKeys[slot], FREE_SLOT_KEY);
        EXPECT_EQ(got.slotClasses[slot], 0);
      } else {
        EXPECT_EQ(got.slotKeys[slot], keyword_index::keyOf(nameOf(got.rows[row - 1])));
        EXPECT_EQ(got.slotClasses[slot], got.rows[row - 1].tokenClass);
      }
    }
    // The empty text, whose key is all zeros, finds no row in any slot.
    EXPECT_FALSE(lookupKeyword(got, "").found);
    EXPECT_FALSE(lookupKeyword(got, "   ").found);
    EXPECT_EQ(nameClassInPlace(got, std::string(16, ' ').data(), 0, TK_IDENT), TK_IDENT);
  }
}

// A table's row count never leads outside its rows.
TEST(KeywordTables, RowCountOutsideTheTableStaysInside) {
  KeywordTable empty;
  sortKeywordTable(empty);
  EXPECT_FALSE(lookupKeyword(empty, "").found);
  EXPECT_FALSE(lookupKeyword(empty, "A").found);

  KeywordTable tooMany = storedKeywordTables().main;
  tooMany.count = 0xFFFF;
  sortKeywordTable(tooMany);
  EXPECT_TRUE(lookupKeyword(tooMany, "WRITE_MER").found);
  EXPECT_FALSE(lookupKeyword(tooMany, "ZZZ").found);
}

} // namespace
} // namespace zelkor

namespace zelkor {
namespace {

// The probes of a name: itself, the same with a trailing blank (the key pads
// with blanks), near misses around it, and texts that are cut to it.
std::vector<std::string> probesOf(const std::string &name) {
  std::vector<std::string> probes{name, name + " ", name + "X", "X" + name, name + "_"};
  if (!name.empty()) {
    probes.push_back(name.substr(0, name.size() - 1));
    std::string changed = name;
    changed.back() = static_cast<char>(changed.back() + 1);
    probes.push_back(changed);
    changed = name;
    changed.front() = static_cast<char>(changed.front() - 1);
    probes.push_back(changed);
    changed = name;
    changed[name.size() / 2] = static_cast<char>(changed[name.size() / 2] + 1);
    probes.push_back(changed);
    std::string lower = name;
    for (char &c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    probes.push_back(lower);
  }
  probes.push_back(name + "0123456789ABCDEF"); // cut to its first 15 characters
  return probes;
}

// The hashed index must find exactly the row that the binary search over the
// sorted rows finds, for every name of every table and for the names of the
// other tables and their near misses: the same table without its index
// searches in order.
TEST(KeywordTables, IndexFindsExactlyWhatTheBinarySearchFinds) {
  const KeywordTables stored = storedKeywordTables();
  std::vector<std::string> probes;
  for (const TableCase &c : TABLES) {
    const KeywordTable &table = stored.*c.member;
    for (std::size_t i = 0; i < table.count; ++i)
      for (const std::string &p : probesOf(nameOf(table.rows[i]))) probes.push_back(p);
  }
  probes.insert(probes.end(), {"", " ", "A", "%", "\xFF", std::string("AU\0", 3)});
  for (const TableCase &c : TABLES) {
    SCOPED_TRACE(c.table);
    KeywordTable indexed = stored.*c.member;
    sortKeywordTable(indexed);
    // Every table the run sorts has unique names and gets its index; the
    // table kept in stored order is searched as it stands.
    if (c.sortedBy == SortedBy::Stored) continue;
    ASSERT_TRUE(indexed.indexed);
    KeywordTable inOrder = indexed;
    inOrder.indexed = false;
    for (const std::string &p : probes) {
      const KeywordHit a = lookupKeyword(indexed, p);
      const KeywordHit b = lookupKeyword(inOrder, p);
      EXPECT_EQ(a.found, b.found) << p;
      EXPECT_EQ(a.value, b.value) << p;
      EXPECT_EQ(a.tokenClass, b.tokenClass) << p;
      // A name as the scanner reads it holds no blank; its class alone.
      if (p.find(' ') == std::string::npos) {
        const TokenClass expected = a.found ? a.tokenClass : TK_IDENT;
        // From the token text's storage, whatever lies after the name there
        // (nothing, or the characters of a longer name).
        for (const char filler : {'\0', 'A', '\xFF'}) {
          std::array<char, 128> storage{};
          storage.fill(filler);
          std::copy(p.begin(), p.end(), storage.begin());
          EXPECT_EQ(nameClassInPlace(indexed, storage.data(), p.size(), TK_IDENT), expected) << p;
          EXPECT_EQ(nameClassInPlace(inOrder, storage.data(), p.size(), TK_IDENT), expected) << p;
#if defined(__SSE2__)
          // From a register that holds the name's first sixteen bytes: a
          // longer name is looked up as its first sixteen characters, whose
          // key is that of its first fifteen, as from storage.
          const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(storage.data()));
          EXPECT_EQ(nameClassOfBlock(indexed, block, std::min<std::size_t>(p.size(), 16), TK_IDENT),
                    expected)
              << p;
          if (p.size() <= 16) {
            EXPECT_EQ(nameClassOfBlock(inOrder, block, p.size(), TK_IDENT), expected) << p;
          }
#endif
        }
      }
    }
  }
}

// A name in the token text is looked up as its text is, whatever an earlier,
// longer text left in its storage: a cut to 15 characters and a zero byte
// count as they do for any text. (A name the scanner read holds no blank.)
TEST(KeywordTables, TheTokenTextIsLookedUpAsItsText) {
  KeywordTables tables = storedKeywordTables();
  sortKeywordTable(tables.main);
  KeywordTable inOrder = tables.main;
  inOrder.indexed = false;
  std::vector<std::string> probes{"", "A", "AU", std::string("AU\0", 3), "NOSUCHNAME"};
  for (std::size_t i = 0; i < tables.main.count; ++i) {
    const std::string name = nameOf(tables.main.rows[i]);
    for (const std::string &p : probesOf(name))
      if (p.find(' ') == std::string::npos) probes.push_back(p);
  }
  for (const std::string &p : probes) {
    NameText text;
    text = std::string(NameText::CAPACITY, 'Z');
    text = p;
    for (const KeywordTable *table : {&tables.main, &inOrder}) {
      const KeywordHit expected = lookupKeyword(*table, std::string_view(p));
      const KeywordHit hit = lookupName(*table, text);
      EXPECT_EQ(hit.found, expected.found) << p;
      EXPECT_EQ(hit.value, expected.value) << p;
      EXPECT_EQ(hit.tokenClass, expected.tokenClass) << p;
    }
  }
}

#if defined(__SSE2__)
// A name looked up from a register is keyed as from storage, on its first 15
// characters: a name of 15 is found by its longer extensions, up to the
// sixteen characters that the register holds, and those cut there.
TEST(KeywordTables, ANameFromARegisterIsKeyedOnItsFirstFifteenCharacters) {
  KeywordTable table;
  table.count = 2;
  table.rows[0] = KeywordEntry("ABCDEFGHIJKLMNO", 0, 40);
  table.rows[1] = KeywordEntry("ABCDEFGHIJKLMN", 0, 41);
  sortKeywordTable(table);
  ASSERT_TRUE(table.indexed);
  std::array<char, 32> storage{};
  storage.fill('Z');
  const std::string name = "ABCDEFGHIJKLMNOPQ";
  std::copy(name.begin(), name.end(), storage.begin());
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(storage.data()));
  for (std::size_t size = 13; size <= name.size(); ++size) {
    const TokenClass expected = nameClassInPlace(table, storage.data(), size, TK_IDENT);
    EXPECT_EQ(expected, size == 14 ? 41 : size >= 15 ? 40 : TK_IDENT) << size;
    EXPECT_EQ(nameClassOfBlock(table, block, std::min<std::size_t>(size, 16), TK_IDENT), expected)
        << size;
  }
}
#endif

// A table that holds a name twice gets no index: the binary search decides
// which of the two rows a look-up finds, as it always did.
TEST(KeywordTables, ATableWithANameTwiceGetsNoIndex) {
  KeywordTable table;
  table.count = 3;
  table.rows[0] = KeywordEntry("TWICE", 1, 40);
  table.rows[1] = KeywordEntry("ONCE", 2, 41);
  table.rows[2] = KeywordEntry("TWICE", 3, 42);
  sortKeywordTable(table);
  EXPECT_FALSE(table.indexed);
  const KeywordHit once = lookupKeyword(table, "ONCE");
  EXPECT_TRUE(once.found);
  EXPECT_EQ(once.value, 2u);
  // In name order, equal names in stored order: ONCE, TWICE (1), TWICE (3).
  // The search over rows 1..3 looks at row (1 + 3) / 2 = 2 first: TWICE, 1.
  const KeywordHit twice = lookupKeyword(table, "TWICE");
  EXPECT_TRUE(twice.found);
  EXPECT_EQ(twice.value, 1u);
  EXPECT_EQ(twice.tokenClass, 40);
  EXPECT_FALSE(lookupKeyword(table, "THRICE").found);
}

} // namespace
} // namespace zelkor
