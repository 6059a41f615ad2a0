/*
 * Collects the errors and warnings of the source line being read, to be printed once that line is
 * finished. Errors are dropped when repeated on a line or past a limit per pass; warnings are not.
 * During pass 1, numbers in PASS1_ONLY_ERRORS go to a separate table instead. Pass 2 sends them
 * through the same report functions when their line sequence comes round, so the replay must run
 * before the line's diagnostics are printed and cleared.
 */
#include "driver/context.h"

#include <algorithm>

namespace zelkor {

namespace {

// Errors only pass 1 can find; they are set aside and shown again in pass 2
// on their own line, where the listing can show them.
constexpr int PASS1_ONLY_ERRORS[] = {12, 16, 73, 104, 105, 106, 107, 227, 230, 231, 232};

std::uint8_t columnByte(int column) {
  return static_cast<std::uint8_t>(std::clamp(column, 1, 255));
}

// The column a diagnostic is marked at: inside a macro expansion, the call.
std::uint8_t currentColumn(const Context &ctx) {
  return columnByte(ctx.source.expansionDepth == 0 ? ctx.token.tokenColumn
                                                   : ctx.source.expansionColumn);
}

void storePass1(Context &ctx, DiagnosticKind kind, int number) {
  DiagnosticsState &d = ctx.diagnostics;
  if (d.pass1Count < PASS1_DIAGNOSTICS_LIMIT) {
    ++d.pass1Count;
    d.pass1[d.pass1Count - 1].lineSequence = ctx.source.sourceLineSequence;
  } else {
    // The table is full: the last entry says so and moves to the line of the one before.
    number = PASS1_TABLE_FULL_ERROR;
    d.pass1[d.pass1Count - 1].lineSequence = d.pass1[d.pass1Count - 2].lineSequence;
  }
  Pass1Entry &entry = d.pass1[d.pass1Count - 1];
  entry.column = columnByte(ctx.token.tokenColumn);
  entry.number = static_cast<std::uint8_t>(number);
  entry.kind = kind;
}

// Returns the number really stored: on a full line the last entry is overwritten with
// TABLE_FULL_ERROR, and reportError marks that one for the run.
int appendToLine(Context &ctx, DiagnosticKind kind, int number) {
  LineDiagnostics &line = ctx.diagnostics.line;
  if (line.count < LINE_DIAGNOSTICS_LIMIT)
    ++line.count;
  else
    number = TABLE_FULL_ERROR;
  DiagnosticEntry &entry = line.entries[line.count - 1];
  entry.column = currentColumn(ctx);
  entry.number = static_cast<std::uint8_t>(number);
  entry.kind = kind;
  return number;
}

} // namespace

bool isPass1OnlyError(int number) {
  return std::find(std::begin(PASS1_ONLY_ERRORS), std::end(PASS1_ONLY_ERRORS), number) !=
         std::end(PASS1_ONLY_ERRORS);
}

void resetDiagnostics(Context &ctx) {
  ctx.diagnostics.runErrors.reset();
  clearLineDiagnostics(ctx);
}

void clearLineDiagnostics(Context &ctx) {
  // Old entries may stay, since appendToLine sets every field of an entry it takes into use.
  ctx.diagnostics.line.count = 0;
  ctx.diagnostics.lineErrors.reset();
}

void reportError(Context &ctx, int number) {
  DiagnosticsState &d = ctx.diagnostics;
  if (!d.recordingEnabled || number < 1 || number > 255) return;
  if (ctx.passNumber == 1 && isPass1OnlyError(number)) {
    storePass1(ctx, DiagnosticKind::ERROR, number);
    return;
  }
  // Tested before the count goes up, so repeats on one line do not use up the pass's limit.
  if (d.lineErrors.test(static_cast<std::size_t>(number))) return;
  if (d.passErrorCount >= ERRORS_PER_PASS) return;
  ++d.passErrorCount;
  // The error that reaches the limit is replaced by TABLE_FULL_ERROR; later ones are dropped
  // above.
  const int recorded = d.passErrorCount == ERRORS_PER_PASS ? TABLE_FULL_ERROR : number;
  d.runErrors.set(static_cast<std::size_t>(appendToLine(ctx, DiagnosticKind::ERROR, recorded)));
  d.lineErrors.set(static_cast<std::size_t>(recorded));
}

void reportWarning(Context &ctx, int number) {
  // Warnings are stored less 500 to fit a byte: 502 becomes 2, and the entry's kind tells it from
  // error 2.
  const int stored = number - 500;
  if (stored < 1 || stored > 255) return;
  if (ctx.passNumber == 1 && isPass1OnlyError(stored)) {
    storePass1(ctx, DiagnosticKind::WARNING, stored);
    return;
  }
  appendToLine(ctx, DiagnosticKind::WARNING, stored);
}

void reportIncompatible(Context &ctx, int number) {
  if (!ctx.store.geometry.xrq1Mode) return;
  reportWarning(ctx, 502);
  if (number != 0) reportError(ctx, number);
}

void replayPass1Diagnostics(Context &ctx) {
  if (ctx.passNumber != 2) return;
  DiagnosticsState &d = ctx.diagnostics;
  for (std::size_t i = 0; i < d.pass1Count; ++i) {
    const Pass1Entry entry = d.pass1[i];
    if (entry.lineSequence != ctx.source.sourceLineSequence) continue;
    // The entry's column stands in for the current one while it is recorded.
    const std::uint16_t savedToken = ctx.token.tokenColumn;
    const std::uint16_t savedExpansion = ctx.source.expansionColumn;
    // Sets whichever column currentColumn will read at this expansion depth.
    if (ctx.source.expansionDepth == 0)
      ctx.token.tokenColumn = entry.column;
    else
      ctx.source.expansionColumn = entry.column;
    const bool saved = d.recordingEnabled;
    // Recording may be off at this point, and reportError would then drop the entry.
    d.recordingEnabled = true;
    if (entry.kind == DiagnosticKind::WARNING)
      reportWarning(ctx, entry.number + 500);
    else
      reportError(ctx, entry.number);
    d.recordingEnabled = saved;
    ctx.token.tokenColumn = savedToken;
    ctx.source.expansionColumn = savedExpansion;
  }
}

} // namespace zelkor
