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

// The blanks and numbers of a listed line, " DDDD NNNN ", put together so
// that they end just before `end`; returns where they begin.
char *putLineNumbers(char *end, std::size_t depth, std::uint32_t number) {
  char *first = end;
  *--first = ' ';
  first = putRightAligned(first, number, 4);
  *--first = ' ';
  if (depth == 0) {
    first -= 4;
    std::memcpy(first, "    ", 4);
  } else {
    first = putRightAligned(first, static_cast<std::uint32_t>(depth), 4);
  }
  *--first = ' ';
  return first;
}

// The general case of listSourceLine: a text other than the line in hand (a
// copy of it, kept for an open expansion), or a line that does not fit into
// the listing's buffer before the next chunk. The marker and the numbers are
// put together in a small array; the line goes into the buffer in one piece
// when it fits there, otherwise piece by piece through the listing writer.
[[gnu::noinline]] void listSourceLineInPieces(Context &ctx) {
  ListingState &l = ctx.listing;
  const bool marker = !l.codeFieldWritten;
  l.codeFieldWritten = false;
  const std::string_view text = ctx.source.rawText;
  char head[48];
  char *const end = head + sizeof head;
  const char *const first = putLineNumbers(end, includeDepth(ctx.source), ctx.source.lineNumber);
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

// Where the line number begins in a line head: after the marker, a blank,
// the depth's four columns and a blank.
constexpr std::size_t HEAD_NUMBER_AT = LISTING_MARKER.size() + 6;

// The line head made again, for a line that does not follow the last one in
// the same file: false when it would not fit into the block that the common
// case copies (a depth and a line number of very many digits), and no line
// follows the head then.
[[gnu::noinline]] bool makeLineHead(ListingState &l, std::size_t depth, std::uint32_t number) {
  char numbers[32];
  char *const end = numbers + sizeof numbers;
  const char *const first = putLineNumbers(end, depth, number);
  const auto size = static_cast<std::size_t>(end - first);
  if (LISTING_MARKER.size() + size > LINE_HEAD_COPY) {
    l.headNumber = NO_LINE_HEAD;
    return false;
  }
  std::memcpy(l.lineHead.data(), LISTING_MARKER.data(), LISTING_MARKER.size());
  std::memcpy(l.lineHead.data() + LISTING_MARKER.size(), first, size);
  l.headNumbersSize = size;
  l.headNumber = number;
  l.headDepth = depth;
  return true;
}

// The line head of the line before, in the same file, counted on to show
// `number`: the number's last digit goes up, or a carry runs left over nines,
// a blank becoming a 1. The carry out of the number's first column (a digit
// more) leaves the head to be made again: false. `numbersSize` is the head's
// headNumbersSize, which counting on keeps.
bool countLineHeadOn(ListingState &l, std::uint32_t number, std::size_t numbersSize) {
  // The last digit stands before the closing blank.
  char *digit = l.lineHead.data() + LISTING_MARKER.size() + numbersSize - 2;
  if (*digit != '9') {
    ++*digit;
    l.headNumber = number;
    return true;
  }
  char *const firstDigit = l.lineHead.data() + HEAD_NUMBER_AT;
  do {
    if (digit == firstDigit) {
      l.headNumber = NO_LINE_HEAD;
      return false;
    }
    *digit-- = '0';
  } while (*digit == '9');
  *digit = *digit == ' ' ? '1' : static_cast<char>(*digit + 1);
  l.headNumber = number;
  return true;
}

// The line head shows `number` at `depth`: counted on from the line before
// it in the same file, else made again.
bool lineHeadFor(ListingState &l, std::size_t depth, std::uint32_t number) {
  if (number - 1 == l.headNumber && depth == l.headDepth &&
      countLineHeadOn(l, number, l.headNumbersSize))
    return true;
  return makeLineHead(l, depth, number);
}

// The text of a listed line is copied in blocks of this many bytes when it is
// the line in hand, whose storage has LINE_COPY bytes (see SourceState): the
// last block may take bytes past the text, and put them past the line in the
// listing's buffer, where the line end and later lines overwrite them.
constexpr std::size_t TEXT_BLOCK = 32;
static_assert(LINE_COPY % TEXT_BLOCK == 0);
// What the common case may write, the head's block and the text's blocks
// after it, and the line end: within the storage that the buffer has beyond
// its chunk.
static_assert(LINE_HEAD_COPY + LINE_COPY + 2 <= OUTPUT_STORAGE - OUTPUT_CHUNK);

// A line listed in place in the listing's buffer: its text, the line in
// hand; the bytes of the line head that it skips (the marker, when the
// statement's code field stands there already) and those it shows; where it
// goes and its bytes with head and line end.
struct LineInPlace {
  std::string_view text;
  std::size_t skipped = 0;
  std::size_t headSize = 0;
  char *out = nullptr;
  std::size_t size = 0;
};

// Whether the line in hand goes into the listing's buffer in place, with
// its head and line end, before the next chunk: not a text other than the
// line in hand (a copy of it, kept for an open expansion), nor a line that
// does not fit. `numbersSize` is the head's headNumbersSize.
bool fitsInPlace(ListingState &l, const SourceState &s, LineInPlace &line,
                 std::size_t numbersSize) {
  line.text = s.rawText;
  if (line.text.data() != s.lineInHand.data() || line.text.size() > LINE_COPY) return false;
  line.skipped = l.codeFieldWritten ? LISTING_MARKER.size() : 0;
  line.headSize = LISTING_MARKER.size() - line.skipped + numbersSize;
  line.size = line.headSize + line.text.size() + 2;
  line.out = outputPlace(l.file);
  return outputHasRoom(l.file, line.size);
}

// Thirty-two bytes copied. In code made for wide blocks (`wide`) as one
// block, through a value of that size: one load and one store, where a plain
// copy of that size is made in halves. Elsewhere such a value would go
// through memory.
static_assert(LINE_HEAD_COPY == TEXT_BLOCK);
template <bool wide> [[gnu::always_inline]] inline void copyBlock(char *to, const char *from) {
  if constexpr (wide) {
    using Block = unsigned char __attribute__((vector_size(TEXT_BLOCK)));
    Block bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    std::memcpy(to, &bytes, sizeof bytes);
  } else {
    std::memcpy(to, from, TEXT_BLOCK);
  }
}

// The line as fitsInPlace found it, written into the listing's buffer in
// place, its head (marker and numbers) copied from the listing's line head;
// the caller counts it on the page. `wide` is copyBlock's.
template <bool wide = false>
[[gnu::always_inline]] inline void writeLineInPlace(ListingState &l, const LineInPlace &line) {
  l.codeFieldWritten = false;
  l.file.buffer.size += line.size;
  copyBlock<wide>(line.out, l.lineHead.data() + line.skipped);
  // A block at least: the line in hand has a character at least.
  const std::string_view text = line.text;
  char *const textOut = line.out + line.headSize;
  copyBlock<wide>(textOut, text.data());
  // At most LINE_COPY bytes: the copies are laid out one after the other.
#pragma GCC unroll 4
  for (std::size_t at = TEXT_BLOCK; at < LINE_COPY; at += TEXT_BLOCK) {
    if (at >= text.size()) break;
    copyBlock<wide>(textOut + at, text.data() + at);
  }
  std::memcpy(textOut + text.size(), "\r\n", 2);
}

// writeLineInPlace, for a line that leaves room on the page: counted there
// without a test for the page's end.
template <bool wide>
[[gnu::always_inline]] inline void putLineInPlace(ListingState &l, const LineInPlace &line) {
  ++l.linesOnPage;
  writeLineInPlace<wide>(l, line);
}

// Mostly the line follows the one listed before it in the same file, leaves
// room on the page, is the line in hand and fits into the listing's buffer:
// then its head is counted on and it is written in place, without a call, and
// true. False when listSourceLine lists the line instead: nothing is written
// then, and a head already counted on shows the line itself, which
// listSourceLine takes as no line before it and makes the head again. `wide`
// is copyBlock's.
template <bool wide> [[gnu::always_inline]] inline bool listNextLineInPlace(Context &ctx) {
  ListingState &l = ctx.listing;
  const SourceState &s = ctx.source;
  if (l.linesOnPage + 1 >= ctx.options.pageLength || s.lineNumber - 1 != l.headNumber ||
      includeDepth(s) != l.headDepth)
    return false;
  // Read once, before the head's digits are stored (which could be its bytes
  // as far as the compiler knows).
  const std::size_t numbersSize = l.headNumbersSize;
  LineInPlace line;
  if (!countLineHeadOn(l, s.lineNumber, numbersSize) || !fitsInPlace(l, s, line, numbersSize))
    return false;
  putLineInPlace<wide>(l, line);
  return true;
}

// A listed line in every case: in place once its head shows the line, when
// it can be, else in pieces. Either way it is counted as every listed line,
// so that the line which fills the page is followed by the page break.
void listSourceLine(Context &ctx) {
  ListingState &l = ctx.listing;
  const SourceState &s = ctx.source;
  if (lineHeadFor(l, includeDepth(s), s.lineNumber)) {
    LineInPlace line;
    if (fitsInPlace(l, s, line, l.headNumbersSize)) {
      writeLineInPlace(l, line);
      return countListingLines(ctx, 1);
    }
  }
  listSourceLineInPieces(ctx);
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
  return ctx.diagnostics.pass1Count != 0 && ctx.passNumber == 2;
}

// Nothing after a finished line: finishSourceLine's `next` below.
void lineFinished(Context &) {}

// The diagnostics of a finished line, once it is listed if it is; then
// `next`. Out of line, so that the lines without any make no call that
// returns.
template <void (&next)(Context &)> [[gnu::noinline]] void finishLineDiagnostics(Context &ctx) {
  if (lineMayReplay(ctx)) replayPass1Diagnostics(ctx);
  if (ctx.diagnostics.line.count != 0) reportLineDiagnostics(ctx);
  next(ctx);
}

template <void (&next)(Context &)> [[gnu::noinline]] void finishListedLine(Context &ctx) {
  listSourceLine(ctx);
  finishLineDiagnostics<next>(ctx);
}

// The line finished, then `next`. Most lines of pass 1 have nothing to
// finish, and most listed lines are listed in place: they go on to `next`
// after the tests and the copies alone, with nothing saved for a call. The
// others go on to it from the out-of-line step that finishes them, so that
// no call here returns: code made for wide blocks would align its stack for
// one. `wide` is copyBlock's.
template <bool wide, void (&next)(Context &)>
[[gnu::always_inline]] inline void finishLineThen(Context &ctx) {
  if (lineIsListed(ctx) && !listNextLineInPlace<wide>(ctx)) return finishListedLine<next>(ctx);
  // Both counts in one test; finishLineDiagnostics tells a replay by the pass.
  if ((ctx.diagnostics.pass1Count | ctx.diagnostics.line.count) != 0)
    return finishLineDiagnostics<next>(ctx);
  next(ctx);
}

// The line finished and the next taken, with the reader's step for the same
// blocks.
void finishLineAndTakeNextNarrow(Context &ctx) {
  finishLineThen<false, takeFirstOfNextLineNarrow>(ctx);
}

#if defined(ZELKOR_WIDE_LINE_BLOCKS)
// In code made for the instructions of wide blocks, the line in place is
// copied in blocks of thirty-two bytes.
[[gnu::target("avx2"), gnu::flatten]] void finishLineAndTakeNextWide(Context &ctx) {
  finishLineThen<true, takeFirstOfNextLineWide>(ctx);
}
#endif

} // namespace

void finishSourceLine(Context &ctx) { finishLineThen<false, lineFinished>(ctx); }

void (*const finishLineAndTakeNext)(Context &ctx) = [] {
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
  if (wideLineBlocks()) return finishLineAndTakeNextWide;
#endif
  return finishLineAndTakeNextNarrow;
}();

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
