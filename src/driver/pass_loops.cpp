// The two pass loops. Both look at each token at statement level and decide
// whether it starts a directive group, defines a label or a statement, or ends
// a statement; pass 1 only counts one word per statement, pass 2 assembles.
#include "driver/context.h"

namespace zelkor {

namespace {

void resetPassState(Context &ctx) {
  resetAddressSpace(ctx);
  ctx.directives.sizeFixed = false;
  ctx.directives.classFixed = false;
}

// The label's name is still the token text: a colon leaves it unchanged, and
// so do defining the label and reporting a duplicate.
void defineLabels(Context &ctx) {
  const std::string_view name = ctx.token.tokenText;
  const LocationCounter &loc = ctx.store.location;
  const auto address = static_cast<std::uint16_t>(loc.currentAddress);
  if (loc.currentBank == ALL_BANKS) {
    for (unsigned bank = 0; bank <= ctx.store.geometry.lastBank; ++bank)
      if (!defineLabel(ctx, name, address, static_cast<std::uint8_t>(bank))) reportError(ctx, 16);
  } else if (!defineLabel(ctx, name, address, loc.currentBank)) {
    reportError(ctx, 16);
  }
}

// The full stop that ends a directive group is taken where the group ends,
// not by another round of the loop; at the end of the file there is none.
void takeFullStop(Context &ctx) {
  if (ctx.token.currentClass == TK_PERIOD) nextToken(ctx);
}

void advanceOneWord(Context &ctx) {
  LocationCounter &loc = ctx.store.location;
  setLocation(loc, loc.currentBank, loc.currentAddress + 1);
}

// Pass 1 at statement level: labels are defined, and each statement counts
// one word.
void countStatements(Context &ctx) {
  nextToken(ctx);
  for (;;) {
    switch (ctx.token.currentClass) {
    case TK_EOF: return;
    // %ENTRY is processed in pass 2 only. A directive group ends at its full
    // stop, taken here, or at the end of the file.
    case KW_ENTRY:
      skipToFullStop(ctx);
      takeFullStop(ctx);
      break;
    case KW_TYPE:
    case KW_ORG:
    case KW_MACRO:
    case KW_PAGE:
      runDirectives(ctx);
      takeFullStop(ctx);
      break;
    case TK_IDENT:
      nextToken(ctx);
      if (ctx.token.currentClass != TK_COLON) {
        reportError(ctx, 67);
        break;
      }
      defineLabels(ctx);
      nextToken(ctx);
      break;
    case TK_PERIOD:
    case TK_EOL: nextToken(ctx); break; // a full stop that ends no statement
    default:
      // The statement's full stop is taken here: the skip ends there, or at
      // the end of the file, where the statement counts for nothing.
      skipToFullStop(ctx);
      if (ctx.token.currentClass == TK_PERIOD) {
        advanceOneWord(ctx);
        nextToken(ctx);
      }
      break;
    }
  }
}

void runPass1Loop(Context &ctx) {
  ctx.passNumber = 1;
  ctx.diagnostics.passErrorCount = 0;
  const bool savedListing = ctx.options.listingEnabled;
  ctx.options.listingEnabled = false;
  resetPassState(ctx);
  countStatements(ctx);
  ctx.options.listingEnabled = savedListing;
}

// A source that cannot be read a second time (a pipe) would give an empty
// second pass that passes for a clean one: the run stops instead.
void sourceNotRereadable(Context &ctx) {
  ctx.source.lineNumber = 0; // the error belongs to the file, not to a line
  reportError(ctx, 2);
  fatalStop(ctx, true);
}

void startPass2Input(Context &ctx) {
  dropVariables(ctx);
  if (!rewindInput(ctx.platform, ctx.source.mainFile)) sourceNotRereadable(ctx);
  ctx.source.lineOffset = 0;
  ctx.source.previousLineLength = 0;
  clearInterfaceTable(ctx);
  restartInput(ctx);
}

void runPass2Loop(Context &ctx) {
  ctx.passNumber = 2;
  ctx.diagnostics.passErrorCount = 0;
  startPass2Input(ctx);
  if (ctx.options.listingEnabled) writePageHeader(ctx);
  clearStatementCarry(ctx);
  resetPassState(ctx);
  nextToken(ctx);
  for (;;) {
    switch (ctx.token.currentClass) {
    case TK_EOF: return;
    case KW_TYPE:
    case KW_ORG:
    case KW_MACRO:
    case KW_PAGE:
    case KW_ENTRY:
      runDirectives(ctx);
      takeFullStop(ctx);
      break;
    case TK_IDENT:
      nextToken(ctx);
      if (ctx.token.currentClass != TK_COLON) {
        reportError(ctx, 67);
        break;
      }
      nextToken(ctx); // the label was defined in pass 1
      break;
    case TK_COLON:
      reportError(ctx, 1);
      nextToken(ctx);
      break;
    case TK_EOL:
    case TK_PERIOD: nextToken(ctx); break; // a full stop that ends no statement
    default:
      // The statement ends at its full stop, which is taken here, or at the
      // end of the file, where it is neither recorded nor placed.
      markStatementStart(ctx);
      assembleStatement(ctx);
      if (ctx.token.currentClass == TK_PERIOD) {
        addStatementRecord(ctx);
        placeStatement(ctx);
        nextToken(ctx);
      }
      break;
    }
  }
}

} // namespace

void runPass(Context &ctx, int passNumber) {
  clearIncludeMarks(ctx);
  resetEntryTables(ctx);
  if (passNumber == 1)
    runPass1Loop(ctx);
  else
    runPass2Loop(ctx);
}

} // namespace zelkor
