// The keyword tables and their two operations, sort and look-up.
//
// Every table is a list of rows (name, value, token class) under a header that
// says where the values go: the zero bits of fieldMask, shifted left by
// fieldShift, are the bits of the target word (a microinstruction or an
// entry-table word) that the table feeds. A mask of all zeros or all ones
// feeds no field. The rows, in stored order, are in keyword_tables.h (namespace
// keyword_rows); a table is put in name order before it is first searched,
// and only that order ever changes. The tables a run searches are sorted
// once, when the program is built. Here the stored tables are checked.
#include "source/keyword_tables.h"

#include <algorithm>

namespace zelkor {

namespace {

using namespace keyword_rows;

// ---- Build-time checks on the stored tables ----

constexpr bool inNameOrder(const KeywordTable &table) {
  for (std::size_t i = 1; i < rowsInUse(table); ++i)
    if (compareKeys(table.rows[i - 1].name, table.rows[i].name) >= 0) return false;
  return true;
}

// Every name is non-empty, leaves at least one trailing blank in the key (so
// a text longer than the key can never match) and is unique in its table.
constexpr bool namesWellFormed(const KeywordTable &table) {
  const std::size_t n = rowsInUse(table);
  for (std::size_t i = 0; i < n; ++i) {
    const KeywordKey &name = table.rows[i].name;
    if (name[0] == ' ' || name[KEY_LENGTH - 1] != ' ') return false;
    for (std::size_t j = i + 1; j < n; ++j)
      if (compareKeys(name, table.rows[j].name) == 0) return false;
  }
  return true;
}

// A table that feeds a field holds values that fit that field, so no row can
// set bits of a neighbouring field.
constexpr bool valuesFitField(const KeywordTable &table) {
  if (table.fieldMask == 0 || table.fieldMask == 0xFFFFFFFF) return true;
  for (std::size_t i = 0; i < rowsInUse(table); ++i)
    if ((table.rows[i].value & table.fieldMask) != 0) return false;
  return true;
}

// A table of whole-word masks clears bits of its own field only.
constexpr bool masksStayInField(const KeywordTable &table) {
  for (std::size_t i = 0; i < rowsInUse(table); ++i)
    if ((~table.rows[i].value & table.fieldMask) != 0) return false;
  return true;
}

constexpr bool everyTableWellFormed(const KeywordTables &t) {
  const KeywordTable *tables[] = {
      &t.aSource,     &t.bSource,    &t.auDest,    &t.shiftOp,   &t.readMer,   &t.cond,
      &t.polarity,    &t.flow,       &t.flush,     &t.seq,       &t.flagOp,    &t.psc,
      &t.pac,         &t.tbs,        &t.config,    &t.negTdlMrl, &t.negLsl,    &t.writeMer,
      &t.mtsr,        &t.ramReg,     &t.ramAddr,   &t.ramDir,    &t.typeClass, &t.entryPrm,
      &t.entryRamReg, &t.entryMatch, &t.entryCond, &t.main};
  for (const KeywordTable *table : tables)
    if (!namesWellFormed(*table) || !valuesFitField(*table)) return false;
  return namesWellFormed(t.shiftCarry) && masksStayInField(t.shiftCarry);
}

// (Rows are told by their index here, not by pointers: a build with the
// sanitizers cannot compare a pointer into the tables with null when the
// program is built.)
constexpr std::size_t NO_ROW = MAX_TABLE_ROWS;

constexpr std::size_t findStoredRow(const KeywordTable &table, std::string_view name) {
  const KeywordKey key = makeKey(name);
  for (std::size_t i = 0; i < rowsInUse(table); ++i)
    if (compareKeys(table.rows[i].name, key) == 0) return i;
  return NO_ROW;
}

// A parser that got a word's class from the main table looks the same word
// up again in its own table: there it must carry the same class, and the
// same value where the main table's value is used as well.
constexpr bool agreesWithMain(const KeywordTable &table, const KeywordTable &main, bool sameValue) {
  for (std::size_t i = 0; i < rowsInUse(table); ++i) {
    const KeywordEntry &row = table.rows[i];
    std::size_t word = NO_ROW;
    for (std::size_t j = 0; j < rowsInUse(main); ++j)
      if (compareKeys(main.rows[j].name, row.name) == 0) word = j;
    if (word == NO_ROW || main.rows[word].tokenClass != row.tokenClass) return false;
    if (sameValue && main.rows[word].value != row.value) return false;
  }
  return true;
}

constexpr std::size_t mainWordsOfClass(const KeywordTable &main, TokenClass c) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < rowsInUse(main); ++i)
    if (main.rows[i].tokenClass == c) ++n;
  return n;
}

static_assert(everyTableWellFormed(STORED_TABLES));
static_assert(inNameOrder(STORED_TABLES.typeClass), "TypeClassTable is searched unsorted");
static_assert(findStoredRow(STORED_TABLES.main, "%INCLUDE") == NO_ROW,
              "%INCLUDE is the scanner's own word");

// The register names, the shift and carry words and READ_MER are one set of
// words in the main table and in the AU parser's tables.
static_assert(agreesWithMain(STORED_TABLES.auDest, STORED_TABLES.main, true));
static_assert(agreesWithMain(STORED_TABLES.shiftCarry, STORED_TABLES.main, true));
static_assert(agreesWithMain(STORED_TABLES.readMer, STORED_TABLES.main, true));
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_REGISTER) == STORED_TABLES.auDest.count);
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_SHIFT_CARRY) ==
              STORED_TABLES.shiftCarry.count);
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_READ_MER) == STORED_TABLES.readMer.count);
// Words the parsers meet with their main-table class and then look up.
static_assert(agreesWithMain(STORED_TABLES.flow, STORED_TABLES.main, false));
static_assert(agreesWithMain(STORED_TABLES.seq, STORED_TABLES.main, false));
static_assert(agreesWithMain(STORED_TABLES.mtsr, STORED_TABLES.main, false));
static_assert(agreesWithMain(STORED_TABLES.negTdlMrl, STORED_TABLES.main, false));
static_assert(agreesWithMain(STORED_TABLES.negLsl, STORED_TABLES.main, false));
static_assert(agreesWithMain(STORED_TABLES.writeMer, STORED_TABLES.main, false));
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_FLOW) == STORED_TABLES.flow.count);
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_SEQ) == STORED_TABLES.seq.count);
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_MTSR) == STORED_TABLES.mtsr.count);
static_assert(mainWordsOfClass(STORED_TABLES.main, KW_NEG_TDL_MRL) ==
              STORED_TABLES.negTdlMrl.count);

} // namespace

KeywordTables storedKeywordTables() { return STORED_TABLES; }

// Binary search over rows 1..count of a table in name order. The loop tests
// for an empty range before it looks at a row, so an empty table finds
// nothing instead of reading before its first row. Only tables without an
// index come here; kept out of line, it leaves the indexed look-up small.
KeywordHit searchInOrder(const KeywordTable &table, std::string_view text) {
  const KeywordKey key = makeKey(text);
  std::size_t lo = 1;
  std::size_t hi = rowsInUse(table);
  while (lo <= hi) {
    const std::size_t mid = (lo + hi) / 2;
    const KeywordEntry &row = table.rows[mid - 1];
    const int order = compareKeys(key, row.name);
    if (order == 0) return {true, row.value, row.tokenClass};
    if (order < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return {};
}

TokenClass classInOrder(const KeywordTable &table, std::string_view name, TokenClass absent) {
  const KeywordHit hit = searchInOrder(table, name);
  return hit.found ? hit.tokenClass : absent;
}

void sortKeywordTable(KeywordTable &table) { sortTable(table); }

void prepareDirectiveTables(KeywordTables &t) {
  for (KeywordTable KeywordTables::*table : DIRECTIVE_TABLES) sortTable(t.*table);
}

void prepareStatementTables(KeywordTables &t) {
  for (KeywordTable KeywordTables::*table : STATEMENT_TABLES) sortTable(t.*table);
}

} // namespace zelkor
