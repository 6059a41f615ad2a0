// The arithmetic-unit subinstruction: an assignment of a small expression over
// the A and B buses to an AU register, the SHIFT and CCL controls, and the
// read of the match register onto the A bus.
//
//   [AU] item {[,] item}
//   item:        READ_MER | SHIFT | NSHIFT | CCL | NCCL | destination operator term {term}
//   operator:    :=  :=<<  :=>>  :=R>
//   term:        + | source | - source | ! source | ! 0 | MAX | 32768 | 1 | 65535 | - 1
//                | 0 (the source ZERO) | #n | IMMED_0 | IMMED_1 | any other number n
//
// The first source is the A operand and a later one the B operand. The AU adds
// them; AU_MODE carries the carry-in and the complement of the B operand, both
// active low. Immediate data takes the place of the B bus (format 4).
#include "assembler/token_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelkor {

namespace {

// AU_MODE bits, each active when cleared.
constexpr std::uint32_t CARRY_IN = 0b10;      // a carry of 1 into the adder
constexpr std::uint32_t COMPLEMENT_B = 0b01;  // the B operand enters complemented
constexpr std::uint32_t A_SRC_ALL_ONES = 0xF; // an A_SRC that READ_MER can AND into

constexpr std::uint32_t NUMBER_MINUS_ONE = 0xFFFF;
constexpr std::uint32_t NUMBER_MAX = 0x8000;
constexpr std::uint32_t IMMEDIATE_LIMIT = 255;

constexpr ClassSet TO_ITEM{TK_COMMA, TK_SEMICOLON, TK_PERIOD};
// Where a term or an item ends, the end of the file included: one set test.
constexpr ClassSet TERM_OR_FILE_END{TK_COMMA, TK_SEMICOLON, TK_PERIOD, TK_EOF};
constexpr ClassSet ITEM_OR_FILE_END{TK_SEMICOLON, TK_PERIOD, TK_EOF};
// Where a broken subtraction resumes.
constexpr ClassSet AFTER_SUBTRACTION{TK_COMMA, TK_PERIOD, TK_COLON};
// A register name with its class, or read without it (after the AU keyword
// or a comma): AuDestTable holds the register names alone, so a name that it
// holds is one, and an identifier read with its class is none of its words.
constexpr ClassSet REGISTER_NAMES{KW_REGISTER, TK_IDENT};

// State of one AU subinstruction; the second half belongs to its assignment.
struct AuState {
  bool aSourceInOp = false; // an A operand has been taken
  bool bBusUsed = false;    // a B operand or MAX holds the B bus
  // The A operand found the B bus free; READ_MER may move it there if it is
  // also a B source. Its name is kept as far as a look-up compares it.
  bool moveCandidate = false;
  std::array<char, 16> moveName{}; // room for a name of the token text copied whole
  static_assert(KEY_LENGTH <= 16 && NameText::CAPACITY >= 16);
  std::size_t moveNameLength = 0;
  bool immediateHere = false;
  bool constantUsed = false; // +1 or MAX
  bool minusOneUsed = false;
  bool subtractUsed = false;
  bool complementUsed = false;
};

bool isClass(const Context &ctx, TokenClass tokenClass) {
  return ctx.token.currentClass == tokenClass;
}

bool atItemEnd(const Context &ctx) { return ITEM_OR_FILE_END.contains(ctx.token.currentClass); }

bool atTermEnd(const Context &ctx) { return TERM_OR_FILE_END.contains(ctx.token.currentClass); }

// A number as the user wrote it, 0..65535.
std::uint32_t numberValue(const Context &ctx) {
  return static_cast<std::uint32_t>(ctx.token.tokenValue) & 0xFFFF;
}

bool isNumber(const Context &ctx, std::uint32_t value) {
  return isClass(ctx, TK_NUMBER) && numberValue(ctx) == value;
}

MicroWord &word(Context &ctx) { return ctx.store.statement.word; }

// The next token of an assignment's terms. A name there is an operand, one
// of the words IMMED_0, IMMED_1 and MAX, or refused: only the refusal needs
// the class of a reserved word (refusedNameError), so names are read without
// the main table's look-up and arrive as identifiers. The operand tables
// hold no reserved word but register names (field_setters_test.cpp).
void nextTermToken(Context &ctx) { nextNameToLookUp(ctx); }

// The error for a name that is no term: 54 for an identifier or a register
// name, 61 for any other reserved word, by the class the scanner would have
// given it.
int refusedNameError(const Context &ctx) {
  const NameText &text = ctx.token.tokenText;
  const TokenClass c = nameClassInPlace(PREPARED_KEYWORDS.main, text.data(), text.size(), TK_IDENT);
  return c == TK_IDENT || c == KW_REGISTER ? 54 : 61;
}

void activateModeBits(Context &ctx, std::uint32_t bits) {
  andInField(word(ctx), AU_MODE.mask, AU_MODE.shift, ~bits & 0b11);
}

// --- Operands ---------------------------------------------------------------

// Where an operand's name comes from: the current token, an identifier or a
// register name, or the number 0, which is the source ZERO. Each has its own
// copy of the operand functions, so that neither tests which it is.
enum class OperandName { TOKEN, ZERO };

constexpr std::string_view ZERO_NAME = "ZERO";
static_assert(ZERO_NAME.size() <= KEY_LENGTH); // kept whole as a move candidate
// ZERO's rows in the operand tables, found when the program is built.
constexpr FixedRow ZERO_IN_A = fixedRow(&KeywordTables::aSource, ZERO_NAME);
constexpr FixedRow ZERO_IN_B = fixedRow(&KeywordTables::bSource, ZERO_NAME);

// The value of the operand's name in a table, when it is one of its words:
// the token text's key is read in place (tokenRowValue), ZERO's is known
// when the program is built.
template <OperandName Name, KeywordTable KeywordTables::*Table>
bool operandValue(const Context &ctx, std::uint32_t &value) {
  if constexpr (Name == OperandName::TOKEN) {
    return tokenRowValue(ctx, PREPARED_KEYWORDS.*Table, value);
  } else {
    static_assert(Table == &KeywordTables::aSource || Table == &KeywordTables::bSource);
    constexpr FixedRow ZERO = Table == &KeywordTables::aSource ? ZERO_IN_A : ZERO_IN_B;
    value = ZERO.value;
    return ZERO.found;
  }
}

// The B bus, when it is free. Inline where it is tried: its callers have the
// bus state and the token at hand.
template <OperandName Name>
[[gnu::always_inline]] inline bool tryBOperand(Context &ctx, AuState &au) {
  if (au.bBusUsed) return false;
  std::uint32_t value = 0;
  if (!operandValue<Name, &KeywordTables::bSource>(ctx, value)) return false;
  au.bBusUsed = true;
  writeField(word(ctx), B_SRC, value);
  nextTermToken(ctx);
  return true;
}

// Whether every B source is an A source too: a name that BSourceTable holds
// is then a source at all, and a later source is looked up there alone.
consteval bool bSourcesAreASources() {
  const KeywordTable &b = PREPARED_KEYWORDS.bSource;
  for (std::size_t i = 0; i < b.count; ++i)
    if (!lookupKeyword(PREPARED_KEYWORDS.aSource, keyword_rows::rowName(b.rows[i])).found)
      return false;
  return true;
}
static_assert(bSourcesAreASources());

// The first source of a subinstruction goes on the A bus, unless READ_MER
// holds it; then, and for every later source, the B bus is tried. A refusal
// leaves the token for the caller to report and step over.
template <OperandName Name> bool tryAOperand(Context &ctx, AuState &au) {
  StatementState &st = ctx.store.statement;
  if (au.aSourceInOp || st.readMerUsed) return tryBOperand<Name>(ctx, au);
  std::uint32_t value = 0;
  if (!operandValue<Name, &KeywordTables::aSource>(ctx, value)) return false;
  au.aSourceInOp = true;
  st.aSourceGiven = true;
  writeField(word(ctx), A_SRC, value);
  // A later READ_MER may move this operand over to a free B bus. The name is
  // kept before the next token: it may be the token text, which that
  // replaces. Only one operand of a subinstruction takes the A bus so.
  if (!au.bBusUsed) {
    au.moveCandidate = true;
    if constexpr (Name == OperandName::TOKEN) {
      const NameText &text = ctx.token.tokenText;
      au.moveNameLength = std::min(text.size(), KEY_LENGTH);
      // The token text holds sixteen bytes: they are copied in one move.
      std::memcpy(au.moveName.data(), text.data(), au.moveName.size());
    } else {
      au.moveNameLength = ZERO_NAME.size();
      std::copy_n(ZERO_NAME.data(), ZERO_NAME.size(), au.moveName.data());
    }
  }
  nextTermToken(ctx);
  return true;
}

void takeMax(Context &ctx, AuState &au) {
  if (au.constantUsed || au.bBusUsed) {
    reportError(ctx, 60);
  } else {
    activateModeBits(ctx, CARRY_IN | COMPLEMENT_B);
    au.constantUsed = true;
    au.bBusUsed = true;
  }
  nextTermToken(ctx);
}

void takeCarry(Context &ctx, AuState &au) {
  activateModeBits(ctx, CARRY_IN);
  au.constantUsed = true;
  nextTermToken(ctx);
}

void takeMinusOne(Context &ctx, AuState &au) {
  if (au.minusOneUsed) reportError(ctx, 61);
  au.minusOneUsed = true;
  nextTermToken(ctx);
}

// Eight bits of data in place of the B bus; the word takes format 4.
void takeImmediate(Context &ctx, AuState &au, std::uint32_t value) {
  StatementState &st = ctx.store.statement;
  if (au.immediateHere) {
    reportError(ctx, 59);
  } else {
    au.immediateHere = true;
    st.immediateGiven = true;
    st.usedGroups.add(GRP_IMMEDIATE);
    if (value > IMMEDIATE_LIMIT)
      reportError(ctx, 57);
    else
      writeField(st.word, IMM, value);
  }
  nextTermToken(ctx);
}

// --- Terms ------------------------------------------------------------------

// An identifier or a register name.
void nameTerm(Context &ctx, AuState &au) {
  const std::string_view name = ctx.token.tokenText;
  if (name == "IMMED_0" || name == "IMMED_1") {
    takeImmediate(ctx, au, name == "IMMED_1" ? 1 : 0);
  } else if (tryAOperand<OperandName::TOKEN>(ctx, au)) {
    return;
  } else if (name == "MAX") {
    takeMax(ctx, au);
  } else {
    reportError(ctx, refusedNameError(ctx));
    nextTermToken(ctx);
  }
}

// The number 0, the source ZERO.
void zeroTerm(Context &ctx, AuState &au) {
  if (tryAOperand<OperandName::ZERO>(ctx, au)) return;
  reportError(ctx, 54);
  nextTermToken(ctx);
}

// The current token as a B operand: an identifier, a register name or the
// number 0. Any other token names nothing (its tokenText may still hold an
// earlier word).
bool tryBOperandToken(Context &ctx, AuState &au) {
  if (isClass(ctx, TK_IDENT) || isClass(ctx, KW_REGISTER))
    return tryBOperand<OperandName::TOKEN>(ctx, au);
  if (isNumber(ctx, 0)) return tryBOperand<OperandName::ZERO>(ctx, au);
  return false;
}

// ! source, or ! 0 for the complement of ZERO.
void complementTerm(Context &ctx, AuState &au) {
  activateModeBits(ctx, COMPLEMENT_B);
  au.complementUsed = true;
  nextTermToken(ctx);
  if (isClass(ctx, TK_NUMBER) && numberValue(ctx) != 0) reportError(ctx, 94);
  if (tryBOperandToken(ctx, au)) return;
  reportError(ctx, 54);
  // The end of the expression stays, so that a bare ! does not swallow the
  // separator or the full stop after it.
  if (!atTermEnd(ctx)) nextTermToken(ctx);
}

// - source, or - 1.
void subtractTerm(Context &ctx, AuState &au) {
  nextTermToken(ctx);
  if (isClass(ctx, TK_IDENT) || isClass(ctx, KW_REGISTER)) {
    if (tryBOperand<OperandName::TOKEN>(ctx, au)) {
      if (au.subtractUsed) reportError(ctx, 61);
      au.subtractUsed = true;
    } else {
      reportError(ctx, refusedNameError(ctx));
      skipToClasses(ctx, AFTER_SUBTRACTION);
    }
  } else if (isClass(ctx, TK_NUMBER)) {
    if (numberValue(ctx) == 1) {
      takeMinusOne(ctx, au);
    } else {
      reportError(ctx, 61);
      nextTermToken(ctx);
    }
  } else {
    reportError(ctx, 61);
    skipToClasses(ctx, AFTER_SUBTRACTION);
  }
}

void numberTerm(Context &ctx, AuState &au) {
  const std::uint32_t value = numberValue(ctx);
  if (value == 0)
    zeroTerm(ctx, au);
  else if (value == 1)
    takeCarry(ctx, au);
  else if (value == NUMBER_MINUS_ONE)
    takeMinusOne(ctx, au);
  else if (value == NUMBER_MAX)
    takeMax(ctx, au);
  else
    takeImmediate(ctx, au, value);
}

void readTerm(Context &ctx, AuState &au) {
  switch (ctx.token.currentClass) {
  case TK_IMMEDIATE: takeImmediate(ctx, au, numberValue(ctx)); break;
  case TK_IDENT:
  case KW_REGISTER: nameTerm(ctx, au); break;
  case TK_BANG: complementTerm(ctx, au); break;
  case TK_PLUS: nextTermToken(ctx); break;
  case TK_NUMBER: numberTerm(ctx, au); break;
  case TK_MINUS: subtractTerm(ctx, au); break;
  default:
    reportError(ctx, 61);
    nextTermToken(ctx);
    break;
  }
}

// --- Assignment -------------------------------------------------------------

// The shift operation of an assignment operator, from ShiftOpTable; false
// when the token is no assignment operator.
bool setShiftOperation(Context &ctx) {
  MicroWord &w = word(ctx);
  constexpr auto TABLE = &KeywordTables::shiftOp;
  switch (ctx.token.currentClass) {
  case TK_ASSIGN: setFixedField(w, fixedRow(TABLE, ":=")); return true;
  case TK_ASSIGN_SHL: setFixedField(w, fixedRow(TABLE, ":=<<")); return true;
  case TK_ASSIGN_SHR: setFixedField(w, fixedRow(TABLE, ":=>>")); return true;
  case TK_ASSIGN_ROTATE: setFixedField(w, fixedRow(TABLE, ":=R>")); return true;
  default: return false;
  }
}

void readDestination(Context &ctx) {
  if (!setFieldFromToken(ctx, REGISTER_NAMES, PREPARED_KEYWORDS.auDest, 52, {})) return;
  StatementState &st = ctx.store.statement;
  const std::string_view name = ctx.token.tokenText;
  if (name == "CHAN_REG" || name == "CHAN_DEC") st.destChanReg = true;
  if (name == "SR") st.destSR = true;
  nextToken(ctx);
}

// The forms the adder cannot carry out at once.
bool impossibleCombination(const AuState &au) {
  const bool plusOneOrMax = au.constantUsed;
  return (au.minusOneUsed && au.bBusUsed && !au.subtractUsed) ||
         (au.immediateHere && (au.bBusUsed || plusOneOrMax || au.minusOneUsed)) ||
         (au.minusOneUsed && plusOneOrMax) || (au.subtractUsed && plusOneOrMax) ||
         (au.subtractUsed && au.complementUsed);
}

// A - B is A + !B + 1, A - 1 is A + !ZERO, and A - B - 1 is A + !B.
void finishAssignment(Context &ctx, const AuState &au) {
  if (au.subtractUsed && au.minusOneUsed)
    activateModeBits(ctx, COMPLEMENT_B);
  else if (au.subtractUsed)
    activateModeBits(ctx, CARRY_IN | COMPLEMENT_B);
  else if (au.minusOneUsed)
    activateModeBits(ctx, COMPLEMENT_B);
  if (au.bBusUsed || au.constantUsed || au.minusOneUsed || au.subtractUsed)
    ctx.store.statement.usedGroups.add(GRP_B_BUS);
  if (impossibleCombination(au)) reportError(ctx, 61);
}

// Read once in a subinstruction at most (a second one is refused by
// readItem), so the assignment's half of the state is still as new.
void readAssignment(Context &ctx, AuState &au) {
  ctx.store.statement.usedGroups.add(GRP_AU);
  readDestination(ctx);
  if (!setShiftOperation(ctx)) {
    reportError(ctx, 53);
  } else {
    nextTermToken(ctx);
    // A "+" after a term is taken at once, as readTerm takes it.
    while (!atTermEnd(ctx)) {
      readTerm(ctx, au);
      if (isClass(ctx, TK_PLUS)) nextTermToken(ctx);
    }
  }
  finishAssignment(ctx, au);
}

// --- Items ------------------------------------------------------------------

// READ_MER drives the A bus. An A operand that can also stand on the B bus,
// and finds it free, gives way to it. Immediate data lies where the B bus
// would be, so it leaves no room for the move.
void readMerItem(Context &ctx, AuState &au) {
  StatementState &st = ctx.store.statement;
  st.readMerUsed = true;
  if (au.moveCandidate && !au.bBusUsed && !st.immediateGiven) {
    const KeywordHit move =
        lookupKeyword(PREPARED_KEYWORDS.bSource, {au.moveName.data(), au.moveNameLength});
    if (move.found) {
      writeField(st.word, A_SRC, A_SRC_ALL_ONES);
      writeField(st.word, B_SRC, move.value);
      st.aSourceGiven = false;
      au.aSourceInOp = false;
    }
  }
  setFixedField(st.word, fixedRow(&KeywordTables::readMer, "READ_MER"));
  if (ctx.store.carry.prevWriteMer) reportError(ctx, 50);
  if (st.aSourceGiven) reportError(ctx, 51);
  nextToken(ctx);
}

// SHIFT, NSHIFT, CCL or NCCL, the four words of the class: the text tells
// the row of ShiftCarryTable.
void shiftCarryItem(Context &ctx) {
  static_assert(classHasWords(KW_SHIFT_CARRY, {"SHIFT", "NSHIFT", "CCL", "NCCL"}));
  constexpr FixedRow SHIFT = fixedRow(&KeywordTables::shiftCarry, "SHIFT");
  constexpr FixedRow NSHIFT = fixedRow(&KeywordTables::shiftCarry, "NSHIFT");
  constexpr FixedRow CCL = fixedRow(&KeywordTables::shiftCarry, "CCL");
  constexpr FixedRow NCCL = fixedRow(&KeywordTables::shiftCarry, "NCCL");
  static_assert(SHIFT.found && NSHIFT.found && CCL.found && NCCL.found);
  StatementState &st = ctx.store.statement;
  const NameText &text = ctx.token.tokenText;
  st.usedGroups.add(GRP_SHIFT);
  if (text == "SHIFT") {
    st.shiftUsed = true;
    setFixedField(st.word, SHIFT);
  } else {
    setFixedField(st.word, text == "NSHIFT" ? NSHIFT : text == "CCL" ? CCL : NCCL);
  }
  nextToken(ctx);
}

// The class of an item's first name read without it (after the AU keyword
// or a comma), as far as the items tell it: READ_MER and the SHIFT/CARRY
// words, the only words of their classes, each of a length of its own; any
// other name is an identifier here, as a destination looked up in
// AuDestTable.
TokenClass itemClassOfName(const NameText &text) {
  static_assert(classHasWords(KW_READ_MER, {"READ_MER"}));
  static_assert(classHasWords(KW_SHIFT_CARRY, {"SHIFT", "NSHIFT", "CCL", "NCCL"}));
  std::string_view word;
  TokenClass wordClass = KW_SHIFT_CARRY;
  switch (text.size()) {
  case 8:
    word = "READ_MER";
    wordClass = KW_READ_MER;
    break;
  case 5: word = "SHIFT"; break;
  case 6: word = "NSHIFT"; break;
  case 3: word = "CCL"; break;
  case 4: word = "NCCL"; break;
  default: return TK_IDENT;
  }
  return sameBytes(text.data(), word.data(), word.size()) ? wordClass : TK_IDENT;
}

void readItem(Context &ctx, AuState &au) {
  TokenClass itemClass = ctx.token.currentClass;
  if (itemClass == TK_IDENT) itemClass = itemClassOfName(ctx.token.tokenText);
  switch (itemClass) {
  case TK_COMMA: nextNameToLookUp(ctx); return;
  case KW_READ_MER: readMerItem(ctx, au); return;
  case KW_SHIFT_CARRY: shiftCarryItem(ctx); return;
  default: break;
  }
  if (ctx.store.statement.usedGroups.contains(GRP_AU)) {
    reportError(ctx, 123);
    skipToClasses(ctx, TO_ITEM);
  } else {
    readAssignment(ctx, au);
  }
}

} // namespace

void parseAuSubinstruction(Context &ctx) {
  AuState au;
  // The comma after an item is taken at once, as readItem takes a comma
  // where an item should stand. The item after it is read as a name, as
  // after the AU keyword.
  while (!atItemEnd(ctx)) {
    readItem(ctx, au);
    if (isClass(ctx, TK_COMMA)) nextNameToLookUp(ctx);
  }
  const StatementState &st = ctx.store.statement;
  if (st.aSourceGiven && st.readMerUsed) reportError(ctx, 51);
}

} // namespace zelkor
