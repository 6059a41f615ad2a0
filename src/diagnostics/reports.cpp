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
// the line end.

// The general case of listSourceLine: a depth of two digits or more, a line
// that fills the page, or one that does not fit into the listing's buffer
// before the next chunk. The marker and the numbers are put together in a
// small array; the line goes into the buffer in one piece when it fits
// there, otherwise piece by piece through the listing writer.
[[gnu::noinline]] void listSourceLineInPieces(Context &ctx, bool marker) {
  ListingState &l = ctx.listing;
  const std::string_view text = ctx.source.rawText;
  char head[48];
  char *const end = head + sizeof head;
  char *first = end;
  *--first = ' ';
  first = putRightAligned(first, ctx.source.lineNumber, 4);
  *--first = ' ';
  const std::size_t depth = includeDepth(ctx.source);
  if (depth == 0) {
    first -= 4;
    std::memcpy(first, "    ", 4);
  } else {
    first = putRightAligned(first, static_cast<std::uint32_t>(depth), 4);
  }
  *--first = ' ';
  const std::string_view numbers(first, static_cast<std::size_t>(end - first));
  const std::size_t markerSize = marker ? LISTING_MARKER.size() : 0;
  OutputFile &file = l.file;
  if (outputHasRoom(file, markerSize + numbers.size() + text.size() + 2)) {
    if (marker) file.buffer.append(LISTING_MARKER);
    file.buffer.append(numbers);
    file.buffer.append(text);
    file.buffer.append("\r\n");
  } else {
    if (marker) listingWrite(ctx, LISTING_MARKER);
    std::string &pieces = l.lineText;
    pieces.assign(numbers);
    pieces += text;
    listingLine(ctx, pieces);
  }
  countListingLines(ctx, 1);
}

// Columns of a line number: four, or as many as its digits.
std::size_t lineNumberWidth(std::uint32_t number) {
  if (number < 10000) return 4;
  std::size_t width = 5;
  for (std::uint64_t bound = 100000; number >= bound; bound *= 10) ++width;
  return width;
}

// Mostly the depth is one digit, and the line leaves room on the page and
// fits into the listing's buffer: it is written there in place, and counted
// on the page before its text is copied. Kept out of finishSourceLine, which
// pass 1 leaves at once.
[[gnu::noinline]] void listSourceLine(Context &ctx) {
  ListingState &l = ctx.listing;
  const bool marker = !l.codeFieldWritten;
  l.codeFieldWritten = false;
  const std::string_view text = ctx.source.rawText;
  const std::uint32_t number = ctx.source.lineNumber;
  const std::size_t depth = includeDepth(ctx.source);
  // " DDDD NNNN ": the blanks, the depth and the line number.
  const std::size_t numbersSize = 7 + lineNumberWidth(number);
  const std::size_t size = (marker ? LISTING_MARKER.size() : 0) + numbersSize + text.size() + 2;
  if (depth < 10 && l.linesOnPage + 1 < ctx.options.pageLength && outputHasRoom(l.file, size)) {
    ++l.linesOnPage;
    char *out = outputPlace(l.file);
    l.file.buffer.size += size;
    if (marker) {
      std::memcpy(out, LISTING_MARKER.data(), LISTING_MARKER.size());
      out += LISTING_MARKER.size();
    }
    std::memcpy(out, "      ", 6);
    if (depth > 0) out[4] = static_cast<char>('0' + depth);
    putRightAligned(out + numbersSize - 1, number, 4);
    out[numbersSize - 1] = ' ';
    std::memcpy(out + numbersSize + text.size(), "\r\n", 2);
    // The text last: its copy ends the step.
    std::memcpy(out + numbersSize, text.data(), text.size());
    return;
  }
  listSourceLineInPieces(ctx, marker);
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

bool lineIsListed(const Context &ctx) {
  return ctx.options.listingEnabled && ctx.source.lineNumber != 0;
}

// Entries set aside in pass 1 come back in pass 2 (replayPass1Diagnostics
// does nothing otherwise).
bool lineMayReplay(const Context &ctx) {
  return ctx.passNumber == 2 && ctx.diagnostics.pass1Count != 0;
}

// The diagnostics of a finished line, once it is listed if it is.
void finishLineDiagnostics(Context &ctx) {
  if (lineMayReplay(ctx)) replayPass1Diagnostics(ctx);
  if (ctx.diagnostics.line.count != 0) reportLineDiagnostics(ctx);
}

[[gnu::noinline]] void finishListedLine(Context &ctx) {
  listSourceLine(ctx);
  finishLineDiagnostics(ctx);
}

} // namespace

// Most lines of pass 1 have nothing to finish: they leave after the tests
// alone, with nothing saved for a call.
void finishSourceLine(Context &ctx) {
  if (lineIsListed(ctx)) return finishListedLine(ctx);
  if (lineMayReplay(ctx) || ctx.diagnostics.line.count != 0) finishLineDiagnostics(ctx);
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
