// Printing what was recorded: each finished source line goes to the listing
// with its diagnostics under it, every diagnostic also goes to the console
// as a self-contained line, and the run closes with its summary.
#include "driver/context.h"

#include <cstring>

namespace zelkor {

namespace {

const char *kindWord(DiagnosticKind kind) {
  return kind == DiagnosticKind::WARNING ? "WARNING" : "ERROR";
}

int fieldWidthFor(int storedNumber) { return storedNumber < 10 ? 1 : storedNumber < 100 ? 2 : 3; }

const std::string &reportedFileName(const Context &ctx) {
  return ctx.source.includes.empty() ? ctx.names.sourceFileName : ctx.source.includes.back().name;
}

// A listed source line: the marker (unless the statement's code field stands
// there already), a blank, the include depth in four columns (blank in the
// main file), a blank, the line number in four, a blank, the line as read,
// the line end. It is put together in a small array and goes straight into
// the listing's buffer when it fits there before the next chunk; otherwise
// it goes piece by piece through the listing writer.
void listSourceLine(Context &ctx) {
  constexpr std::size_t HEAD_ROOM = 64; // the marker and the numbers
  ListingState &l = ctx.listing;
  const bool marker = !l.codeFieldWritten;
  l.codeFieldWritten = false;
  const std::string_view text = ctx.source.rawText;
  char line[HEAD_ROOM + 256];
  char *const textStart = line + HEAD_ROOM;
  char *first = textStart;
  *--first = ' ';
  first = putRightAligned(first, ctx.source.lineNumber, 4);
  *--first = ' ';
  // The depth is one digit but in a deep nest of includes.
  const std::size_t depth = includeDepth(ctx.source);
  if (depth < 10) {
    first -= 4;
    std::memcpy(first, "    ", 4);
    if (depth > 0) first[3] = static_cast<char>('0' + depth);
  } else {
    first = putRightAligned(first, static_cast<std::uint32_t>(depth), 4);
  }
  *--first = ' ';
  char *const numbers = first;
  if (marker) {
    first -= LISTING_MARKER.size();
    std::memcpy(first, LISTING_MARKER.data(), LISTING_MARKER.size());
  }
  const std::size_t size = static_cast<std::size_t>(textStart - first) + text.size() + 2;
  OutputFile &file = l.file;
  if (text.size() <= 254 && outputHasRoom(file, size)) {
    std::memcpy(textStart, text.data(), text.size());
    std::memcpy(textStart + text.size(), "\r\n", 2);
    file.buffer.append(first, size);
  } else {
    if (marker) listingWrite(ctx, LISTING_MARKER);
    std::string &pieces = l.lineText;
    pieces.assign(numbers, textStart);
    pieces += text;
    listingLine(ctx, pieces);
  }
  // Counted as countListingLines counts it, which is needed only when the
  // line fills the page.
  if (l.linesOnPage + 1 < ctx.options.pageLength)
    ++l.linesOnPage;
  else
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

// The diagnostics of a finished line: under it in the listing, and on the
// console. Kept out of finishSourceLine, which most lines leave without any.
[[gnu::noinline]] void reportLineDiagnostics(Context &ctx) {
  const bool debug = ctx.options.consoleDiagnostics;
  const LineDiagnostics &line = ctx.diagnostics.line;
  if (debug)
    consoleLine(ctx, "\r" + rightAligned(ctx.source.lineNumber, 4) + " " +
                         std::string(ctx.source.rawText));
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

} // namespace

void finishSourceLine(Context &ctx) {
  if (ctx.options.listingEnabled && ctx.source.lineNumber != 0) listSourceLine(ctx);
  // Entries set aside in pass 1 come back in pass 2 (replayPass1Diagnostics
  // does nothing otherwise).
  if (ctx.passNumber == 2 && ctx.diagnostics.pass1Count != 0) replayPass1Diagnostics(ctx);
  if (ctx.diagnostics.line.count != 0) reportLineDiagnostics(ctx);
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
