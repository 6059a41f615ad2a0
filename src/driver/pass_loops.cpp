// The two pass loops. Both look at each token at statement level and decide
// whether it starts a directive group, defines a label or a statement, or ends
// a statement; pass 1 only counts one word per statement, pass 2 assembles.
#include "driver/context.h"

namespace zelkor {

namespace {

bool isDirective(TokenClass c) {
  return c == KW_TYPE || c == KW_ORG || c == KW_MACRO || c == KW_PAGE || c == KW_ENTRY;
}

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

void advanceOneWord(Context &ctx) {
  setLocation(ctx, ctx.store.location.currentBank, ctx.store.location.currentAddress + 1);
}

void runPass1Loop(Context &ctx) {
  ctx.passNumber = 1;
  ctx.diagnostics.passErrorCount = 0;
  const bool savedListing = ctx.options.listingEnabled;
  ctx.options.listingEnabled = false;
  resetPassState(ctx);
  bool statementPending = false;
  nextToken(ctx);
  for (;;) {
    const TokenClass c = ctx.token.currentClass;
    if (c == TK_EOF) break;
    if (c == KW_ENTRY) {
      // %ENTRY is processed in pass 2 only.
      skipToClasses(ctx, {TK_PERIOD});
    } else if (isDirective(c)) {
      runDirectives(ctx);
    } else if (c == TK_IDENT) {
      nextToken(ctx);
      if (ctx.token.currentClass != TK_COLON) {
        reportError(ctx, 67);
        continue;
      }
      defineLabels(ctx);
      nextToken(ctx);
    } else if (c == TK_PERIOD || c == TK_EOL) {
      if (statementPending) advanceOneWord(ctx);
      statementPending = false;
      nextToken(ctx);
    } else {
      statementPending = true;
      skipToClasses(ctx, {TK_PERIOD});
    }
  }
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
  bool statementPending = false;
  nextToken(ctx);
  for (;;) {
    const TokenClass c = ctx.token.currentClass;
    if (c == TK_EOF) break;
    if (isDirective(c)) {
      runDirectives(ctx);
    } else if (c == TK_IDENT) {
      nextToken(ctx);
      if (ctx.token.currentClass != TK_COLON) {
        reportError(ctx, 67);
        continue;
      }
      nextToken(ctx); // the label was defined in pass 1
    } else if (c == TK_COLON) {
      reportError(ctx, 1);
      nextToken(ctx);
    } else if (c == TK_EOL) {
      nextToken(ctx);
    } else if (c == TK_PERIOD) {
      if (statementPending) {
        addStatementRecord(ctx);
        placeStatement(ctx);
      }
      statementPending = false;
      nextToken(ctx);
    } else {
      markStatementStart(ctx);
      assembleStatement(ctx);
      statementPending = true;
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
