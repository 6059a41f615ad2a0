// The keyword tables and their two operations, sort and look-up.
//
// Every table is a list of rows (name, value, token class) under a header that
// says where the values go: the zero bits of fieldMask, shifted left by
// fieldShift, are the bits of the target word (a microinstruction or an
// entry-table word) that the table feeds. A mask of all zeros or all ones
// feeds no field. The rows below are in stored order; a table is put in name
// order before it is first searched, and only that order ever changes. The
// tables a run searches are sorted once, when the program is built.
#include "source/keyword_tables.h"

#include <algorithm>

namespace zelkor {

namespace {

// clang-format off

// Every reserved word of the source language and every command-line option.
// The scanner gives an identifier found here the row's class; the channel
// parser also takes the whole-word masks of MATCH_EQUAL .. NCCL and the
// A_SRC code of READ_MER from here.
constexpr KeywordEntry MainRows[] = {
  // name            value       class
  {"INC",            0x00000000, KW_INC},
  {"LIST",           0x00000000, KW_LIST},
  {"NOLIST",         0x00000000, KW_NOLIST},
  {"NOSREC",         0x00000000, KW_NOSREC},
  {"PAGELENGTH",     0x00000000, KW_PAGELENGTH},
  {"DEBUG",          0x00000000, KW_DEBUG},
  {"STOP",           0x00000000, KW_STOP},
  {"SRECWIDTH",      0x00000000, KW_SRECWIDTH},
  {"SRECBASE",       0x00000000, KW_SRECBASE},
  {"SRECTYPE",       0x00000000, KW_SRECTYPE},
  {"NOTABLES",       0x00000000, KW_NOTABLES},
  {"AU",             0x00000000, KW_AU},
  {"RAM",            0x00000000, KW_RAM},
  {"SET",            0x00000000, KW_FLAG_OP},
  {"CLEAR",          0x00000000, KW_FLAG_OP},
  {"END",            0x00000000, KW_SEQ},
  {"REPEAT",         0x00000000, KW_SEQ},
  {"DEC_RETURN",     0x00000000, KW_SEQ},
  {"CIR",            0x00000000, KW_CIR},
  {"CHAN",           0x00000000, KW_CHAN},
  {"IF",             0x00000000, KW_IF},
  {"GOTO",           0x00000000, KW_FLOW},
  {"CALL",           0x00000000, KW_FLOW},
  {"RETURN",         0x00000000, KW_FLOW},
  {"NOP",            0x00000000, KW_NOP},
  {"%ORG",           0x00000000, KW_ORG},
  {"%ENTRY",         0x00000000, KW_ENTRY},
  {"%MACRO",         0x00000000, KW_MACRO},
  {"%TYPE",          0x00000000, KW_TYPE},
  {"%PAGE",          0x00000000, KW_PAGE},
  {"START_ADDRESS",  0x00000000, KW_START_ADDRESS},
  {"FUNCTION",       0x00000000, KW_FUNCTION},
  {"NAME",           0x00000000, KW_NAME},
  {"COND",           0x00000000, KW_COND},
  {"ENABLE_MATCH",   0x00000000, KW_ENABLE_MATCH},
  {"DISABLE_MATCH",  0x00000000, KW_DISABLE_MATCH},
  {"BANK",           0x00000000, KW_BANK},
  {"TBS",            0x00000000, KW_TBS},
  {"PAC",            0x00000000, KW_PAC},
  {"PIN",            0x00000000, KW_PIN},
  {"ENABLE_MTSR",    0x00000000, KW_MTSR},
  {"DISABLE_MTSR",   0x00000000, KW_MTSR},
  {"NEG_TDL",        0x00000000, KW_NEG_TDL_MRL},
  {"NEG_MRL",        0x00000000, KW_NEG_TDL_MRL},
  {"NEG_LSL",        0x00000000, KW_NEG_LSL},
  {"WRITE_MER",      0x00000000, KW_WRITE_MER},
  {"CONFIG",         0x00000000, KW_CONFIG},
  {"MATCH_EQUAL",    0xFFFFFF7F, KW_MATCH},
  {"MATCH_GTE",      0xFFFFFF3F, KW_MATCH},
  {"SHIFT",          0xFFFBFFFF, KW_SHIFT_CARRY},
  {"NSHIFT",         0xFFFFFFFF, KW_SHIFT_CARRY},
  {"CCL",            0xFFFDFFFF, KW_SHIFT_CARRY},
  {"NCCL",           0xFFFFFFFF, KW_SHIFT_CARRY},
  {"READ_MER",       0x00000004, KW_READ_MER},
  {"A",              0x00000000, KW_REGISTER},
  {"SR",             0x00000001, KW_REGISTER},
  {"ERT",            0x00000002, KW_REGISTER},
  {"DIOB",           0x00000003, KW_REGISTER},
  {"P_HIGH",         0x00000004, KW_REGISTER},
  {"P_LOW",          0x00000006, KW_REGISTER},
  {"P",              0x00000007, KW_REGISTER},
  {"LINK",           0x00000008, KW_REGISTER},
  {"CHAN_REG",       0x00000009, KW_REGISTER},
  {"DEC",            0x0000000A, KW_REGISTER},
  {"CHAN_DEC",       0x0000000B, KW_REGISTER},
  {"TCR1",           0x0000000C, KW_REGISTER},
  {"TCR2",           0x0000000D, KW_REGISTER},
  {"NIL",            0x0000000F, KW_REGISTER},
};

// ---- Statement parsers: fields of the microinstruction word ----

constexpr KeywordEntry ASourceRows[] = {
  // name       value  class
  {"P_LOW",     0x0,   KW_A_SOURCE},
  {"P_HIGH",    0x1,   KW_A_SOURCE},
  {"DEC",       0x2,   KW_A_SOURCE},
  {"CHAN_REG",  0x3,   KW_A_SOURCE},
  {"BYTE_0",    0x7,   KW_A_SOURCE},
  {"P",         0x8,   KW_A_SOURCE},
  {"A",         0x9,   KW_A_SOURCE},
  {"SR",        0xA,   KW_A_SOURCE},
  {"DIOB",      0xB,   KW_A_SOURCE},
  {"TCR1",      0xC,   KW_A_SOURCE},
  {"TCR2",      0xD,   KW_A_SOURCE},
  {"ERT",       0xE,   KW_A_SOURCE},
  {"ZERO",      0xF,   KW_A_SOURCE},
};

constexpr KeywordEntry BSourceRows[] = {
  // name       value  class
  {"P",         0x0,   KW_B_SOURCE},
  {"A",         0x1,   KW_B_SOURCE},
  {"SR",        0x2,   KW_B_SOURCE},
  {"DIOB",      0x3,   KW_B_SOURCE},
  {"ZERO",      0x7,   KW_B_SOURCE},
};

constexpr KeywordEntry AuDestRows[] = {
  // name       value  class
  {"A",         0x0,   KW_REGISTER},
  {"SR",        0x1,   KW_REGISTER},
  {"ERT",       0x2,   KW_REGISTER},
  {"DIOB",      0x3,   KW_REGISTER},
  {"P_HIGH",    0x4,   KW_REGISTER},
  {"P_LOW",     0x6,   KW_REGISTER},
  {"P",         0x7,   KW_REGISTER},
  {"LINK",      0x8,   KW_REGISTER},
  {"CHAN_REG",  0x9,   KW_REGISTER},
  {"DEC",       0xA,   KW_REGISTER},
  {"CHAN_DEC",  0xB,   KW_REGISTER},
  {"TCR1",      0xC,   KW_REGISTER},
  {"TCR2",      0xD,   KW_REGISTER},
  {"NIL",       0xF,   KW_REGISTER},
};

// The assignment operators as the scanner writes their text.
constexpr KeywordEntry ShiftOpRows[] = {
  // name       value  class
  {":=<<",      0x0,   KW_SHIFT_OP},
  {":=>>",      0x1,   KW_SHIFT_OP},
  {":=R>",      0x2,   KW_SHIFT_OP},
  {":=",        0x3,   KW_SHIFT_OP},
};

constexpr KeywordEntry ReadMerRows[] = {
  // name       value  class
  {"READ_MER",  0x4,   KW_READ_MER},
};

// Whole-word masks, ANDed into the word: SHIFT clears bit 18, CCL bit 17.
constexpr KeywordEntry ShiftCarryRows[] = {
  // name       value       class
  {"CCL",       0xFFFDFFFF, KW_SHIFT_CARRY},
  {"NCCL",      0xFFFFFFFF, KW_SHIFT_CARRY},
  {"NSHIFT",    0xFFFFFFFF, KW_SHIFT_CARRY},
  {"SHIFT",     0xFFFBFFFF, KW_SHIFT_CARRY},
};

// PSL and PIN are two names of one condition.
constexpr KeywordEntry CondRows[] = {
  // name       value  class
  {"LESS_THAN", 0x0,   KW_CONDITION},
  {"LOW_SAME",  0x1,   KW_CONDITION},
  {"V",         0x2,   KW_CONDITION},
  {"N",         0x3,   KW_CONDITION},
  {"C",         0x4,   KW_CONDITION},
  {"Z",         0x5,   KW_CONDITION},
  {"FLAG2",     0xE,   KW_CONDITION},
  {"FLAG1",     0x6,   KW_CONDITION},
  {"FLAG0",     0x7,   KW_CONDITION},
  {"TDL",       0x8,   KW_CONDITION},
  {"MRL",       0x9,   KW_CONDITION},
  {"LSL",       0xA,   KW_CONDITION},
  {"HSQ1",      0xB,   KW_CONDITION},
  {"HSQ0",      0xC,   KW_CONDITION},
  {"PSL",       0xD,   KW_CONDITION},
  {"PIN",       0xD,   KW_CONDITION},
  {"FALSE",     0xF,   KW_CONDITION},
};

constexpr KeywordEntry PolarityRows[] = {
  // name       value  class
  {"FALSE",     0x0,   KW_POLARITY},
  {"TRUE",      0x1,   KW_POLARITY},
};

constexpr KeywordEntry FlowRows[] = {
  // name       value  class
  {"GOTO",      0x0,   KW_FLOW},
  {"CALL",      0x1,   KW_FLOW},
  {"RETURN",    0x2,   KW_FLOW},
};

constexpr KeywordEntry FlushRows[] = {
  // name       value  class
  {"FLUSH",     0x0,   KW_FLUSH},
  {"NO_FLUSH",  0x1,   KW_FLUSH},
};

constexpr KeywordEntry SeqRows[] = {
  // name        value  class
  {"DEC_RETURN", 0x0,   KW_SEQ},
  {"REPEAT",     0x1,   KW_SEQ},
  {"END",        0x2,   KW_SEQ},
};

// Flag 2 has its two codes the other way round from flags 0 and 1.
constexpr KeywordEntry FlagOpRows[] = {
  // name         value  class
  {"CLEAR_FLAG0", 0x0,   KW_FLAG_OP},
  {"SET_FLAG0",   0x1,   KW_FLAG_OP},
  {"CLEAR_FLAG1", 0x2,   KW_FLAG_OP},
  {"SET_FLAG1",   0x3,   KW_FLAG_OP},
  {"CLEAR_FLAG2", 0x5,   KW_FLAG_OP},
  {"SET_FLAG2",   0x4,   KW_FLAG_OP},
};

constexpr KeywordEntry PscRows[] = {
  // name       value  class
  {"PAC",       0x0,   KW_PAC},
  {"HIGH",      0x1,   KW_PAC},
  {"LOW",       0x2,   KW_PAC},
};

// Each code has two names: a pin action and a transition to detect.
constexpr KeywordEntry PacRows[] = {
  // name       value  class
  {"NO_CHANGE", 0x0,   KW_PAC},
  {"HIGH",      0x1,   KW_PAC},
  {"LOW",       0x2,   KW_PAC},
  {"TOGGLE",    0x3,   KW_PAC},
  {"NO_DETECT", 0x0,   KW_PAC},
  {"LOW_HIGH",  0x1,   KW_PAC},
  {"HIGH_LOW",  0x2,   KW_PAC},
  {"ANY_TRANS", 0x3,   KW_PAC},
};

constexpr KeywordEntry TbsRows[] = {
  // name       value  class
  {"IN_M1_C1",  0x0,   KW_TBS},
  {"IN_M2_C1",  0x1,   KW_TBS},
  {"IN_M1_C2",  0x2,   KW_TBS},
  {"IN_M2_C2",  0x3,   KW_TBS},
  {"OUT_M1_C1", 0x4,   KW_TBS},
  {"OUT_M2_C1", 0x5,   KW_TBS},
  {"OUT_M1_C2", 0x6,   KW_TBS},
  {"OUT_M2_C2", 0x7,   KW_TBS},
};

constexpr KeywordEntry ConfigRows[] = {
  // name       value  class
  {"BY_UCOD",   0x1,   KW_CONFIG},
  {"P",         0x0,   KW_CONFIG},
};

constexpr KeywordEntry NegTdlMrlRows[] = {
  // name       value  class
  {"NEG_TDL",   0x1,   KW_NEG_TDL_MRL},
  {"NEG_MRL",   0x2,   KW_NEG_TDL_MRL},
};

constexpr KeywordEntry NegLslRows[] = {
  // name       value  class
  {"NEG_LSL",   0x0,   KW_NEG_LSL},
};

constexpr KeywordEntry WriteMerRows[] = {
  // name       value  class
  {"WRITE_MER", 0x0,   KW_WRITE_MER},
};

constexpr KeywordEntry MtsrRows[] = {
  // name          value  class
  {"ENABLE_MTSR",  0x0,   KW_MTSR},
  {"DISABLE_MTSR", 0x1,   KW_MTSR},
};

constexpr KeywordEntry RamRegRows[] = {
  // name       value  class
  {"P",         0x0,   KW_RAM_REG},
  {"DIOB",      0x1,   KW_RAM_REG},
};

constexpr KeywordEntry RamAddrRows[] = {
  // name       value  class
  {"PRM0",      0x00,  KW_RAM_ADDR},
  {"PRM1",      0x01,  KW_RAM_ADDR},
  {"PRM2",      0x02,  KW_RAM_ADDR},
  {"PRM3",      0x03,  KW_RAM_ADDR},
  {"PRM4",      0x04,  KW_RAM_ADDR},
  {"PRM5",      0x05,  KW_RAM_ADDR},
  {"PRM6",      0x06,  KW_RAM_ADDR},
  {"PRM7",      0x07,  KW_RAM_ADDR},
  {"BY_DIOB",   0x80,  KW_RAM_ADDR},
};

// The transfer arrows as the scanner writes their text.
constexpr KeywordEntry RamDirRows[] = {
  // name       value  class
  {"<-",        0x0,   KW_RAM_DIR},
  {"->",        0x1,   KW_RAM_DIR},
};

// ---- Directive parsers: target class and entry-table word ----

// Stored in name order and never sorted; the class tells the module class.
constexpr KeywordEntry TypeClassRows[] = {
  // name       value  class
  {"XRQ1",      0x1FF, KW_XRQ1},
  {"XRQ2",      0x1FF, KW_TYPE},
};

// The entry-word values are stored already in place (bits 15..13, 11, 12).
// NONE is the same code as PRM7.
constexpr KeywordEntry EntryPrmRows[] = {
  // name       value   class
  {"PRM0",      0x0000, KW_ENTRY_PRM},
  {"PRM1",      0x2000, KW_ENTRY_PRM},
  {"PRM2",      0x4000, KW_ENTRY_PRM},
  {"PRM3",      0x6000, KW_ENTRY_PRM},
  {"PRM4",      0x8000, KW_ENTRY_PRM},
  {"PRM5",      0xA000, KW_ENTRY_PRM},
  {"PRM6",      0xC000, KW_ENTRY_PRM},
  {"PRM7",      0xE000, KW_ENTRY_PRM},
  {"NONE",      0xE000, KW_ENTRY_PRM},
};

constexpr KeywordEntry EntryRamRegRows[] = {
  // name       value   class
  {"P",         0x0000, KW_ENTRY_RAM_REG},
  {"DIOB",      0x0800, KW_ENTRY_RAM_REG},
};

constexpr KeywordEntry EntryMatchRows[] = {
  // name           value   class
  {"ENABLE_MATCH",  0x1000, KW_ENTRY_MATCH},
  {"DISABLE_MATCH", 0x0000, KW_ENTRY_MATCH},
};

// The value is the condition's position in an entry condition pattern.
constexpr KeywordEntry EntryCondRows[] = {
  // name       value  class
  {"HSR1",      0x1,   KW_ENTRY_COND},
  {"HSR0",      0x2,   KW_ENTRY_COND},
  {"M/TSR",     0x3,   KW_ENTRY_COND},
  {"LSR",       0x4,   KW_ENTRY_COND},
  {"PIN",       0x5,   KW_ENTRY_COND},
  {"FLAG0",     0x6,   KW_ENTRY_COND},
};

// clang-format on

// A table header over its rows. Count is the number of rows the table is
// meant to have, so a row lost or added by mistake stops the build.
template <std::size_t Count, std::size_t N>
constexpr KeywordTable makeTable(const KeywordEntry (&rows)[N], std::uint32_t fieldMask,
                                 std::uint16_t fieldShift) {
  static_assert(Count == N, "row count of a keyword table changed");
  static_assert(N >= 1 && N <= MAX_TABLE_ROWS);
  KeywordTable table;
  table.count = static_cast<std::uint16_t>(N);
  table.fieldMask = fieldMask;
  table.fieldShift = fieldShift;
  for (std::size_t i = 0; i < N; ++i) table.rows[i] = rows[i];
  return table;
}

// clang-format off
constexpr KeywordTables STORED_TABLES = [] {
  KeywordTables t;
  //                          count  rows              fieldMask   fieldShift
  t.main        = makeTable<68>(MainRows,        0x00000000, 0);
  t.aSource     = makeTable<13>(ASourceRows,     0xFFFFFFF0, 25);
  t.bSource     = makeTable<5> (BSourceRows,     0xFFFFFFF8, 14);
  t.auDest      = makeTable<14>(AuDestRows,      0xFFFFFFF0, 21);
  t.shiftOp     = makeTable<4> (ShiftOpRows,     0xFFFFFFFC, 19);
  t.readMer     = makeTable<1> (ReadMerRows,     0xFFFFFFF0, 25);
  t.shiftCarry  = makeTable<4> (ShiftCarryRows,  0xFFF9FFFF, 0);
  t.cond        = makeTable<17>(CondRows,        0xFFFFFFF0, 26);
  t.polarity    = makeTable<2> (PolarityRows,    0xFFFFFFFE, 8);
  t.flow        = makeTable<3> (FlowRows,        0xFFFFFFFC, 26);
  t.flush       = makeTable<2> (FlushRows,       0xFFFFFFFE, 25);
  t.seq         = makeTable<3> (SeqRows,         0xFFFFFFFC, 0);
  t.flagOp      = makeTable<6> (FlagOpRows,      0xFFFFFFF8, 0);
  t.psc         = makeTable<3> (PscRows,         0xFFFFFFFC, 6);
  t.pac         = makeTable<8> (PacRows,         0xFFFFFFF8, 9);
  t.tbs         = makeTable<8> (TbsRows,         0xFFFFFFF0, 12);
  t.config      = makeTable<2> (ConfigRows,      0xFFFFFFFE, 2);
  t.negTdlMrl   = makeTable<2> (NegTdlMrlRows,   0xFFFFFFFC, 0);
  t.negLsl      = makeTable<1> (NegLslRows,      0xFFFFFFFE, 0);
  t.writeMer    = makeTable<1> (WriteMerRows,    0xFFFFFFFE, 29);
  t.mtsr        = makeTable<2> (MtsrRows,        0xFFFFFFFC, 0);
  t.ramReg      = makeTable<2> (RamRegRows,      0xFFFFFFFE, 11);
  t.ramAddr     = makeTable<9> (RamAddrRows,     0xFFFFFE00, 2);
  t.ramDir      = makeTable<2> (RamDirRows,      0xFFFFFFFE, 28);
  t.typeClass   = makeTable<2> (TypeClassRows,   0xFFFFFFFF, 0);
  t.entryPrm    = makeTable<9> (EntryPrmRows,    0xFFFF1FFF, 0);
  t.entryRamReg = makeTable<2> (EntryRamRegRows, 0xFFFFF7FF, 0);
  t.entryMatch  = makeTable<2> (EntryMatchRows,  0xFFFFEFFF, 0);
  t.entryCond   = makeTable<6> (EntryCondRows,   0x00000000, 0);
  t.typeClass.sorted = true; // stored in name order, see the check below
  return t;
}();
// clang-format on

// Names compare byte by byte as unsigned bytes, blanks included.
constexpr int compareKeys(const KeywordKey &a, const KeywordKey &b) {
  for (std::size_t i = 0; i < KEY_LENGTH; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Rows in use, never more than a table has room for.
constexpr std::size_t rowsInUse(const KeywordTable &table) {
  return std::min<std::size_t>(table.count, MAX_TABLE_ROWS);
}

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

constexpr const KeywordEntry *findStoredRow(const KeywordTable &table, std::string_view name) {
  const KeywordKey key = makeKey(name);
  for (std::size_t i = 0; i < rowsInUse(table); ++i)
    if (compareKeys(table.rows[i].name, key) == 0) return &table.rows[i];
  return nullptr;
}

// A parser that got a word's class from the main table looks the same word
// up again in its own table: there it must carry the same class, and the
// same value where the main table's value is used as well.
constexpr bool agreesWithMain(const KeywordTable &table, const KeywordTable &main, bool sameValue) {
  for (std::size_t i = 0; i < rowsInUse(table); ++i) {
    const KeywordEntry &row = table.rows[i];
    const KeywordEntry *word = nullptr;
    for (std::size_t j = 0; j < rowsInUse(main); ++j)
      if (compareKeys(main.rows[j].name, row.name) == 0) word = &main.rows[j];
    if (word == nullptr || word->tokenClass != row.tokenClass) return false;
    if (sameValue && word->value != row.value) return false;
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
static_assert(findStoredRow(STORED_TABLES.main, "%INCLUDE") == nullptr,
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

// ---- Sorting and indexing, at build time and at run time ----

// A row's name without the key's padding.
constexpr std::string_view rowName(const KeywordEntry &row) {
  return keyword_index::keyPart(std::string_view(row.name.data(), KEY_LENGTH));
}

constexpr void buildIndex(KeywordTable &table) {
  table.indexed = false;
  table.classes = ClassSet{};
  table.slots.fill(0);
  table.slotKeys.fill(FREE_SLOT_KEY);
  table.slotClasses.fill(0);
  const std::size_t n = rowsInUse(table);
  for (std::size_t i = 0; i < n; ++i) {
    const IndexKey key = keyword_index::keyOf(rowName(table.rows[i]));
    std::size_t slot = keyword_index::keyHash(key);
    for (; table.slots[slot] != 0; slot = (slot + 1) % INDEX_SLOTS)
      if (table.slotKeys[slot] == key) return; // a name twice: no index
    table.slots[slot] = static_cast<std::uint8_t>(i + 1);
    table.slotKeys[slot] = key;
    table.slotClasses[slot] = table.rows[i].tokenClass;
    table.classes.add(table.rows[i].tokenClass);
  }
  table.indexed = true;
}

// Insertion: each row moves down past the rows whose names are greater, so
// rows move whole and equal names keep their order (the order an adjacent-
// exchange sort gives too).
constexpr void sortTable(KeywordTable &table) {
  if (table.sorted) return;
  const std::size_t n = rowsInUse(table);
  for (std::size_t i = 1; i < n; ++i) {
    const KeywordEntry row = table.rows[i];
    std::size_t j = i;
    for (; j > 0 && compareKeys(table.rows[j - 1].name, row.name) > 0; --j)
      table.rows[j] = table.rows[j - 1];
    table.rows[j] = row;
  }
  table.sorted = true;
  buildIndex(table);
}

// The tables that the directives search in name order, and those that the
// statement parsers search so.
constexpr KeywordTable KeywordTables::*DIRECTIVE_TABLES[] = {
    &KeywordTables::entryPrm, &KeywordTables::entryRamReg, &KeywordTables::entryMatch,
    &KeywordTables::entryCond, &KeywordTables::cond};
constexpr KeywordTable KeywordTables::*STATEMENT_TABLES[] = {
    &KeywordTables::shiftCarry, &KeywordTables::aSource,  &KeywordTables::bSource,
    &KeywordTables::auDest,     &KeywordTables::readMer,  &KeywordTables::shiftOp,
    &KeywordTables::entryCond,  &KeywordTables::polarity, &KeywordTables::flow,
    &KeywordTables::flush,      &KeywordTables::flagOp,   &KeywordTables::negLsl,
    &KeywordTables::writeMer,   &KeywordTables::psc,      &KeywordTables::negTdlMrl,
    &KeywordTables::mtsr,       &KeywordTables::pac,      &KeywordTables::tbs,
    &KeywordTables::config,     &KeywordTables::seq,      &KeywordTables::ramReg,
    &KeywordTables::ramAddr,    &KeywordTables::ramDir};

// Every table that a run searches in name order, the main table among them,
// sorted and indexed at build time: the same rows, keys and slots as sorting
// the stored tables gives, without its cost, or that of a copy, at every
// start.
constexpr KeywordTables PREPARED_TABLES = [] {
  KeywordTables t = STORED_TABLES;
  sortTable(t.main);
  for (KeywordTable KeywordTables::*table : DIRECTIVE_TABLES) sortTable(t.*table);
  for (KeywordTable KeywordTables::*table : STATEMENT_TABLES) sortTable(t.*table);
  return t;
}();

} // namespace

KeywordTables storedKeywordTables() { return STORED_TABLES; }

const KeywordTables &preparedKeywordTables() { return PREPARED_TABLES; }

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
