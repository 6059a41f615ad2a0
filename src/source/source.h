// Source input and scanning: the reader that delivers the source one
// character at a time (main file, include files, macro bodies, the command
// line), the token scanner every parser works on, and the keyword tables.
#pragma once

#include "platform/platform.h"
#include "source/keyword_tables.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

struct Context;

// Marks of the reader, never source bytes: a byte 0x00 or 0xA0 in a line is
// an ordinary character.
constexpr int END_OF_TEXT = 256;
constexpr int END_OF_LINE = 257;

constexpr std::size_t RAW_LINE_LIMIT = 120;  // characters of a line that are kept
constexpr std::size_t SCAN_LINE_LIMIT = 100; // characters of a line that are scanned
constexpr std::size_t INCLUDE_NAME_LIMIT = 80;
constexpr std::size_t NAME_LIMIT = 21;
constexpr std::size_t COMMAND_NAME_LIMIT = 120;
constexpr std::size_t STRING_LIMIT = 72;
// The bytes that the scanner reads at once from any position of the text
// being read up to the one after its last scanned character: every such text
// (scanText) is kept where at least scanLength + SCAN_TEXT_PADDING bytes can
// be read from its first character on, the bytes past it never scanned.
constexpr std::size_t SCAN_READ_AHEAD = 16;
constexpr std::size_t SCAN_TEXT_PADDING = 1 + SCAN_READ_AHEAD;

// One blank as a text, in storage of LINE_COPY blanks: it can be read as a
// line taken from an input buffer can, and as far past its blank as every
// scanned text. The text as read of an empty line, and the scanned text
// before the first line.
inline constexpr std::array<char, LINE_COPY> BLANK_LINE = [] {
  std::array<char, LINE_COPY> blanks{};
  blanks.fill(' ');
  return blanks;
}();
static_assert(1 + SCAN_TEXT_PADDING <= LINE_COPY);
// A line's scanned text in scanLine, which holds LINE_COPY bytes at least.
static_assert(SCAN_LINE_LIMIT + SCAN_TEXT_PADDING <= LINE_COPY);

// The defaults that %INCLUDE option lists hand to the %ENTRY directives of
// the included file.
struct EntryDefaults {
  std::uint16_t function = 0;
  bool functionGiven = false;
  std::uint16_t bank = 0;
  bool bankGiven = false;
};

struct IncludeFrame {
  std::string name; // as written in the directive, upper case
  std::string path; // the file as found on disk
  EntryDefaults defaults;
  InputFile file;
  // State of the including file, restored when this one ends.
  std::uint32_t lineNumber = 0;
  std::uint32_t lineOffset = 0;
  std::uint32_t previousLineLength = 0;
};

struct IncludeEntry {
  std::string name; // upper case
  bool includedThisPass = false;
};

// The file a SourceState reads lines from, a pointer into that state: it
// cannot be copied or moved, which would leave it pointing into another.
struct ReadFile {
  InputFile *file;
  explicit ReadFile(InputFile *innermost) : file(innermost) {}
  ReadFile(const ReadFile &) = delete;
  ReadFile &operator=(const ReadFile &) = delete;
};

// The bits of SourceState::reading.
constexpr std::uint8_t READING_COMMAND_LINE = 1;
constexpr std::uint8_t READING_LINE_MODE = 2;
constexpr std::uint8_t READING_ENDED = 4;

struct SourceState {
  InputFile mainFile;
  // The last line read: as read (rawLine, unless it is left in the input
  // buffer: see lineInHand) and as scanned (upper case, trailing blanks
  // removed), each at the beginning of its string, which may hold more.
  // The line as read is one of two strings that take turns: the next line is
  // read into the other (nextRawLine), which becomes rawLine only once the
  // line is complete, so that the line in hand stays whole while the read
  // goes on (a break during the read reports the stop under it, as it was
  // read).
  // Each of the three strings holds LINE_COPY bytes at least at all times,
  // the room that a line taken from the input buffer is copied into; scanLine
  // also holds SCAN_TEXT_PADDING bytes past its scanned text, the command
  // line's too (see startCommandLine).
  std::array<std::string, 2> rawLines{std::string(LINE_COPY, ' '), std::string(LINE_COPY, ' ')};
  std::uint8_t rawLineInHand = 0; // the index of rawLine in rawLines
  std::string scanLine = std::string(LINE_COPY, ' ');
  std::string &rawLine() { return rawLines[rawLineInHand]; }
  const std::string &rawLine() const { return rawLines[rawLineInHand]; }
  std::uint8_t nextRawLineIndex() const { return static_cast<std::uint8_t>(rawLineInHand ^ 1u); }
  std::string &nextRawLine() { return rawLines[nextRawLineIndex()]; }
  // The text being read, for the listing and for the scanner: that line, the
  // command line, or the body of a macro being expanded, which is read in
  // place where the macro keeps it.
  std::string_view rawText = " ";
  // The line in hand as read: in rawLine, or where takeBufferedLine left it
  // in the buffer of its file, which keeps it until the next read into the
  // buffer (keepLineInHand copies it to rawLine before that). Empty before
  // the first line.
  std::string_view lineInHand;
  // The text as scanned, of which SCAN_TEXT_PADDING bytes past its scanned
  // characters can be read: that line in scanLine, the command line there
  // too, a macro body as the macro keeps it (SymbolRecord::scanStorage), or a
  // calling line copied into an expansion frame.
  std::string_view scanText{BLANK_LINE.data(), 1};
  std::uint16_t scanLength = 0; // characters of scanText that are scanned
  std::uint16_t position = 0;   // 1-based index of currentChar in scanText
  int currentChar = ' ';        // a byte 0..255, END_OF_TEXT or END_OF_LINE
  std::uint32_t lineOffset = 0;
  std::uint32_t previousLineLength = 0; // bytes of the last line read, line end included
  std::vector<IncludeFrame> includes;   // innermost last
  // includes.size(), set with it, so that a test of the depth (every listed
  // line makes one) loads one field.
  std::size_t includeCount = 0;
  // The file lines are read from: that of the innermost include file, or
  // mainFile while none is open; set again whenever an include file opens or
  // ends, so that a line read loads one pointer. It points into this state,
  // which is therefore never copied or moved (ReadFile says no to both).
  ReadFile readFile{&mainFile};
  // Counts the include files that opened or ended, so that a test whether
  // lines still come from the file of an earlier line needs no path.
  std::uint32_t includeChanges = 0;
  // The counters that each line read adds one to are kept apart, from each
  // other and from lineOffset, so that each is counted by itself in place
  // rather than loaded, added and stored together with its neighbour.
  std::uint32_t lineNumber = 0;
  std::uint16_t expansionDepth = 0;
  std::uint16_t expansionColumn = 0;
  std::uint32_t sourceLineSequence = 0;
  // What is read: the command line, a source line in line mode (its end is
  // a token), or nothing more, the main file being exhausted (END_OF_TEXT
  // stays current); a bit each, so that a step tests them together.
  std::uint8_t reading = 0;
  bool commandLineMode() const { return (reading & READING_COMMAND_LINE) != 0; }
  bool lineMode() const { return (reading & READING_LINE_MODE) != 0; }
  bool endOfText() const { return (reading & READING_ENDED) != 0; }
  void setReading(std::uint8_t bit, bool on) {
    reading = static_cast<std::uint8_t>(on ? reading | bit : reading & ~bit);
  }
  bool includeLock = false;
  std::vector<IncludeEntry> registry;
};

// The text of the last name read, upper case, in storage of its own: a name
// is copied into it character by character as it is scanned. It is cut to
// the longest name there is, the command line's.
class NameText {
public:
  static constexpr std::size_t CAPACITY = COMMAND_NAME_LIMIT;

  std::string_view view() const { return {chars_.data(), size_}; }
  operator std::string_view() const { return view(); } // NOLINT: used as a text everywhere
  std::string str() const { return std::string(view()); }
  std::string substr(std::size_t from, std::size_t count) const {
    return std::string(view().substr(from, count));
  }
  const char *data() const { return chars_.data(); }
  std::size_t size() const { return size_; }
  friend bool operator==(const NameText &a, std::string_view b) { return a.view() == b; }

  void clear() { size_ = 0; }
  NameText &operator=(std::string_view text) {
    size_ = std::min(text.size(), CAPACITY);
    std::copy_n(text.data(), size_, chars_.begin());
    return *this;
  }
  // Appends one character while the text is shorter than the limit.
  void push(char c, std::size_t limit) {
    if (size_ < std::min(limit, CAPACITY)) chars_[size_++] = c;
  }
  // For a scan that fills the text itself: its characters, CAPACITY of them,
  // and the count of those in use, at most CAPACITY.
  char *buffer() { return chars_.data(); }
  void resize(std::size_t count) { size_ = std::min(count, CAPACITY); }

private:
  std::array<char, CAPACITY> chars_{};
  std::size_t size_ = 0;
};

// lookupKeyword for a name the scanner read, as the token text holds it: it
// has no blank, and sixteen bytes of its storage can be read, so that its key
// is taken in place in two loads.
inline KeywordHit lookupName(const KeywordTable &table, const NameText &name) {
  static_assert(NameText::CAPACITY >= 16, "the key of a name is read in place");
  if (!table.indexed) return searchInOrder(table, name.view());
  const KeywordEntry *row = keyword_index::findInPlace(table, name.data(), name.size());
  if (row == nullptr) return {};
  return {true, row->value, row->tokenClass};
}

static_assert(NAME_LIMIT >= 1 && COMMAND_NAME_LIMIT <= NameText::CAPACITY,
              "a name read keeps its first character and fits the token text");

struct CurrentToken {
  TokenClass currentClass = TK_NONE;
  NameText tokenText;
  std::int32_t tokenValue = 0;
  std::string stringText;
  std::uint16_t tokenColumn = 1;
};

struct ScannerState {
  bool hashAsSymbol = false;
  // The characters of a name that are kept: NAME_LIMIT, COMMAND_NAME_LIMIT
  // while the command line is read (either keeps a name of sixteen whole,
  // which the scanner relies on).
  std::size_t maxIdentifierLength = NAME_LIMIT;
  // Set while a skip passes over tokens that no name can end: names then
  // arrive as TK_IDENT without the keyword look-up (see skipToClasses).
  bool namesOnly = false;
};

// Sets the scanner's namesOnly for a scope and puts the setting before it
// back, also when the run ends inside the scope.
class NamesOnlyScope {
public:
  NamesOnlyScope(ScannerState &scanner, bool namesOnly)
      : scanner_(scanner), saved_(scanner.namesOnly) {
    scanner.namesOnly = namesOnly;
  }
  ~NamesOnlyScope() { scanner_.namesOnly = saved_; }
  NamesOnlyScope(const NamesOnlyScope &) = delete;
  NamesOnlyScope &operator=(const NamesOnlyScope &) = delete;

private:
  ScannerState &scanner_;
  bool saved_;
};

// --- Reader ---------------------------------------------------------------

// The number of open include files; 0 while the main file is read.
inline std::size_t includeDepth(const SourceState &s) { return s.includeCount; }
void nextChar(Context &ctx);

// The common step of nextChar, for the scanner's loops. While the scanned
// text goes on after the current character (and the user has not broken off),
// each step of nextChar only makes the next character of scanText current:
// textAhead tells when that holds, and nextCharInText takes such a step,
// exactly as nextChar would. Everything else (a line end, the end of a body
// or of the command line, the end of the text, the break key) is left to
// nextChar itself. Once the end of the text is reached it stays current,
// whatever text (a macro body) might still be set up for reading.
inline bool textAhead(const SourceState &s, const volatile std::sig_atomic_t *breakFlag) {
  return s.position < s.scanLength && !s.endOfText() &&
         *breakFlag == 0; // the flag is never null (Platform)
}

inline bool nextCharInText(SourceState &s, const volatile std::sig_atomic_t *breakFlag) {
  if (!textAhead(s, breakFlag)) return false;
  s.currentChar = static_cast<unsigned char>(s.scanText[s.position]);
  ++s.position;
  return true;
}

// Whether the step of nextChar past the scanned text's last character goes
// to the closing blank of a line or a body: neither line mode nor the
// command line is read, and the text has not ended.
// takeClosingBlank takes that step from the last character when it does.
// The break key is the caller's.
inline bool closingBlankFollowsText(const SourceState &s) {
  return (s.reading & (READING_COMMAND_LINE | READING_LINE_MODE | READING_ENDED)) == 0;
}

// The next step of nextChar goes past a line's closing blank: it finishes
// the line and reads the next, as no body ends there and neither line mode
// nor the command line is read.
inline bool nextStepReadsALine(const SourceState &s) {
  return s.position > s.scanLength && s.expansionDepth == 0 && closingBlankFollowsText(s);
}

inline bool takeClosingBlank(SourceState &s) {
  if (s.position != s.scanLength || !closingBlankFollowsText(s)) return false;
  ++s.position;
  s.currentChar = ' ';
  return true;
}

// nextChar where textAhead has just said no (as the scanner's loops know):
// the same step, without asking again.
void nextCharPastText(Context &ctx);
// The step of nextChar past a line's closing blank, where nextStepReadsALine
// holds and no break is pending, as the scanner's pass over lines without
// tokens knows: the line is finished and the next one read, its first
// character current (END_OF_TEXT once the text has ended).
void nextCharOfNextLine(Context &ctx);
// nextCharOfNextLine's second half, once the line in hand is finished: the
// next line read, mostly taken from the input buffer, its first character
// current. In blocks of sixteen bytes; and where the program is built for it,
// in code made for blocks of thirty-two (see wideLineBlocks), for machines
// that have the instructions.
void takeFirstOfNextLineNarrow(Context &ctx);
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
void takeFirstOfNextLineWide(Context &ctx);
#endif

void readNextLine(Context &ctx);
// The line in hand, and every text that is it, copied to rawLine when it lies
// in an input buffer: before that buffer is read into again or freed.
void keepLineInHand(SourceState &s);
void restartInput(Context &ctx);
void skipLine(Context &ctx);
void clearIncludeMarks(Context &ctx);
void includeDirective(Context &ctx);
void popInclude(Context &ctx);
void closeAllIncludes(Context &ctx);
// The break key: error 229 and the forced stop when the user has broken off.
void pollBreakKey(Context &ctx);
// The joined command line, upper case as every scanned text is, becomes the
// text to scan until endCommandLine.
void startCommandLine(Context &ctx, std::string_view line);
void endCommandLine(Context &ctx);

// --- Scanner --------------------------------------------------------------

// Scans the next token, a comment being one, and returns its class.
TokenClass scanTokenClass(Context &ctx);
// Reads the characters of a name into the token text, upper case; characters
// beyond the maximum length are read and dropped.
void readNameText(Context &ctx);
// The next token that is not a comment becomes the current token.
inline void nextToken(Context &ctx) {
  while (scanTokenClass(ctx) == TK_COMMENT) {
  }
}
void nextTokenInLineMode(Context &ctx);
void skipToClasses(Context &ctx, ClassSet classes);
// skipToClasses(ctx, {TK_PERIOD}), the skip of a statement, with its tests
// made for that set alone.
void skipToFullStop(Context &ctx);
// Whether scanning a macro body's scan text gives nothing but blanks and
// comments, each closed inside the text, and no report: a call of that body
// (outside line mode) then reads as one comment.
bool scansAsCommentsOnly(std::string_view text);

} // namespace zelkor
