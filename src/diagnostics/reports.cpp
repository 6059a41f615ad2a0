// Printing what was recorded: each finished source line goes to the listing
// with its diagnostics under it, every diagnostic also goes to the console
// as a self-contained line, and the run closes with its summary.
#include "driver/context.h"

namespace zelkor {

namespace {

const char *kindWord(DiagnosticKind kind) {
  return kind == DiagnosticKind::WARNING ? "WARNING" : "ERROR";
}

int fieldWidthFor(int storedNumber) { return storedNumber < 10 ? 1 : storedNumber < 100 ? 2 : 3; }

const std::string &reportedFileName(const Context &ctx) {
  return ctx.source.includes.empty() ? ctx.names.sourceFileName : ctx.source.includes.back().name;
}

void listSourceLine(Context &ctx) {
  ListingState &l = ctx.listing;
  if (!l.codeFieldWritten) listingWrite(ctx, LISTING_MARKER);
  l.codeFieldWritten = false;
  const std::size_t depth = includeDepth(ctx);
  std::string &text = l.lineText;
  text.assign(1, ' ');
  if (depth > 0)
    appendRightAligned(text, static_cast<long>(depth), 4);
  else
    text.append(4, ' ');
  text += ' ';
  appendRightAligned(text, ctx.source.lineNumber, 4);
  text += ' ';
  text += ctx.source.rawLine;
  listingLine(ctx, text);
  countListingLines(ctx, 1);
}

void listDiagnostic(Context &ctx, const DiagnosticEntry &entry, const std::string &message) {
  std::string text(LISTING_MARKER);
  text += "  ";
  text += padLeft(kindWord(entry.kind), 8);
  text += std::string(entry.column, ' ') + "^" + message;
  listingLine(ctx, text);
  countListingLines(ctx, 1);
}

void consoleMarkerLine(Context &ctx, const DiagnosticEntry &entry, const std::string &message) {
  std::string text = padLeft(kindWord(entry.kind), 5);
  text += std::string(entry.column > 1 ? entry.column - 1u : 1u, ' ');
  text += "^" + message;
  consoleLine(ctx, text);
}

void consoleReportLine(Context &ctx, const DiagnosticEntry &entry, const std::string &message) {
  std::string text = kindWord(entry.kind);
  text += " in " + reportedFileName(ctx);
  if (ctx.source.lineNumber != 0) text += ", line " + std::to_string(ctx.source.lineNumber);
  text += ", " + message;
  consoleLine(ctx, text);
}

} // namespace

void finishSourceLine(Context &ctx) {
  const bool debug = ctx.options.consoleDiagnostics;
  if (ctx.options.listingEnabled && ctx.source.lineNumber != 0) listSourceLine(ctx);
  replayPass1Diagnostics(ctx);
  const LineDiagnostics &line = ctx.diagnostics.line;
  if (line.count == 0) return;
  if (debug)
    consoleLine(ctx, "\r" + rightAligned(ctx.source.lineNumber, 4) + " " + ctx.source.rawLine);
  for (std::size_t i = 0; i < line.count; ++i) {
    const DiagnosticEntry &entry = line.entries[i];
    const std::string message =
        printedMessage(entry.number, entry.kind, fieldWidthFor(entry.number));
    if (ctx.options.listingEnabled) listDiagnostic(ctx, entry, message);
    if (debug) consoleMarkerLine(ctx, entry, message);
    consoleReportLine(ctx, entry, message);
  }
  if (!ctx.source.includes.empty() && debug)
    consoleLine(ctx, "(Error in include file: " + ctx.source.includes.back().name + ")");
  clearLineDiagnostics(ctx);
}

void writeSummary(Context &ctx) {
  const ErrorSet &errors = ctx.diagnostics.runErrors;
  std::string prefix;
  if (errors.none()) {
    prefix = "NO ";
  } else {
    ErrorSet others = errors;
    others.reset(92);
    if (others.any()) ctx.exitCode = 5;
  }
  if (!ctx.options.listingEnabled) return;
  const std::string verdict = prefix + "ERRORS";
  countListingLines(ctx, -4);
  listingLine(ctx, LISTING_MARKER);
  listingLine(ctx, std::string(LISTING_MARKER) + "  " + verdict);
  listingLine(ctx, std::string(LISTING_MARKER) + "  " +
                       replicate('-', static_cast<int>(verdict.size())));
  listingLine(ctx, LISTING_MARKER);
}

void printVerdict(Context &ctx) {
  if (ctx.diagnostics.runErrors.none()) consoleLine(ctx, "NO ERRORS");
}

void reportOptionError(Context &ctx, int number, std::string_view text) {
  consoleLine(ctx, printedMessage(number, DiagnosticKind::ERROR, 3) + " " + std::string(text));
}

void reportWriteFailure(Context &ctx, const std::string &fileName) {
  ctx.writeFailed = true;
  ctx.diagnostics.runErrors.set(WRITE_FAILED_ERROR);
  consoleLine(ctx, "ERROR in " + fileName + ", " +
                       printedMessage(WRITE_FAILED_ERROR, DiagnosticKind::ERROR, 3));
}

} // namespace zelkor
