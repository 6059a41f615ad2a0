// The RAM transfer and the channel control subinstructions:
//
//   RAM register direction operand    register P or DIOB, direction <- or ->
//   RAM #0 -> operand                 operand PRM0..PRM7 or BY_DIOB
//
//   operand:  PRM0..PRM7 | BY_DIOB | #0 | even number 0..254 | ( channel , parameter )
//
//   [CHAN] item {, item}
//   item:     PIN := PAC | HIGH | LOW        PAC := pin action or transition
//             TBS := time base               CONFIG := BY_UCOD | P
//             NEG_TDL  NEG_MRL  NEG_LSL  WRITE_MER  ENABLE_MTSR  DISABLE_MTSR
//             MATCH_EQUAL  MATCH_GTE  SET flag  CLEAR flag  CIR
//
// RAM_ADDR is a 9-bit operand. Its top bit stays set for an address in the
// channel parameter area (an even byte address, or a channel and parameter
// number); the next one is set alone for BY_DIOB, and the one below it marks
// the #0 forms. The flag operation, NEG_TDL_MRL, NEG_LSL and the RAM
// direction lie in different places in different formats, so they are only
// kept here; format selection writes them once the format is known.
#include "assembler/token_fields.h"

#include <array>
#include <string_view>

namespace zelkor {

namespace {

// RAM_ADDR values of the #0 forms: the #0 mark alone when #0 is read; the
// mark added to the parameter number or to BY_DIOB when #0 is written.
constexpr std::uint32_t RAM_ZERO_OPERAND = 64;

constexpr std::uint32_t RAM_ADDRESS_LIMIT = 254; // the last even byte of the area
constexpr std::uint32_t CHANNEL_LIMIT = 15;
constexpr std::uint32_t PARAMETER_LIMIT = 7;
constexpr std::uint32_t PARAMETERS_PER_CHANNEL = 8;

constexpr ClassSet TO_SEPARATOR{TK_SEMICOLON, TK_PERIOD};
constexpr ClassSet TO_ITEM{TK_COMMA, TK_SEMICOLON, TK_PERIOD};
constexpr ClassSet IDENTIFIER{TK_IDENT};
// A separator or the end of the file, in one set test.
constexpr ClassSet SEPARATOR_OR_FILE_END{TK_SEMICOLON, TK_PERIOD, TK_EOF};

StatementState &statement(Context &ctx) { return ctx.store.statement; }

bool isClass(const Context &ctx, TokenClass tokenClass) {
  return ctx.token.currentClass == tokenClass;
}

// The end of a subinstruction: ";", "." or the end of the file.
bool atSubinstructionEnd(const Context &ctx) {
  return SEPARATOR_OR_FILE_END.contains(ctx.token.currentClass);
}

// A number as the user wrote it, 0..65535: 65534 is far above the RAM, not -2.
std::uint32_t writtenValue(const Context &ctx) {
  return static_cast<std::uint32_t>(ctx.token.tokenValue) & 0xFFFF;
}

// Only names carry their own text; after any other token the text still
// holds the last name read.
bool isName(TokenClass c) {
  return c == TK_IDENT || c <= KW_NOTABLES || c == KW_PAGE || c == KW_MACRO || c >= KW_AU;
}

// --- RAM ------------------------------------------------------------------

// The arrow's value from RamDirTable; the scanner gives arrows no text.
void readDirection(Context &ctx) {
  constexpr FixedRow FROM = fixedRow(&KeywordTables::ramDir, "<-");
  constexpr FixedRow TO = fixedRow(&KeywordTables::ramDir, "->");
  const FixedRow row = isClass(ctx, TK_FROM) ? FROM : isClass(ctx, TK_TO) ? TO : FixedRow{};
  if (row.found) {
    statement(ctx).ramDirection = static_cast<std::uint8_t>(row.value);
  } else {
    reportError(ctx, 25);
    // The operand is looked for in the next token, but never beyond the end
    // of the subinstruction: that would take in the next statement.
    if (atSubinstructionEnd(ctx)) return;
  }
  // A name there is a parameter or BY_DIOB, or refused as an operand.
  nextNameToLookUp(ctx);
}

// An even byte address of the parameter area; the number stays current.
void readAddress(Context &ctx) {
  const std::uint32_t address = writtenValue(ctx);
  if (address > RAM_ADDRESS_LIMIT)
    reportError(ctx, 26);
  else if (address % 2 != 0)
    reportError(ctx, 27);
  else
    writeField(statement(ctx).word, RAM_ADDR_VALUE, address / 2);
}

// "(" channel "," parameter ")"; the ")" stays current.
void readChannelParameter(Context &ctx) {
  nextToken(ctx);
  if (!expectClass(ctx, {TK_NUMBER}, 28, TO_SEPARATOR)) return;
  const std::uint32_t channel = writtenValue(ctx);
  if (channel > CHANNEL_LIMIT) {
    reportError(ctx, 29);
    skipToClasses(ctx, TO_SEPARATOR);
    return;
  }
  nextToken(ctx);
  if (!expectClass(ctx, {TK_COMMA}, 30, TO_SEPARATOR)) return;
  nextToken(ctx);
  if (!expectClass(ctx, {TK_NUMBER}, 79, TO_SEPARATOR)) return;
  const std::uint32_t parameter = writtenValue(ctx);
  if (parameter > PARAMETER_LIMIT) {
    reportError(ctx, 32);
    skipToClasses(ctx, TO_SEPARATOR);
    return;
  }
  writeField(statement(ctx).word, RAM_ADDR_VALUE, PARAMETERS_PER_CHANNEL * channel + parameter);
  nextToken(ctx);
  expectClass(ctx, {TK_RPAREN}, 66, TO_SEPARATOR);
}

void readAddressOperand(Context &ctx) {
  if (isClass(ctx, TK_NUMBER)) {
    readAddress(ctx);
  } else if (isClass(ctx, TK_LPAREN)) {
    readChannelParameter(ctx);
  } else {
    reportError(ctx, 33);
    skipToClasses(ctx, TO_SEPARATOR);
  }
}

// #0 as the operand of P or DIOB: it can be read, never written.
void readZeroOperand(Context &ctx) {
  reportIncompatible(ctx, 151);
  if (statement(ctx).ramDirection == 1) {
    reportError(ctx, 142);
    skipToClasses(ctx, TO_SEPARATOR);
  } else if (writtenValue(ctx) != 0) {
    reportError(ctx, 141);
    skipToClasses(ctx, TO_SEPARATOR);
  } else {
    writeField(statement(ctx).word, RAM_ADDR, RAM_ZERO_OPERAND);
  }
}

// RAM P|DIOB <-|-> operand, with the register already placed.
void readRegisterTransfer(Context &ctx) {
  nextToken(ctx);
  readDirection(ctx);
  if (setFieldFromToken(ctx, IDENTIFIER, PREPARED_KEYWORDS.ramAddr, 0, {}))
    return; // PRMn or BY_DIOB
  if (isClass(ctx, TK_IMMEDIATE))
    readZeroOperand(ctx);
  else
    readAddressOperand(ctx);
}

// The operand written from #0: a parameter or BY_DIOB, never an address.
void readZeroSource(Context &ctx) {
  if (!setFieldFromToken(ctx, IDENTIFIER, PREPARED_KEYWORDS.ramAddr, 0, {})) {
    if (isClass(ctx, TK_NUMBER) || isClass(ctx, TK_LPAREN))
      reportError(ctx, 143);
    else if (isClass(ctx, TK_IMMEDIATE) || isClass(ctx, TK_HASH))
      reportError(ctx, 142);
    else
      reportError(ctx, 28);
    skipToClasses(ctx, TO_SEPARATOR);
  }
  MicroWord &word = statement(ctx).word;
  word |= RAM_ZERO_OPERAND << RAM_ADDR.shift;
}

// RAM #0 -> operand.
void readZeroTransfer(Context &ctx) {
  if (!expectClass(ctx, {TK_IMMEDIATE}, 140, TO_SEPARATOR)) return;
  reportIncompatible(ctx, 151);
  if (writtenValue(ctx) != 0) {
    reportError(ctx, 141);
    skipToClasses(ctx, TO_SEPARATOR);
    return;
  }
  nextToken(ctx);
  if (isClass(ctx, TK_FROM)) reportError(ctx, 142);
  if (!expectClass(ctx, {TK_TO}, 144, TO_SEPARATOR)) return;
  statement(ctx).ramDirection = 1;
  nextNameToLookUp(ctx);
  readZeroSource(ctx);
}

// --- Channel items --------------------------------------------------------

// name := value, for PIN, PAC and TBS; inline in each, with its classes, its
// table and its error known there.
[[gnu::always_inline]] inline void readAssignedValue(Context &ctx, ClassSet valueClasses,
                                                     const KeywordTable &table, int errorNumber) {
  nextToken(ctx);
  if (!expectClass(ctx, {TK_ASSIGN}, 37, TO_ITEM)) return;
  nextNameToLookUp(ctx);
  if (setFieldFromToken(ctx, valueClasses, table, errorNumber, TO_ITEM)) nextToken(ctx);
}

void pinItem(Context &ctx) {
  StatementState &st = statement(ctx);
  st.pinGiven = true;
  st.usedGroups.add(GRP_PSC);
  readAssignedValue(ctx, {TK_IDENT, KW_PAC}, PREPARED_KEYWORDS.psc, 38);
}

void pacItem(Context &ctx) {
  StatementState &st = statement(ctx);
  st.pacGiven = true;
  st.usedGroups.add(GRP_PAC);
  readAssignedValue(ctx, IDENTIFIER, PREPARED_KEYWORDS.pac, 68);
}

// TBS shares bit 12 with PIN_COND and bits 14-13 with NEG_TDL_MRL in format 3.
void tbsItem(Context &ctx) {
  StatementState &st = statement(ctx);
  if (st.pinBranch) reportError(ctx, 139);
  if (st.usedGroups.contains(GRP_NEG_TDL_MRL)) reportError(ctx, 145);
  st.tbsGiven = true;
  st.usedGroups.add(GRP_TBS);
  readAssignedValue(ctx, IDENTIFIER, PREPARED_KEYWORDS.tbs, 69);
}

// NEG_TDL and NEG_MRL together clear both bits of the field. They are the
// two words of their class, so the text tells the row of NegTdlMrlTable.
void negTdlMrlItem(Context &ctx) {
  static_assert(classHasWords(KW_NEG_TDL_MRL, {"NEG_TDL", "NEG_MRL"}));
  constexpr FixedRow TDL = fixedRow(&KeywordTables::negTdlMrl, "NEG_TDL");
  constexpr FixedRow MRL = fixedRow(&KeywordTables::negTdlMrl, "NEG_MRL");
  static_assert(TDL.found && MRL.found);
  StatementState &st = statement(ctx);
  if (st.tbsGiven) {
    reportError(ctx, 145);
    nextToken(ctx);
    return;
  }
  const auto value =
      static_cast<std::uint8_t>(ctx.token.tokenText == "NEG_TDL" ? TDL.value : MRL.value);
  st.negTdlMrlValue = st.usedGroups.contains(GRP_NEG_TDL_MRL)
                          ? static_cast<std::uint8_t>(st.negTdlMrlValue & value)
                          : value;
  st.usedGroups.add(GRP_NEG_TDL_MRL);
  nextToken(ctx);
}

void negLslItem(Context &ctx) {
  StatementState &st = statement(ctx);
  st.usedGroups.add(GRP_NEG_LSL);
  st.negLslValue = static_cast<std::uint8_t>(fixedRow(&KeywordTables::negLsl, "NEG_LSL").value);
  nextToken(ctx);
}

// WRITE_MER is the one word of its class.
void writeMerItem(Context &ctx) {
  static_assert(classHasWords(KW_WRITE_MER, {"WRITE_MER"}));
  constexpr FixedRow WRITE_MER = fixedRow(&KeywordTables::writeMer, "WRITE_MER");
  static_assert(WRITE_MER.found);
  StatementState &st = statement(ctx);
  st.usedGroups.add(GRP_WRITE_MER);
  st.writeMerGiven = true;
  setFixedField(st.word, WRITE_MER);
  nextToken(ctx);
}

// ENABLE_MTSR and DISABLE_MTSR, the two words of the class.
void mtsrItem(Context &ctx) {
  static_assert(classHasWords(KW_MTSR, {"ENABLE_MTSR", "DISABLE_MTSR"}));
  constexpr FixedRow ENABLE = fixedRow(&KeywordTables::mtsr, "ENABLE_MTSR");
  constexpr FixedRow DISABLE = fixedRow(&KeywordTables::mtsr, "DISABLE_MTSR");
  static_assert(ENABLE.found && DISABLE.found);
  StatementState &st = statement(ctx);
  st.usedGroups.add(GRP_MTSR);
  setFixedField(st.word, ctx.token.tokenText == "ENABLE_MTSR" ? ENABLE : DISABLE);
  nextToken(ctx);
}

// CONFIG := BY_UCOD or P. P is a register name, so the value is taken as a
// name whatever its class. CONFIG uses the bits of PAC, TBS and PSC itself.
void configItem(Context &ctx) {
  StatementState &st = statement(ctx);
  st.usedGroups.add(GRP_CONFIG);
  nextToken(ctx);
  if (!expectClass(ctx, {TK_ASSIGN}, 37, TO_ITEM)) return;
  nextToken(ctx);
  if (st.pacGiven) reportError(ctx, 100);
  if (st.tbsGiven) reportError(ctx, 101);
  if (st.pinGiven) reportError(ctx, 102);
  st.configGiven = true;
  const ClassSet valueClass =
      isName(ctx.token.currentClass) ? ClassSet{ctx.token.currentClass} : ClassSet{};
  if (setFieldFromToken(ctx, valueClass, PREPARED_KEYWORDS.config, 224, TO_ITEM)) nextToken(ctx);
}

// MATCH_EQUAL and MATCH_GTE are whole-word masks in the main keyword table,
// the two words of their class there.
void matchItem(Context &ctx) {
  static_assert(classHasWords(KW_MATCH, {"MATCH_EQUAL", "MATCH_GTE"}));
  constexpr FixedRow EQUAL = fixedRow(&KeywordTables::main, "MATCH_EQUAL");
  constexpr FixedRow GTE = fixedRow(&KeywordTables::main, "MATCH_GTE");
  static_assert(EQUAL.found && GTE.found);
  StatementState &st = statement(ctx);
  reportIncompatible(ctx, 150);
  st.usedGroups.add(GRP_MATCH);
  st.word &= ctx.token.tokenText == "MATCH_EQUAL" ? EQUAL.value : GTE.value;
  nextToken(ctx);
}

// SET or CLEAR, then FLAG0, FLAG1 or FLAG2: the operation is the row of
// FlagOpTable named by both words, SET_FLAG1 for example. SET and CLEAR are
// the two words of their class, and the table holds just the six names they
// make with a flag name, each shorter than a key: the two words name a row
// exactly when the flag's text is a flag name, and the row is one of six
// found when the program is built.
constexpr std::array<std::string_view, 3> FLAG_NAMES = {"FLAG0", "FLAG1", "FLAG2"};
constexpr std::array<std::array<FixedRow, 3>, 2> FLAG_OP_ROWS = {{
    {fixedRow(&KeywordTables::flagOp, "CLEAR_FLAG0"),
     fixedRow(&KeywordTables::flagOp, "CLEAR_FLAG1"),
     fixedRow(&KeywordTables::flagOp, "CLEAR_FLAG2")},
    {fixedRow(&KeywordTables::flagOp, "SET_FLAG0"), fixedRow(&KeywordTables::flagOp, "SET_FLAG1"),
     fixedRow(&KeywordTables::flagOp, "SET_FLAG2")},
}};
static_assert(classHasWords(KW_FLAG_OP, {"SET", "CLEAR"}));
static_assert(std::string_view("CLEAR_FLAG0").size() < KEY_LENGTH);
static_assert(PREPARED_KEYWORDS.flagOp.count == 6);

constexpr bool flagOpRowsFound() {
  for (const auto &operation : FLAG_OP_ROWS)
    for (const FixedRow &row : operation)
      if (!row.found) return false;
  return true;
}
static_assert(flagOpRowsFound());

void flagItem(Context &ctx) {
  StatementState &st = statement(ctx);
  if (st.usedGroups.contains(GRP_FLAG)) {
    reportError(ctx, 200);
    skipToClasses(ctx, TO_ITEM);
    return;
  }
  st.usedGroups.add(GRP_FLAG);
  const NameText &text = ctx.token.tokenText;
  const std::size_t operation = text == "SET" ? 1 : 0;
  nextNameToLookUp(ctx);
  const bool flagName = isClass(ctx, TK_IDENT);
  std::size_t flag = FLAG_NAMES.size();
  if (flagName)
    for (std::size_t f = 0; f < FLAG_NAMES.size(); ++f)
      if (text == FLAG_NAMES[f]) flag = f;
  if (flag == 2) reportIncompatible(ctx, 153);
  if (flag < FLAG_NAMES.size())
    st.flagOpValue = static_cast<std::uint8_t>(FLAG_OP_ROWS[operation][flag].value);
  else
    reportError(ctx, 70);
  // A missing flag name must not take the ";" or "." after it along.
  if (!atSubinstructionEnd(ctx)) nextToken(ctx);
}

void cirItem(Context &ctx) {
  StatementState &st = statement(ctx);
  st.usedGroups.add(GRP_CIR);
  writeField(st.word, CIR, 0);
  nextToken(ctx);
}

void readChannelItem(Context &ctx) {
  switch (ctx.token.currentClass) {
  case TK_COMMA: nextToken(ctx); break;
  case KW_PIN: pinItem(ctx); break;
  case KW_PAC: pacItem(ctx); break;
  case KW_TBS: tbsItem(ctx); break;
  case KW_NEG_TDL_MRL: negTdlMrlItem(ctx); break;
  case KW_NEG_LSL: negLslItem(ctx); break;
  case KW_WRITE_MER: writeMerItem(ctx); break;
  case KW_MTSR: mtsrItem(ctx); break;
  case KW_CONFIG: configItem(ctx); break;
  case KW_MATCH: matchItem(ctx); break;
  case KW_FLAG_OP: flagItem(ctx); break;
  case KW_CIR: cirItem(ctx); break;
  default:
    reportError(ctx, 39);
    skipToClasses(ctx, TO_ITEM);
    break;
  }
}

} // namespace

void parseRamSubinstruction(Context &ctx) {
  StatementState &st = statement(ctx);
  if (st.usedGroups.contains(GRP_RAM)) {
    reportError(ctx, 201);
    skipToClasses(ctx, TO_ITEM);
    return;
  }
  st.usedGroups.add(GRP_RAM);
  // P and DIOB are register names: read without their class, they are
  // names whose row RamRegTable holds, and any other name is refused by
  // readZeroTransfer as it would be with its class.
  nextNameToLookUp(ctx);
  if (setFieldFromToken(ctx, IDENTIFIER, PREPARED_KEYWORDS.ramReg, 0, {}))
    readRegisterTransfer(ctx);
  else
    readZeroTransfer(ctx);
  // Step over the last operand token.
  if (!atSubinstructionEnd(ctx)) nextToken(ctx);
}

void parseChannelSubinstruction(Context &ctx) {
  // The comma after an item is taken at once, as readChannelItem takes a
  // comma where an item should stand.
  while (!atSubinstructionEnd(ctx)) {
    readChannelItem(ctx);
    if (isClass(ctx, TK_COMMA)) nextToken(ctx);
  }
  const StatementState &st = statement(ctx);
  // CONFIG takes the bits of PAC, TBS and PSC, in either order.
  if (st.configGiven && (st.pacGiven || st.tbsGiven || st.pinGiven)) reportError(ctx, 39);
}

} // namespace zelkor
