// The directive dispatcher: a group of directives runs from %ORG, %TYPE,
// %PAGE, %MACRO or %ENTRY up to the next "."; its directives are separated
// by ";". A group never advances the location counter.
#include "driver/context.h"

namespace zelkor {

namespace {

// %PAGE starts a new listing page; it must stand alone before its "." on
// the line.
void runPageDirective(Context &ctx) {
  nextTokenInLineMode(ctx);
  if (ctx.passNumber != 2) return;
  if (ctx.token.currentClass != TK_PERIOD)
    reportError(ctx, 64);
  else if (ctx.options.listingEnabled)
    startNewPage(ctx);
}

// Macros are defined in pass 1. Pass 2 reads over the definition without
// recording its errors again: those of pass 1 come back at their own line.
void runMacroDirective(Context &ctx) {
  if (ctx.passNumber == 1) {
    defineMacroDirective(ctx);
    return;
  }
  ctx.diagnostics.recordingEnabled = false;
  skipToClasses(ctx, {TK_PERIOD});
  ctx.diagnostics.recordingEnabled = true;
}

} // namespace

void runDirectives(Context &ctx) {
  for (;;) {
    switch (ctx.token.currentClass) {
    case TK_PERIOD:
    case TK_EOF: return;
    case KW_PAGE: runPageDirective(ctx); break;
    case KW_MACRO: runMacroDirective(ctx); break;
    case KW_ORG: runOrgDirective(ctx); break;
    case KW_ENTRY: runEntryDirective(ctx); break;
    case KW_TYPE: runTypeDirective(ctx); break;
    case TK_SEMICOLON:
    case TK_EOL: nextToken(ctx); break;
    default:
      reportError(ctx, 73);
      skipToClasses(ctx, {TK_SEMICOLON, TK_PERIOD});
      break;
    }
  }
}

} // namespace zelkor
