// The statement assembler: one statement, a sequence of subinstructions
// separated by ";" and ended by ".", becomes one microinstruction word. Each
// subinstruction writes its fields; format selection then makes the word
// valid, the rules that span subinstructions or two consecutive statements
// are checked, and the word goes to the object file and the listing.
#include "assembler/token_fields.h"

namespace zelkor {

namespace {

// The subinstruction's first token selects its parser. The AU keyword is
// optional before the AU items, and the CHAN keyword before the channel
// items that have keywords of their own.
void assembleSubinstruction(Context &ctx) {
  switch (ctx.token.currentClass) {
  case KW_NOP:
    ctx.store.statement.nopSeen = true;
    nextToken(ctx);
    break;
  case KW_AU:
    // The AU parser tells its items' words by their text.
    nextNameToLookUp(ctx);
    parseAuSubinstruction(ctx);
    break;
  case KW_SHIFT_CARRY:
  case KW_READ_MER:
  case KW_REGISTER: parseAuSubinstruction(ctx); break;
  case KW_RAM: parseRamSubinstruction(ctx); break;
  case KW_SEQ: parseSeqSubinstruction(ctx); break;
  case KW_CHAN:
    nextToken(ctx);
    parseChannelSubinstruction(ctx);
    break;
  case KW_PIN:
  case KW_MTSR:
  case KW_CONFIG:
  case KW_PAC:
  case KW_TBS:
  case KW_NEG_TDL_MRL:
  case KW_NEG_LSL:
  case KW_WRITE_MER: parseChannelSubinstruction(ctx); break;
  case KW_IF:
  case KW_FLOW: parseFlowSubinstruction(ctx); break;
  case TK_SEMICOLON: nextToken(ctx); return; // an empty subinstruction
  default:
    reportError(ctx, 18);
    skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD});
    return;
  }
  // The separator is looked at here: a ";" is taken at once, as an empty
  // subinstruction would take it, and expectSeparator reports its absence.
  const TokenClass after = ctx.token.currentClass;
  if (after == TK_SEMICOLON)
    nextToken(ctx);
  else if (after != TK_PERIOD)
    expectSeparator(ctx);
}

// What a statement starts from, copied rather than built each time.
constexpr StatementState NEW_STATEMENT{};

void startStatement(Context &ctx) {
  StatementCarry &carry = ctx.store.carry;
  carry.prevDestChanReg = ctx.store.statement.destChanReg;
  carry.prevWriteMer = ctx.store.statement.writeMerGiven;
  ctx.store.statement = NEW_STATEMENT;
}

void checkStatement(Context &ctx) {
  StatementState &st = ctx.store.statement;
  if (st.shiftUsed && st.destSR) reportError(ctx, 20);
  if (st.writeMerGiven && ctx.store.carry.prevDestChanReg) reportError(ctx, 21);
  if (st.destChanReg && st.endGiven) reportError(ctx, 22);
  // The statement after an END does not see a WRITE_MER before it.
  if (st.endGiven) st.writeMerGiven = false;
}

void writeCodeField(Context &ctx, std::uint16_t location, MicroWord word) {
  listingCodeField(ctx, location, word);
}

void endCodeLine(Context &ctx) {
  if (!ctx.options.listingEnabled) return;
  listingEndLine(ctx);
  countListingLines(ctx, 1);
}

// A word stored in all banks at once goes out once per bank, each code field
// but the last on a listing line of its own. Out of line, so that writeWord
// keeps nothing for its loop.
[[gnu::noinline]] void writeWordToEveryBank(Context &ctx, MicroWord word) {
  const LocationCounter &loc = ctx.store.location;
  const unsigned lastBank = ctx.store.geometry.lastBank;
  for (unsigned k = 0; k <= lastBank; ++k) {
    const auto location =
        static_cast<std::uint16_t>(static_cast<unsigned>(loc.currentAddress) + k * BANK_SIZE);
    emitWord(ctx, location, word);
    writeCodeField(ctx, location, word);
    if (k != lastBank) endCodeLine(ctx);
  }
}

// The word goes out once per bank it is stored in. Its code field stays on
// the listing line of the source line that holds the full stop; earlier code
// fields of the same line get lines of their own.
void writeWord(Context &ctx) {
  const MicroWord word = ctx.store.statement.word;
  const LocationCounter &loc = ctx.store.location;
  if (ctx.listing.codeFieldWritten) endCodeLine(ctx);
  if (loc.currentBank == ALL_BANKS) {
    writeWordToEveryBank(ctx, word);
  } else {
    const std::uint16_t location =
        globalAddress(loc.currentBank, static_cast<unsigned>(loc.currentAddress));
    emitWord(ctx, location, word);
    writeCodeField(ctx, location, word);
  }
  ctx.listing.codeFieldWritten = true;
}

} // namespace

void clearStatementCarry(Context &ctx) {
  ctx.store.carry = StatementCarry{};
  ctx.store.statement = StatementState{};
}

void assembleStatement(Context &ctx) {
  startStatement(ctx);
  while (ctx.token.currentClass != TK_PERIOD && ctx.token.currentClass != TK_EOF)
    assembleSubinstruction(ctx);
  if (ctx.token.currentClass == TK_EOF) reportError(ctx, 64);
  if (!ctx.store.statement.nopSeen) selectFormat(ctx);
  checkStatement(ctx);
  writeWord(ctx);
}

} // namespace zelkor
