// The subinstructions that decide which microinstruction runs next, and the
// sequence marks at the end of a microinstruction:
//
//   IF condition-part [THEN] GOTO label [, FLUSH | , NO_FLUSH]
//   GOTO label [, flushing]     CALL label [, flushing]     RETURN [, flushing]
//   END     REPEAT     DEC_RETURN
//
//   condition-part:  TRUE | FALSE | condition = TRUE | FALSE | number
//
// The branch is taken when the condition's value equals POLARITY. TRUE and
// FALSE branch on the condition that is constantly false: IF TRUE tests it
// for false (always taken), IF FALSE tests it for true (never taken).
#include "assembler/token_fields.h"

namespace zelkor {

namespace {

constexpr ClassSet TO_SEPARATOR{TK_SEMICOLON, TK_PERIOD};
constexpr ClassSet TO_OPTION{TK_COMMA, TK_SEMICOLON, TK_PERIOD};
constexpr ClassSet CONDITION_CLASSES{TK_IDENT, KW_PIN};

// The words TRUE and FALSE stand for a condition of their own.
enum class Constant { NONE, ALWAYS, NEVER };

MicroWord &word(Context &ctx) { return ctx.store.statement.word; }

bool isWord(const Context &ctx, TokenClass tokenClass, std::string_view text) {
  return ctx.token.currentClass == tokenClass && ctx.token.tokenText == text;
}

bool atClass(const Context &ctx, ClassSet classes) {
  return classes.contains(ctx.token.currentClass) || ctx.token.currentClass == TK_EOF;
}

// A refused token is stepped over, but never the separator that ends the
// statement's subinstruction: it must stay for the statement assembler.
void stepOverUnlessSeparator(Context &ctx) {
  if (!atClass(ctx, TO_SEPARATOR)) nextToken(ctx);
}

Constant constantOf(const Context &ctx) {
  if (isWord(ctx, TK_IDENT, "TRUE")) return Constant::ALWAYS;
  if (isWord(ctx, TK_IDENT, "FALSE")) return Constant::NEVER;
  return Constant::NONE;
}

// The pin condition clears PIN_COND, unless TBS already owns that bit.
void branchOnPin(Context &ctx) {
  StatementState &st = ctx.store.statement;
  reportIncompatible(ctx, 149);
  if (st.tbsGiven) {
    reportError(ctx, 139);
    return;
  }
  writeField(st.word, PIN_COND, 0);
  st.pinBranch = true;
}

// Whether the current name, read without its class, is a reserved word.
bool isReservedWord(const Context &ctx) {
  const NameText &text = ctx.token.tokenText;
  return nameClassInPlace(PREPARED_KEYWORDS.main, text.data(), text.size(), TK_IDENT) != TK_IDENT;
}

// "= TRUE", "= FALSE" or "= number", where 0 is FALSE and any other number
// TRUE. False when the rest of the subinstruction was skipped. The value and
// the token after it are read without their class: TRUE and FALSE are no
// reserved words, and a reserved word there is refused as one (79) by its
// class, looked up only then.
bool parseConditionValue(Context &ctx) {
  if (!expectClass(ctx, {TK_EQUAL}, 42, TO_SEPARATOR)) return false;
  nextNameToLookUp(ctx);
  const TokenClass valueClass = ctx.token.currentClass;
  if (valueClass == TK_IDENT) {
    std::uint32_t value = 0;
    if (tokenRowValue(ctx, PREPARED_KEYWORDS.polarity, value)) {
      const KeywordTable &polarity = PREPARED_KEYWORDS.polarity;
      andInField(word(ctx), polarity.fieldMask, polarity.fieldShift, value);
    } else if (isReservedWord(ctx)) {
      reportError(ctx, 79);
    } else {
      refuseToken(ctx, 43, TO_SEPARATOR);
      return false;
    }
  } else if (valueClass == TK_NUMBER) {
    if (ctx.token.tokenValue == 0)
      setFixedField(word(ctx), fixedRow(&KeywordTables::polarity, "FALSE"));
    else
      setFixedField(word(ctx), fixedRow(&KeywordTables::polarity, "TRUE"));
  } else {
    reportError(ctx, 79);
  }
  if (!atClass(ctx, TO_SEPARATOR)) nextNameToLookUp(ctx);
  return true;
}

// Writes COND and POLARITY. False when the rest of the subinstruction was
// skipped. The condition's name was read without its class (PIN, the one
// reserved word among the conditions, is told by its text), and so is every
// token after the part up to GOTO.
bool parseConditionPart(Context &ctx) {
  if (!expectClass(ctx, CONDITION_CLASSES, 40, TO_SEPARATOR)) return false;
  const Constant constant = constantOf(ctx);
  if (constant != Constant::NONE)
    setFixedField(word(ctx), fixedRow(&KeywordTables::cond, "FALSE"));
  else if (!setFieldFromToken(ctx, CONDITION_CLASSES, PREPARED_KEYWORDS.cond, 40, TO_SEPARATOR))
    return false;
  static_assert(classHasWords(KW_PIN, {"PIN"}));
  if (ctx.token.tokenText == "PIN") branchOnPin(ctx);
  nextNameToLookUp(ctx);
  switch (constant) {
  case Constant::ALWAYS:
    setFixedField(word(ctx), fixedRow(&KeywordTables::polarity, "FALSE"));
    return true;
  case Constant::NEVER:
    setFixedField(word(ctx), fixedRow(&KeywordTables::polarity, "TRUE"));
    return true;
  case Constant::NONE: break;
  }
  return parseConditionValue(ctx);
}

// The label token stays current. The word holds only the address within the
// bank; a label that exists only in another bank is not found.
void readTarget(Context &ctx) {
  if (!expectClass(ctx, {TK_IDENT}, 108, TO_OPTION)) return;
  std::uint8_t bank = ctx.store.location.currentBank;
  std::uint16_t address = 0;
  if (findLabel(ctx, ctx.token.tokenText, bank, address))
    writeField(ctx.store.statement.word, BRANCH_ADDR, address);
  else
    reportError(ctx, 47);
}

// Whether the current token is GOTO, the one word of its class that may
// follow a condition (any other is refused alike). It was read as a name,
// or with its class where the step to it met an %INCLUDE, whose directive
// reads the token after it with the look-up.
bool atGoto(const Context &ctx) {
  static_assert(classHasWords(KW_FLOW, {"GOTO", "CALL", "RETURN"}));
  const TokenClass c = ctx.token.currentClass;
  return (c == TK_IDENT || c == KW_FLOW) && ctx.token.tokenText == "GOTO";
}

// IF condition-part [THEN] GOTO label. A conditional CALL or RETURN is
// refused at its keyword. THEN (no reserved word) and GOTO are read as
// names.
void parseBranch(Context &ctx) {
  ctx.store.statement.usedGroups.add(GRP_BRANCH);
  nextNameToLookUp(ctx);
  // A failed condition has already skipped to the separator; THEN and GOTO
  // are not looked for in what was skipped.
  if (!parseConditionPart(ctx)) return;
  if (expectKeyword(ctx, TK_IDENT, "THEN", 44, {})) nextNameToLookUp(ctx);
  if (!atGoto(ctx)) {
    refuseToken(ctx, 45, TO_OPTION);
    return;
  }
  nextToken(ctx);
  readTarget(ctx);
}

// GOTO label, CALL label or RETURN. The keyword's class has these three
// words alone, so the text tells its row of FlowTable.
void parseFlowChange(Context &ctx) {
  static_assert(classHasWords(KW_FLOW, {"GOTO", "CALL", "RETURN"}));
  constexpr FixedRow GOTO = fixedRow(&KeywordTables::flow, "GOTO");
  constexpr FixedRow CALL = fixedRow(&KeywordTables::flow, "CALL");
  constexpr FixedRow RETURN = fixedRow(&KeywordTables::flow, "RETURN");
  static_assert(GOTO.found && CALL.found && RETURN.found);
  ctx.store.statement.usedGroups.add(GRP_FLOW);
  if (!expectClass(ctx, {KW_FLOW}, 43, {})) return;
  const NameText &text = ctx.token.tokenText;
  if (text == "RETURN") {
    setFixedField(word(ctx), RETURN);
    return;
  }
  setFixedField(word(ctx), text == "GOTO" ? GOTO : CALL);
  nextToken(ctx);
  readTarget(ctx);
}

// ", FLUSH" or ", NO_FLUSH" after a flow change.
void parseFlushing(Context &ctx) {
  nextNameToLookUp(ctx);
  setFieldFromToken(ctx, {TK_IDENT}, PREPARED_KEYWORDS.flush, 48, {});
  stepOverUnlessSeparator(ctx);
}

} // namespace

void parseFlowSubinstruction(Context &ctx) {
  if (ctx.token.currentClass == KW_IF)
    parseBranch(ctx);
  else
    parseFlowChange(ctx);
  // Step over the label or RETURN. A part that failed has skipped to a
  // comma or a separator, which must be seen below or by the caller.
  if (!atClass(ctx, TO_OPTION)) nextToken(ctx);
  if (ctx.token.currentClass == TK_COMMA) parseFlushing(ctx);
}

// END, REPEAT or DEC_RETURN, the three words of the class: the text tells
// the row of SeqTable.
void parseSeqSubinstruction(Context &ctx) {
  static_assert(classHasWords(KW_SEQ, {"END", "REPEAT", "DEC_RETURN"}));
  constexpr FixedRow END = fixedRow(&KeywordTables::seq, "END");
  constexpr FixedRow REPEAT = fixedRow(&KeywordTables::seq, "REPEAT");
  constexpr FixedRow DEC_RETURN = fixedRow(&KeywordTables::seq, "DEC_RETURN");
  static_assert(END.found && REPEAT.found && DEC_RETURN.found);
  StatementState &st = ctx.store.statement;
  st.usedGroups.add(GRP_SEQ);
  if (!expectClass(ctx, {KW_SEQ}, 35, TO_SEPARATOR)) return;
  const NameText &text = ctx.token.tokenText;
  if (text == "END") {
    st.endGiven = true;
    setFixedField(st.word, END);
  } else {
    setFixedField(st.word, text == "REPEAT" ? REPEAT : DEC_RETURN);
  }
  nextToken(ctx);
}

} // namespace zelkor
