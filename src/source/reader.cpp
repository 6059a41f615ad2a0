// The source reader delivers the text one character at a time: lines of the
// main file and of nested include files, macro bodies, or the joined command
// line. Every line and every macro body ends with one blank, and the next
// line is read only when the character after that blank is asked for.
#include "driver/context.h"

namespace zelkor {

namespace {

// The scanned text is the line as read without its trailing blanks (a line
// of blanks keeps one), upper case, put together in scanLine's own storage.
// scanLine only grows: the scanned text is its beginning, so a line is
// copied into it once, upper-cased on the way.
// Lines are kept to RAW_LINE_LIMIT characters, well inside the 255 that every
// text of the program is cut to, and inside the bytes that a line taken from
// the input buffer is copied in.
static_assert(RAW_LINE_LIMIT <= 255 && RAW_LINE_LIMIT <= LINE_COPY);

// The characters of the `read` characters of `text` that are left when its
// trailing blanks go, one at least (a text of blanks keeps one).
std::size_t keptWithoutTrailingBlanks(const char *text, std::size_t read) {
  std::size_t kept = read;
  while (kept > 1 && text[kept - 1] == ' ') --kept;
  return kept;
}

// The line just read, whose first bytes are at `raw` as read (in rawLine, in
// the input buffer or BLANK_LINE) and in scanLine upper case (at `scan`),
// becomes the line in hand: `length` bytes, `taken` with its line end. Its
// first character is made current when `atFirst` is set; otherwise none is
// yet (position 0). Inline in readNextLine's common case, which then makes no
// call.
[[gnu::always_inline]] inline void takeLine(Context &ctx, const char *raw, char *scan,
                                            std::size_t length, std::size_t taken, bool atFirst) {
  SourceState &s = ctx.source;
  s.lineOffset += s.previousLineLength;
  ++s.lineNumber;
  ++s.sourceLineSequence;
  // Mostly the whole line is scanned: then it is kept whole too, and not
  // reported.
  const bool scannedWhole = length <= SCAN_LINE_LIMIT;
  std::size_t read = scannedWhole ? length : std::min(length, RAW_LINE_LIMIT);
  if (read == 0) { // an empty line reads as one blank
    raw = BLANK_LINE.data();
    scan[0] = ' ';
    read = 1;
  }
  // Taken before the stores below, which could change it for all the
  // compiler knows.
  const int first = static_cast<unsigned char>(scan[0]);
  // Mostly the last character is no blank: one test then.
  std::size_t kept = read;
  if (raw[kept - 1] == ' ') kept = keptWithoutTrailingBlanks(raw, kept);
  const std::string_view rawText(raw, read);
  s.rawText = rawText;
  s.lineInHand = rawText;
  s.scanText = std::string_view(scan, kept);
  s.scanLength = static_cast<std::uint16_t>(scannedWhole ? kept : std::min(kept, SCAN_LINE_LIMIT));
  if (atFirst) {
    s.position = 1;
    s.currentChar = first;
  } else {
    s.position = 0;
  }
  // True byte counts, so that the interface table points at real positions.
  s.previousLineLength = static_cast<std::uint32_t>(taken);
  // The report last, so that nothing of the line is kept across a call.
  if (!scannedWhole) {
    ctx.token.tokenColumn = static_cast<std::uint16_t>(SCAN_LINE_LIMIT);
    if (ctx.passNumber == 1) reportError(ctx, 227);
  }
}

// takeLine for a line longer than the scanned text, out of line.
[[gnu::noinline]] void takeLongLine(Context &ctx, const char *raw, char *scan, std::size_t length,
                                    std::size_t taken, bool atFirst) {
  takeLine(ctx, raw, scan, length, taken, atFirst);
}

// The text that stays current at the end: one blank.
void readEndOfText(SourceState &s) {
  s.setReading(READING_ENDED, true);
  s.rawLine()[0] = ' ';
  s.scanLine[0] = ' ';
  s.rawText = std::string_view(s.rawLine().data(), 1);
  s.lineInHand = s.rawText;
  s.scanText = std::string_view(s.scanLine.data(), 1);
  s.scanLength = 1;
  s.position = 0;
  ++s.lineNumber;
  ++s.sourceLineSequence;
}

InputFile &innermostFile(SourceState &s) { return *s.readFile.file; }

// A source or include file whose read failed ends there; the run must not
// pass for one that read the whole text. The failure belongs to the file,
// not to the line last read from it, so the console line names the file.
void reportReadFailure(Context &ctx, InputFile &file, const std::string &name) {
  if (!file.failed) return;
  file.failed = false;
  ctx.diagnostics.runErrors.set(2);
  consoleLine(ctx, "ERROR in " + name + ", " + printedMessage(2, DiagnosticKind::ERROR, 1));
}

// A line read by readLineOfFiles: its length and the bytes that ended it, or
// no line, as the text has ended.
struct LineRead {
  std::size_t length = 0;
  unsigned lineEnd = 0;
  bool read = false;
};

// The general case of reading a line: include files that end on the way,
// the end of the text, a read that fails or is broken off. The line read goes
// to nextRawLine and, upper case, to scanLine, as takeBufferedLine would put
// it there. Out of line, so that the common case in readNextLine keeps its
// few values in registers.
[[gnu::noinline]] LineRead readLineOfFiles(Context &ctx) {
  SourceState &s = ctx.source;
  std::size_t length = 0;
  unsigned lineEnd = 0;
  for (;;) {
    while (!s.includes.empty() && inputAtEnd(ctx.platform, s.includes.back().file)) {
      reportReadFailure(ctx, s.includes.back().file, s.includes.back().name);
      popInclude(ctx);
    }
    InputFile &file = innermostFile(s);
    if (s.includes.empty() && inputAtEnd(ctx.platform, file)) {
      reportReadFailure(ctx, file, ctx.names.sourceFileName);
      readEndOfText(s);
      return {};
    }
    std::string &line = s.nextRawLine();
    const LineStatus status =
        readInputLine(ctx.platform, file, line, RAW_LINE_LIMIT, length, lineEnd);
    // The line holds its first bytes only: room again for the whole copy.
    if (line.size() < LINE_COPY) line.resize(LINE_COPY);
    if (status == LineStatus::BREAK) pollBreakKey(ctx); // ends the run when the user broke off
    if (status != LineStatus::LINE) {
      // A file that fails while it is read ends there.
      file.endSeen = true;
      discardInput(file);
      continue;
    }
    copyUpperCase(s.scanLine.data(), line.data(), std::min(length, RAW_LINE_LIMIT));
    return {length, lineEnd, true};
  }
}

} // namespace

void pollBreakKey(Context &ctx) {
  if (*ctx.platform.breakFlag == 0) return;
  reportError(ctx, 229);
  fatalStop(ctx, true);
}

namespace {

// readNextLine in every case: the calling texts of open expansions kept
// first, and the line read by readLineOfFiles.
[[gnu::noinline]] void readLineInFull(Context &ctx) {
  SourceState &s = ctx.source;
  // The line about to be overwritten may still be the calling text of an
  // open expansion (a file included from a macro body). The line in hand
  // stays whole while the next is read, which may read into its buffer.
  if (ctx.macros.open > 0) keepCallingTexts(ctx);
  keepLineInHand(s);
  ctx.token.tokenColumn = 1;
  const LineRead line = readLineOfFiles(ctx);
  if (!line.read) return;
  // The line read is complete: nextRawLine becomes rawLine.
  s.rawLineInHand = s.nextRawLineIndex();
  takeLine(ctx, s.rawLine().data(), s.scanLine.data(), line.length, line.length + line.lineEnd,
           false);
}

// readNextLine's common case: no expansion is open, whose calling text
// scanLine might still hold, and the line is in the buffer of the file read
// last. Then no file has ended, and readLineOfFiles's tests would all pass.
// The line taken from the buffer stays there as read (rawLine, and with it
// the line in hand, stays as it is), but its scanned text goes to scanLine at
// once, before the line is known to be whole in the buffer; when it is not
// (false), readLineOfFiles writes the scanned text again, or the text ends,
// before anything reads it (a break ends the run under the line in hand,
// listed as read). The step makes no call and keeps nothing for one.
// `atFirst` is takeLine's; the line is taken a Block at a time.
template <class Block>
[[gnu::always_inline]] inline bool takeNextBufferedLine(Context &ctx, bool atFirst) {
  SourceState &s = ctx.source;
  const char *raw = nullptr;
  char *scan = s.scanLine.data();
  std::size_t length = 0;
  std::size_t taken = 0;
  if (ctx.macros.open != 0 || !takeBufferedLine<Block>(innermostFile(s), raw, scan, length, taken))
    return false;
  ctx.token.tokenColumn = 1;
  // An empty line, and a line that is scanned whole, each have a copy of the
  // step of their own, made for their length; a longer line (rare) has the
  // step out of line.
  if (length == 0)
    takeLine(ctx, raw, scan, 0, taken, atFirst);
  else if (length <= SCAN_LINE_LIMIT)
    takeLine(ctx, raw, scan, length, taken, atFirst);
  else
    takeLongLine(ctx, raw, scan, length, taken, atFirst);
  return true;
}

// nextChar beyond the scanned text: the end of the command line or of the
// text, line mode's end of line, and the ends of bodies and lines. Out of
// line, so that nextCharPastText's step over a closing blank saves nothing.
[[gnu::noinline]] void nextCharBeyondText(Context &ctx) {
  SourceState &s = ctx.source;
  if (s.commandLineMode()) {
    // The end of the command line, once reached, stays current.
    if (s.position >= s.scanLength) {
      s.position = s.scanLength;
      s.currentChar = END_OF_TEXT;
    } else {
      s.currentChar = static_cast<unsigned char>(s.scanText[s.position++]);
    }
    return;
  }
  if (s.endOfText()) {
    s.position = 1;
    s.currentChar = END_OF_TEXT;
    return;
  }
  if (s.lineMode() && s.position >= s.scanLength) {
    if (s.expansionDepth > 0) endOfMacroBody(ctx);
    if (s.position < s.scanLength) return; // the calling text's character is current again
    s.currentChar = END_OF_LINE;
    return;
  }
  if (s.position > s.scanLength) {
    if (s.expansionDepth > 0) endOfMacroBody(ctx);
    if (s.position > s.scanLength) return nextCharOfNextLine(ctx);
  }
  ++s.position;
  s.currentChar =
      s.position > s.scanLength ? ' ' : static_cast<unsigned char>(s.scanText[s.position - 1]);
}

// The next line read in every case, its first character made current; the
// end of the text stays as it was.
[[gnu::noinline]] void readFirstOfNextLine(Context &ctx) {
  SourceState &s = ctx.source;
  readLineInFull(ctx);
  if (s.endOfText()) {
    s.position = 1;
    s.currentChar = END_OF_TEXT;
    return;
  }
  // A line read has one character at least, its first now current.
  s.position = 1;
  s.currentChar = static_cast<unsigned char>(s.scanText[0]);
}

// The next line, mostly taken from the input buffer a Block at a time, its
// first character made current. Its only call is the last thing it does, so
// that it keeps nothing for one.
template <class Block> [[gnu::always_inline]] inline void takeFirstOfNextLineBy(Context &ctx) {
  if (takeNextBufferedLine<Block>(ctx, true)) return;
  readFirstOfNextLine(ctx);
}

} // namespace

void takeFirstOfNextLineNarrow(Context &ctx) { takeFirstOfNextLineBy<LineBlock>(ctx); }

// A line of the benchmark takes four blocks of sixteen bytes on average, two
// of thirty-two; everything the step calls inline is made for them too.
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
[[gnu::target("avx2"), gnu::flatten]] void takeFirstOfNextLineWide(Context &ctx) {
  takeFirstOfNextLineBy<WideLineBlock>(ctx);
}
#endif

// One call through the pointer chosen at start-up: the line in hand is
// finished there, and the next taken by the step made for the same machine.
void nextCharOfNextLine(Context &ctx) { finishLineAndTakeNext(ctx); }

void nextChar(Context &ctx) {
  if (!nextCharInText(ctx.source, ctx.platform.breakFlag)) nextCharPastText(ctx);
}

void nextCharPastText(Context &ctx) {
  SourceState &s = ctx.source;
  if (*ctx.platform.breakFlag != 0) {
    pollBreakKey(ctx);       // ends the run when the user broke off
    nextCharBeyondText(ctx); // which gives the closing blank too
    return;
  }
  // The steps that nextCharBeyondText would take where no body ends: past a
  // line's closing blank to the next line; and the first step past the
  // scanned text, to the closing blank of a line or a body, or in line mode
  // to the end of a line.
  if (s.position > s.scanLength) {
    if (nextStepReadsALine(s)) return nextCharOfNextLine(ctx);
  } else if (takeClosingBlank(s)) {
    return;
  } else if (s.position == s.scanLength &&
             (s.reading & (READING_COMMAND_LINE | READING_LINE_MODE | READING_ENDED)) ==
                 READING_LINE_MODE &&
             s.expansionDepth == 0) {
    s.currentChar = END_OF_LINE;
    return;
  }
  nextCharBeyondText(ctx);
}

void readNextLine(Context &ctx) {
  if (!takeNextBufferedLine<LineBlock>(ctx, false)) readLineInFull(ctx);
}

void keepLineInHand(SourceState &s) {
  const std::string_view line = s.lineInHand;
  std::string &kept = s.rawLine();
  if (line.empty() || line.data() == kept.data()) return;
  // At most RAW_LINE_LIMIT bytes, which rawLine has room for.
  std::copy_n(line.data(), line.size(), kept.data());
  s.lineInHand = std::string_view(kept.data(), line.size());
  if (s.rawText.data() == line.data()) s.rawText = s.lineInHand;
}

void restartInput(Context &ctx) {
  SourceState &s = ctx.source;
  clearLineDiagnostics(ctx);
  s.lineNumber = 0;
  s.sourceLineSequence = 0;
  s.currentChar = ' ';
  closeAllIncludes(ctx);
  ctx.token.currentClass = TK_NONE;
  s.expansionDepth = 0;
  clearExpansions(ctx);
  s.setReading(READING_ENDED, false);
  s.setReading(READING_LINE_MODE, false);
  readNextLine(ctx);
}

void skipLine(Context &ctx) {
  SourceState &s = ctx.source;
  if (s.endOfText()) return;
  if (s.commandLineMode()) {
    s.position = s.scanLength;
    s.currentChar = END_OF_TEXT;
    return;
  }
  // In line mode the skip ends at the end of the line itself.
  s.position = s.lineMode() ? s.scanLength : static_cast<std::uint16_t>(s.scanLength + 1);
  s.currentChar = ' ';
}

void startCommandLine(Context &ctx, std::string_view line) {
  SourceState &s = ctx.source;
  s.setReading(READING_COMMAND_LINE, true);
  s.includeLock = true;
  // It is read from scanLine, which keeps its room for the lines to come,
  // and the scanner's read-ahead past it. It has no text as read of its own:
  // that stays one blank, as it is before the first line.
  s.scanLine.assign(line);
  s.scanLine.resize(std::max(LINE_COPY, line.size() + SCAN_TEXT_PADDING));
  s.rawText = " ";
  s.scanText = std::string_view(s.scanLine.data(), line.size());
  s.scanLength = static_cast<std::uint16_t>(line.size());
  s.position = 0;
  s.currentChar = ' ';
  ctx.scanner.maxIdentifierLength = COMMAND_NAME_LIMIT;
  ctx.token.tokenText.clear();
}

void endCommandLine(Context &ctx) {
  ctx.source.setReading(READING_COMMAND_LINE, false);
  ctx.source.includeLock = false;
  ctx.scanner.maxIdentifierLength = NAME_LIMIT;
}

} // namespace zelkor
