// The token scanner: turns the reader's characters into the current token.
// Identifiers are looked up in the main keyword table, so a reserved word
// arrives with its own class; numbers arrive with their 16-bit value.
//
// The scanned text is upper case (the reader makes it so), and names are
// copied from it as they stand.
//
// Blanks, comments and names make up most of a source. Their characters
// inside the scanned text are passed in one step over scanText, which ends
// where the reader's own step would show the same characters one by one; at
// a line end, a body end or the end of the text the reader takes over.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkor {

namespace {

constexpr int CODE_9C = 0x9C; // belongs to both name sets
constexpr std::string_view INCLUDE_WORD = "%INCLUDE";

constexpr bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isDecimalDigit(int c) { return c >= '0' && c <= '9'; }
bool isBinaryDigit(int c) { return c == '0' || c == '1'; }
bool isHexDigit(int c) {
  return isDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr bool isNameStart(int c) { return isLetter(c) || c == '%' || c == '\\' || c == CODE_9C; }

// The characters that go on a name everywhere; '/' does too, except on the
// command line, where it starts an option.
constexpr bool isNamePart(int c) {
  return isLetter(c) || isDecimalDigit(c) || c == '$' || c == '%' || c == '\\' || c == '_' ||
         c == CODE_9C;
}

// What the name scan asks of a byte, in one table look-up.
constexpr std::uint8_t NAME_PART = 1;  // goes on a name
constexpr std::uint8_t NAME_SLASH = 2; // '/', which goes on a name outside the command line

constexpr std::array<std::uint8_t, 256> NAME_CLASSES = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t k = isNamePart(c) ? NAME_PART : 0;
    if (c == '/') k |= NAME_SLASH;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}();

// The classes that continue a name here.
std::uint8_t nameContinuations(const SourceState &s) {
  return s.commandLineMode() ? NAME_PART : NAME_PART | NAME_SLASH;
}

// c is a byte or one of the reader's marks.
bool continuesName(int c, std::uint8_t continuations) {
  return c < 256 && (NAME_CLASSES[static_cast<std::size_t>(c)] & continuations) != 0;
}

// The index of the first character of line from begin on, below end, that
// does not go on a name (end when all do). The classes that continue the
// name are a constant of each pass, so that each character costs a single
// test.
template <std::uint8_t CONTINUATIONS>
std::size_t namePartEnd(const char *line, std::size_t begin, std::size_t end) {
  const auto goesOn = [line](std::size_t k) {
    return (NAME_CLASSES[static_cast<unsigned char>(line[k])] & CONTINUATIONS) != 0;
  };
  std::size_t i = begin;
  // Two characters a turn, one bound test for both.
  for (; i + 2 <= end; i += 2) {
    if (!goesOn(i)) return i;
    if (!goesOn(i + 1)) return i + 1;
  }
  if (i < end && goesOn(i)) ++i;
  return i;
}

// namePartEnd for the classes that continue a name in the text being read
// (nameContinuations), each set with a loop of its own.
[[gnu::always_inline]] inline std::size_t nameEnd(const char *line, std::size_t begin,
                                                  std::size_t end, std::uint8_t continuations) {
  return continuations == NAME_PART ? namePartEnd<NAME_PART>(line, begin, end)
                                    : namePartEnd<NAME_PART | NAME_SLASH>(line, begin, end);
}

// The n bytes at `from`, sizeof(Word) <= n <= 2 * sizeof(Word), copied to
// `to` as two words, the first and the last, which overlap when n is less.
template <typename Word> void copyWordPair(char *to, const char *from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// The n bytes at `from` copied to `to`, the two not overlapping, and no
// byte read or written outside them: up to sixteen as a pair of words, up to
// thirty-two as two such pairs (names are short, and a call of memcpy costs
// more than the bytes), more by copy_n.
[[gnu::always_inline]] inline void copyBytes(char *to, const char *from, std::size_t n) {
  if (n >= 8) {
    if (n <= 16) return copyWordPair<std::uint64_t>(to, from, n);
    if (n <= 32) {
      copyWordPair<std::uint64_t>(to, from, 16); // the first sixteen and the last
      return copyWordPair<std::uint64_t>(to + n - 16, from + n - 16, 16);
    }
    std::copy_n(from, n, to);
  } else if (n >= 4) {
    copyWordPair<std::uint32_t>(to, from, n);
  } else if (n >= 2) {
    copyWordPair<std::uint16_t>(to, from, n);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

constexpr bool isNumberStart(int c) { return c == '$' || c == '%' || isDecimalDigit(c); }

// How a token starts, by its first byte: a name (which '%' starts, too), a
// number, '#' (a number or a symbol of its own), '@', or anything else.
enum class Start : std::uint8_t { OTHER, NAME, NUMBER, HASH, AT };

constexpr std::array<Start, 256> TOKEN_STARTS = [] {
  std::array<Start, 256> starts{};
  for (int c = 0; c < 256; ++c) {
    Start k = Start::OTHER;
    if (isNameStart(c))
      k = Start::NAME;
    else if (isNumberStart(c))
      k = Start::NUMBER;
    else if (c == '#')
      k = Start::HASH;
    else if (c == '@')
      k = Start::AT;
    starts[static_cast<std::size_t>(c)] = k;
  }
  return starts;
}();

bool isBlank(int c) { return c == ' ' || c == '\t'; }

int current(const Context &ctx) { return ctx.source.currentChar; }

void setClass(Context &ctx, TokenClass c) { ctx.token.currentClass = c; }

// nextChar, with its common step inline.
void advance(Context &ctx) {
  if (!nextCharInText(ctx.source, ctx.platform.breakFlag)) nextCharPastText(ctx);
}

bool canPassInText(const Context &ctx) { return textAhead(ctx.source, ctx.platform.breakFlag); }

// nextCharPastText, with the step from the last character of a line or a
// body to its closing blank (where neither the command line nor line mode
// is read, the text has not ended and no break is pending) taken in place.
void stepPastText(Context &ctx) {
  if (*ctx.platform.breakFlag == 0 && takeClosingBlank(ctx.source)) return;
  nextCharPastText(ctx);
}

// After the step past a token inside the text: mostly a space follows the
// token, and the next token's first character inside the text too. The step
// past the space, which the blank skip before the next token would take
// first, is taken here. Nothing looks at the character after a token before
// the next token, except where the include lock is on: the command line's
// parser reads the text from where a token ends, and the scanner takes one
// step after the %INCLUDE directive, from where its last token ends. A
// character above the space is no blank (a control character, which is none
// either, is left to the blank skip).
bool spaceBeforeTokenInText(const SourceState &s, std::size_t next) {
  return next < s.scanLength && !s.includeLock &&
         static_cast<unsigned char>(s.scanText[next]) > ' ';
}

// The steps of nextChar up to index i of scanText (0-based) at once: that
// character becomes current. Needs canPassInText and i inside the text.
// The character is read before the position is stored, which could change it
// for all the compiler knows: a pass that has just looked at it keeps it.
void takeUpTo(SourceState &s, std::size_t i) {
  const int c = static_cast<unsigned char>(s.scanText[i]);
  s.position = static_cast<std::uint16_t>(i + 1);
  s.currentChar = c;
}

// The last character of the scanned text, where every pass in the text ends
// at the latest: the step after it belongs to the reader.
std::size_t lastInText(const SourceState &s) { return s.scanLength - 1u; }

// Advances past the current character and gives the token its class.
void single(Context &ctx, TokenClass c) {
  advance(ctx);
  setClass(ctx, c);
}

// Names can stop a skip only when the skip waits for TK_IDENT or for a class
// that the main table gives (and only an indexed table tells its classes).
constexpr bool nameMayEndSkip(ClassSet classes) {
  const KeywordTable &main = PREPARED_KEYWORDS.main;
  return !main.indexed || classes.contains(TK_IDENT) || classes.overlaps(main.classes);
}

#if defined(__SSE2__)
// The sixteen bytes from any index of the scanned text up to the one after
// its last scanned character can be read, whatever text it is: each is kept
// with SCAN_TEXT_PADDING bytes past its scanned characters (SourceState).
static_assert(SCAN_READ_AHEAD == 16);

// Of the sixteen bytes in `v`, those with lo <= byte < lo + count: 0xFF each,
// 0 every other (a signed compare, once lo is moved to -128).
[[gnu::always_inline]] inline __m128i bytesInRange(__m128i v, int lo, int count) {
  const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(count - 0x80)));
}

// Of the sixteen bytes in `bytes`, those that are an upper-case letter, a
// digit or '_', the characters that nearly every name of the scanned text
// (upper case) is made of: 0xFF each, 0 every other. Each set is a range or
// one character, compared sixteen at once in registers that the caller need
// not keep. A lower-case letter is none of them: it ends the run as the
// other characters that go on a name do, and the caller reads on by them.
[[gnu::always_inline]] inline __m128i wordBytes(__m128i bytes) {
  const __m128i letters = bytesInRange(bytes, 'A', 26);
  const __m128i digits = bytesInRange(bytes, '0', 10);
  const __m128i underscores = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
  return _mm_or_si128(letters, _mm_or_si128(digits, underscores));
}

// Of the sixteen bytes in `bytes`, those that are neither an upper-case
// letter, a digit nor '_': bit k for byte k. The others that go on a name
// (a lower-case letter, '$', '%', '\\', 0x9C, and '/' outside the command
// line) end such a run too: the caller looks at the byte that does.
unsigned nonWordBytes(__m128i bytes) {
  return ~static_cast<unsigned>(_mm_movemask_epi8(wordBytes(bytes))) & 0xFFFFu;
}

// Of the sixteen bytes in `bytes`, those that are '*' or '(', which end a
// pass over comment text: 0xFF each, 0 every other. The two differ only in
// bit 1, so that with that bit set a byte is '*' exactly when it was either.
__m128i commentMarkBytes(__m128i bytes) {
  static_assert(('(' | 2) == '*' && ('*' | 2) == '*');
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(2)), _mm_set1_epi8('*'));
}

// scanNameText's way on for a name whose first run of letters, digits and
// '_' ends at index `stop` inside the scanned text, on a character that may
// go on a name ('$', '%', '\\', 0x9C or '/'); the name's first character is
// the current one. A name that ends inside the text too is read from there
// by the characters, as readNameText would read it; any other is
// readNameText's.
[[gnu::noinline]] void readNameOnFrom(Context &ctx, std::size_t stop) {
  SourceState &s = ctx.source;
  const char *const line = s.scanText.data();
  const std::size_t length = s.scanLength;
  const std::size_t begin = s.position; // the character after the first
  const std::size_t end = nameEnd(line, stop, length, nameContinuations(s));
  if (end >= length) return readNameText(ctx);
  const int after = static_cast<unsigned char>(line[end]);
  NameText &text = ctx.token.tokenText;
  const std::size_t room = std::min(ctx.scanner.maxIdentifierLength, NameText::CAPACITY);
  const std::size_t copied = std::min(end - begin, room - 1);
  char *const out = text.buffer();
  out[0] = static_cast<char>(s.currentChar);
  copyBytes(out + 1, line + begin, copied);
  text.resize(1 + copied);
  s.position = static_cast<std::uint16_t>(end + 1);
  s.currentChar = after;
}
#endif

#if defined(__SSE2__)
// The keyword look-up takes a name read by the scanner from a register: the
// token text's first sixteen bytes (those past the name anything), and the
// characters of the name among them, sixteen at most (the key of a longer
// name is that of its first KEY_LENGTH).
struct NameBlock {
  __m128i bytes;
  std::size_t size;
};
static_assert(NameText::CAPACITY >= 16, "sixteen bytes of the token text can be read");

// The block of a name that lies in the token text.
NameBlock storedName(const NameText &text) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data())),
          std::min<std::size_t>(text.size(), 16)};
}
#else
struct NameBlock {};
NameBlock storedName(const NameText &) { return {}; }
#endif

// readNameText, inline where the scanner reads a name, for a name that ends
// inside the scanned text, or at its end where the closing blank follows
// (closingBlankFollowsText): its characters that fit are copied into the
// token text, and the character after it becomes current. A name with a
// character other than a letter, a digit or '_' in its first sixteen is read
// on by readNameOnFrom. Any other name (a longer one, or one that ends where
// only the reader's step tells what follows) is left to readNameText, which
// reads it again from its first character: nothing but the unused characters
// of the token text has changed by then.
// Of the test that canPassInText makes, only the break key's is needed:
// once the text has ended, its end stays current (or the blank that a
// skipped line leaves), which starts no name; and the position is left to
// the test after the copy (a name whose first character is the text's last
// copies nothing more, and one whose first lies beyond it, where no name
// starts, is readNameText's).
// Returns the name as the keyword look-up takes it (NameBlock).
[[gnu::always_inline]] inline NameBlock scanNameText(Context &ctx) {
  SourceState &s = ctx.source;
  NameText &text = ctx.token.tokenText;
  const auto byCharacters = [&ctx, &text] {
    readNameText(ctx);
    return storedName(text);
  };
  if (*ctx.platform.breakFlag != 0) return byCharacters();
  // Kept in locals: a store into the text could otherwise alias them all.
  const char *const line = s.scanText.data();
  const std::size_t length = s.scanLength;
  const std::size_t begin = s.position; // the character after the current one
  const int first = current(ctx);
  char *const out = text.buffer();
  const std::size_t kept = 1; // the first character, put in front of the rest
#if defined(__SSE2__)
  // Mostly the sixteen bytes after the first character hold the name's end:
  // they are looked at at once, and copied with the first character in front
  // (the bytes past the name unused).
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + begin));
  const unsigned stops = nonWordBytes(bytes);
  if (stops == 0) return byCharacters();
  // The characters of the name after the first, fewer than sixteen.
  auto rest = static_cast<std::size_t>(std::countr_zero(stops));
  // The character after the name, read before the copy below, which could
  // change it for all the compiler knows.
  int after = ' ';
  if (begin + rest < length) [[likely]] {
    after = static_cast<unsigned char>(line[begin + rest]);
    // A character that may go on a name after all ('/' does outside the
    // command line) is read by the characters from here.
    if (NAME_CLASSES[static_cast<std::size_t>(after)] != 0) {
      readNameOnFrom(ctx, begin + rest);
      return storedName(text);
    }
  } else {
    // The name runs to the end of the text (the bytes from there on are
    // none of it): the closing blank ends it, where that is the next step.
    if (begin > length || !closingBlankFollowsText(s)) return byCharacters();
    rest = std::min(rest, length - begin);
  }
  const std::size_t end = begin + rest;
  // The name is stored as one block, its first sixteen bytes, which the
  // keyword look-up takes from the register. The name's last character, at
  // most the fifteenth after the first, is in the block; the first, a
  // character that starts a name, is a byte.
  // Both limits of a name's length keep sixteen characters, so that the
  // name is kept whole, whichever is in force.
  static_assert(NameText::CAPACITY >= 16 && NAME_LIMIT >= 16 && COMMAND_NAME_LIMIT >= 16);
  const __m128i name = _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_cvtsi32_si128(first));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), name);
  text.resize(kept + rest);
  // The space after the name passed with it, as spaceBeforeTokenInText
  // tells, from the text at hand in locals.
  std::size_t next = end + 1; // the position of the character made current
  if (after == ' ' && end + 1 < length && !s.includeLock) {
    if (const int following = static_cast<unsigned char>(line[end + 1]); following > ' ') {
      after = following;
      ++next;
    }
  }
  s.position = static_cast<std::uint16_t>(next);
  s.currentChar = after;
  return {name, kept + rest};
#else
  const std::size_t room = ctx.scanner.maxIdentifierLength; // one at least, CAPACITY at most
  out[0] = static_cast<char>(first);
  const std::size_t end = nameEnd(line, begin, length, nameContinuations(s));
  if (end >= length) return byCharacters();
  const int after = static_cast<unsigned char>(line[end]);
  const std::size_t copied = std::min(end - begin, room - kept);
  copyBytes(out + kept, line + begin, copied);
  text.resize(kept + copied);
  s.position = static_cast<std::uint16_t>(end + 1);
  s.currentChar = after;
  return {};
#endif
}

// The %INCLUDE directive, read where the scanner meets its name; out of line,
// so that the scanner's own frame stays small.
[[gnu::noinline]] void readIncludeDirective(Context &ctx) {
  // The directive parses its option list: names need their classes there.
  const NamesOnlyScope withKeywords(ctx.scanner, false);
  includeDirective(ctx);
  nextChar(ctx);
}

// %INCLUDE is no reserved word: a name of the main table's is none of it.
static_assert(!lookupKeyword(PREPARED_KEYWORDS.main, INCLUDE_WORD).found);

void readName(Context &ctx) {
  [[maybe_unused]] const NameBlock name = scanNameText(ctx);
  const NameText &text = ctx.token.tokenText;
  if (ctx.scanner.namesOnly) {
    if (text == INCLUDE_WORD) return readIncludeDirective(ctx);
    return setClass(ctx, TK_IDENT);
  }
  const KeywordTable &main = PREPARED_KEYWORDS.main;
#if defined(__SSE2__)
  const TokenClass cls = nameClassOfBlock(main, name.bytes, name.size, TK_IDENT);
#else
  static_assert(NameText::CAPACITY >= 16, "the key of the token text is read in place");
  const TokenClass cls = nameClassInPlace(main, text.data(), text.size(), TK_IDENT);
#endif
  // Only a name that is no reserved word may be %INCLUDE.
  if (cls == TK_IDENT && text == INCLUDE_WORD) return readIncludeDirective(ctx);
  setClass(ctx, cls);
}

int hexValue(int c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The scanned text read from the current character on in locals, for the
// token reads that stay inside the text: each step makes the next character
// c, or says false at the text's last character (the step past it is the
// reader's); makeCurrent hands the character reached to the reader.
struct TextSteps {
  explicit TextSteps(const SourceState &s)
      : line(s.scanText.data()), length(s.scanLength), next(s.position), c(s.currentChar) {}
  bool step() {
    if (next >= length) return false;
    c = static_cast<unsigned char>(line[next++]);
    return true;
  }
  void makeCurrent(SourceState &s) const {
    s.position = static_cast<std::uint16_t>(next);
    s.currentChar = c;
  }
  // makeCurrent for the character after a token, which the token's read
  // has reached: a space followed by no blank inside the text is passed
  // too, as spaceBeforeTokenInText tells.
  void makeCurrentAfterToken(SourceState &s) {
    if (c == ' ' && spaceBeforeTokenInText(s, next)) step();
    makeCurrent(s);
  }

  const char *line;
  std::size_t length;
  std::size_t next; // the index of the character after c
  int c;
};

// The steps of readNumber where each lies inside the text (canPassInText
// holding as it starts), for a decimal or hexadecimal number that would not
// be reported: the class and the value are set and the character after the
// number becomes current. Returns false, having changed nothing, for any
// other number, and for one whose last digit is the text's last character
// (the step past it is the reader's). A break is seen at the reader's next
// step, as after a pass of the skip.
bool readNumberInText(Context &ctx) {
  TextSteps t(ctx.source);
  TokenClass cls = TK_NUMBER;
  if (t.c == '#') {
    if (!t.step()) return false;
    cls = TK_IMMEDIATE;
  }
  std::uint16_t value = 0;
  int digits = 0;
  if (t.c == '$') {
    if (!t.step()) return false;
    for (; isHexDigit(t.c); ++digits) {
      value = static_cast<std::uint16_t>(value * 16 + hexValue(t.c));
      if (!t.step()) return false;
    }
    if (digits == 0 || digits > 4) return false;
  } else {
    for (; isDecimalDigit(t.c); ++digits) {
      value = static_cast<std::uint16_t>(value * 10 + (t.c - '0'));
      if (!t.step()) return false;
    }
    if (digits == 0 || digits > 5) return false; // binary numbers among them
  }
  ctx.token.tokenValue = static_cast<std::int16_t>(value);
  setClass(ctx, cls);
  t.makeCurrentAfterToken(ctx.source);
  return true;
}

// Every step is computed modulo 65536, so too large a number wraps. The first
// character after $, % or # always counts as a digit position, even when it
// is none: it is then reported and consumed.
[[gnu::noinline]] void readNumberByCharacters(Context &ctx) {
  ctx.token.tokenValue = 0;
  TokenClass cls = TK_NUMBER;
  if (current(ctx) == '#') {
    advance(ctx);
    cls = TK_IMMEDIATE;
  }
  std::uint16_t value = 0;
  int digits = 0;
  if (current(ctx) == '$') {
    advance(ctx);
    do {
      const int d = hexValue(current(ctx));
      if (d < 0)
        reportError(ctx, 6);
      else
        value = static_cast<std::uint16_t>(value * 16 + d);
      advance(ctx);
      ++digits;
    } while (isHexDigit(current(ctx)));
    if (digits > 4) reportError(ctx, 8);
  } else if (current(ctx) == '%') {
    advance(ctx);
    do {
      if (isBinaryDigit(current(ctx)))
        value = static_cast<std::uint16_t>(value * 2 + (current(ctx) - '0'));
      else
        reportError(ctx, 11);
      advance(ctx);
      ++digits;
    } while (isBinaryDigit(current(ctx)));
    if (digits > 16) reportError(ctx, 10);
  } else {
    do {
      if (isDecimalDigit(current(ctx)))
        value = static_cast<std::uint16_t>(value * 10 + (current(ctx) - '0'));
      else
        reportError(ctx, 203);
      advance(ctx);
      ++digits;
    } while (isDecimalDigit(current(ctx)));
    if (digits > 5) reportError(ctx, 5);
  }
  ctx.token.tokenValue = static_cast<std::int16_t>(value);
  setClass(ctx, cls);
}

// A number that ends inside the text, with nothing in it to report, is read
// from the text in locals; any other character by character, in a function
// of its own, so that the common path saves no registers for it.
[[gnu::noinline]] void readNumber(Context &ctx) {
  if (canPassInText(ctx) && readNumberInText(ctx)) return;
  readNumberByCharacters(ctx);
}

// A string runs to the next quote that is not doubled, on the current line.
// Without a closing quote, scanning goes on one character after the opening
// one and the string text stays empty.
[[gnu::noinline]] void readString(Context &ctx) {
  SourceState &s = ctx.source;
  std::string &text = ctx.token.stringText;
  text.clear();
  const auto keep = [&text](char c) {
    if (text.size() < STRING_LIMIT) text += c;
  };
  std::size_t i = s.position + 1u; // 1-based, the character after the opening quote
  bool closed = false;
  while (i <= s.scanLength) {
    const char c = s.scanText[i - 1];
    if (c == '\'') {
      if (i + 1 <= s.scanLength && s.scanText[i] == '\'') {
        keep('\'');
        i += 2;
        continue;
      }
      closed = true;
      break;
    }
    keep(c);
    ++i;
  }
  if (!closed) {
    text.clear();
    reportError(ctx, 12);
    single(ctx, TK_INVALID);
    return;
  }
  s.position = static_cast<std::uint16_t>(i); // the closing quote
  single(ctx, TK_STRING);
}

// The assignment that shifts or rotates, by the two characters after ":=",
// or TK_INVALID.
constexpr TokenClass shiftAssignment(int first, int second) {
  if (first == '>' && second == '>') return TK_ASSIGN_SHR;
  if (first == '<' && second == '<') return TK_ASSIGN_SHL;
  if (first == 'R' && second == '>') return TK_ASSIGN_ROTATE;
  return TK_INVALID;
}

// ":=" has been read; a shift or rotate operator may follow directly.
[[gnu::noinline]] void readAssignment(Context &ctx) {
  const int first = current(ctx);
  if (first != '>' && first != '<' && first != 'R') {
    setClass(ctx, TK_ASSIGN);
    return;
  }
  advance(ctx);
  const int second = current(ctx);
  const TokenClass cls = shiftAssignment(first, second);
  if (cls == TK_INVALID) {
    reportError(ctx, 1);
    setClass(ctx, TK_INVALID);
    return;
  }
  single(ctx, cls);
}

// The steps of readColon where each lies inside the text (canPassInText
// holding as it starts), for a ':' or an assignment that would not be
// reported: the class is set and the character after the token becomes
// current. Returns false, having changed nothing, for any other, and for one
// whose last character is the text's last (the step past it is the
// reader's). A break is seen at the reader's next step, as after a pass of
// the skip.
bool readColonInText(Context &ctx) {
  TextSteps t(ctx.source);
  if (!t.step()) return false;
  TokenClass cls = TK_COLON;
  if (t.c == '=') {
    if (!t.step()) return false;
    cls = TK_ASSIGN;
    const int first = t.c;
    if (first == '>' || first == '<' || first == 'R') {
      if (!t.step()) return false;
      cls = shiftAssignment(first, t.c);
      if (cls == TK_INVALID) return false; // reported
      if (!t.step()) return false;
    }
  }
  setClass(ctx, cls);
  t.makeCurrentAfterToken(ctx.source);
  return true;
}

// ':', and the assignments that it starts (":=", ":=>>", ":=<<", ":=R>"),
// character by character: where readColonInText, which the scanner tries
// first, says no. Out of line, so that the common path saves no registers
// for it.
[[gnu::noinline]] void readColon(Context &ctx) {
  advance(ctx);
  if (current(ctx) != '=') return setClass(ctx, TK_COLON);
  advance(ctx);
  readAssignment(ctx);
}

#if !defined(__SSE2__)
// The bytes of a word that are neither a blank nor a tab: the high bit of
// each such byte is set, every other bit is clear.
std::uint64_t nonBlankBytes(std::uint64_t word) {
  constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t HIGH_BITS = ~LOW_BITS;
  const auto nonZero = [](std::uint64_t v) {
    return (((v & LOW_BITS) + LOW_BITS) | v) & HIGH_BITS;
  };
  return nonZero(word ^ 0x2020202020202020ull) & nonZero(word ^ 0x0909090909090909ull);
}
#endif

// The index of the first character from i on that is no blank, or `last`.
// Past a second blank, a run (an indentation, the space before a comment)
// is passed eight bytes at a time.
[[gnu::always_inline]] inline std::size_t blankRunEnd(const char *line, std::size_t i,
                                                      std::size_t last) {
  if (i >= last || !isBlank(static_cast<unsigned char>(line[i]))) return i;
  ++i;
  if (i >= last || !isBlank(static_cast<unsigned char>(line[i]))) return i;
  ++i;
#if defined(__SSE2__)
  // The processor compares the eight bytes at once, in registers that the
  // caller need not keep (and so need not save).
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  for (; i + 8 <= last; i += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(line + i));
    const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, tab));
    if (const unsigned found = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xFFu;
        found != 0)
      return i + static_cast<std::size_t>(std::countr_zero(found));
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= last; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, line + i, sizeof word);
      if (const std::uint64_t found = nonBlankBytes(word); found != 0)
        return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
    }
  }
#endif
  while (i < last && isBlank(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

bool atCommentStop(const Context &ctx) {
  return current(ctx) == END_OF_TEXT || current(ctx) == END_OF_LINE;
}

// The index of the first '*' or '(' in line[from, stop), or stop: sixteen
// bytes at a time where the processor compares that many at once. The last,
// partial block is the sixteen bytes that end at stop, the ones before
// `from` left out, so that no byte outside the text is read.
[[gnu::always_inline]] inline std::size_t commentMarkAt(const char *line, std::size_t from,
                                                        std::size_t stop) {
  std::size_t i = from;
#if defined(__SSE2__)
  const auto marksAt = [line](std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
    return static_cast<unsigned>(_mm_movemask_epi8(commentMarkBytes(bytes)));
  };
  for (; i + 16 <= stop; i += 16)
    if (const unsigned found = marksAt(i); found != 0)
      return i + static_cast<std::size_t>(std::countr_zero(found));
  if (i < stop && stop >= 16) {
    const unsigned found = marksAt(stop - 16) >> (i - (stop - 16));
    return found != 0 ? i + static_cast<std::size_t>(std::countr_zero(found)) : stop;
  }
#endif
  for (; i < stop; ++i)
    if (line[i] == '*' || line[i] == '(') return i;
  return stop;
}

// The current character is inside a comment and neither '*' nor '(': the
// characters after it up to the next '*' or '(' of the text are passed too.
void passCommentText(SourceState &s) {
  takeUpTo(s, commentMarkAt(s.scanText.data(), s.position, lastInText(s)));
}

// "(*" has been read. Comments run over line ends, except in line mode.
[[gnu::noinline]] void skipComment(Context &ctx) {
  bool ended = false;
  while (!ended && !atCommentStop(ctx)) {
    if (current(ctx) == '*') {
      advance(ctx);
      while (current(ctx) == '*') advance(ctx);
      if (current(ctx) == ')')
        ended = true;
      else
        advance(ctx);
    } else if (current(ctx) == '(') {
      advance(ctx);
      if (current(ctx) == '*') {
        advance(ctx);
        if (current(ctx) == ')')
          ended = true;
        else
          reportError(ctx, 3); // a comment opened inside a comment
      }
    } else if (canPassInText(ctx)) {
      passCommentText(ctx.source);
    } else {
      nextCharPastText(ctx);
    }
    ctx.token.tokenColumn = ctx.source.position;
  }
  if (current(ctx) == END_OF_TEXT)
    reportError(ctx, 4);
  else
    advance(ctx);
}

// What scanning a text that holds nothing but blanks and comments leaves
// behind: the column of the last comment's closing ')', 0 for a text of
// blanks alone; NOT_COMMENTS_ONLY for any other text, for a comment that does
// not close inside it, and for one that would be reported (an inner "(*").
constexpr std::size_t NOT_COMMENTS_ONLY = SIZE_MAX;

// The comment that opens at chars[i] ("(*") in the text chars[0, n): the
// index past its closing ')', or NOT_COMMENTS_ONLY when it does not close
// inside the text or would be reported.
std::size_t commentEnd(const char *chars, std::size_t n, std::size_t i) {
  i += 2;
  // The steps of skipComment; i == n is the closing blank, beyond it the
  // comment would run on past the text.
  for (;;) {
    i = commentMarkAt(chars, i, n);
    if (i >= n) return NOT_COMMENTS_ONLY;
    ++i;
    if (chars[i - 1] == '*') {
      while (i < n && chars[i] == '*') ++i;
      if (i < n && chars[i] == ')') break;
      ++i;
    } else if (i < n && chars[i] == '*') { // "(*" inside: only "(*)" passes
      ++i;
      if (i == n || chars[i] != ')') return NOT_COMMENTS_ONLY;
      break;
    }
  }
  return i + 1;
}

bool opensComment(const char *chars, std::size_t n, std::size_t i) {
  return chars[i] == '(' && i + 1 < n && chars[i + 1] == '*';
}

// The text is chars[0, n); its scan starts at index i, where only blanks
// lie before.
std::size_t commentsOnlyEnd(const char *chars, std::size_t n, std::size_t i) {
  std::size_t lastClose = 0;
  for (;;) {
    i = blankRunEnd(chars, i, n);
    if (i == n) return lastClose;
    if (!opensComment(chars, n, i)) return NOT_COMMENTS_ONLY;
    i = commentEnd(chars, n, i);
    if (i == NOT_COMMENTS_ONLY) return NOT_COMMENTS_ONLY;
    lastClose = i; // the column of the closing ')'
  }
}

// namePartEnd for the text being read, chars[0, end), begin <= end: a run
// of letters, digits and '_' is found sixteen bytes at once, and only a name
// with other characters in it goes on by the characters.
template <std::uint8_t CONTINUATIONS>
[[gnu::always_inline]] inline std::size_t namePartEndInBlock(const char *chars, std::size_t begin,
                                                             std::size_t end) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + begin));
  const std::size_t stop =
      begin + static_cast<std::size_t>(std::countr_zero(nonWordBytes(bytes) | 0x10000u));
  if (stop >= end) return end;
  if ((NAME_CLASSES[static_cast<unsigned char>(chars[stop])] & CONTINUATIONS) == 0) return stop;
  begin = stop;
#endif
  return namePartEnd<CONTINUATIONS>(chars, begin, end);
}

// What scanning the first tokens of a line, up to a token that is not a
// comment, leaves behind.
struct PassedTokens {
  std::size_t stop = 0; // the index of that token's first character; the line's length when none
  // The column of the last comment's closing ')' or of the last call's '@';
  // 0 when only blanks were passed.
  std::size_t lastColumn = 0;
  std::string_view lastCalled; // the last call's name, where it stands in the line
  std::uint32_t calls = 0;
};

// A line of at most SCAN_LINE_LIMIT scanned characters holds fewer calls than
// a line may make.
static_assert(SCAN_LINE_LIMIT / 2 < MAX_EXPANSIONS_PER_LINE);

// Scans the line just read, chars[0, n), as scanToken would, where no
// expansion is open, up to its first token that is not a comment: passed are
// blanks, comments that close inside the line and are not reported, and
// calls of macros that read as one comment and that the memo holds (a call
// of any other macro is expandMacroCall's to read).
// The scan begins at index i, the line's first character that is no blank.
PassedTokens passCommentTokens(const Context &ctx, const char *chars, std::size_t n,
                               std::size_t i) {
  PassedTokens passed;
  // i is the first character of the token in hand at every step.
  const auto stopAt = [&passed](std::size_t at) {
    passed.stop = at;
    return passed;
  };
  for (;;) {
    if (i == n) return stopAt(i);
    if (opensComment(chars, n, i)) {
      const std::size_t close = commentEnd(chars, n, i);
      if (close == NOT_COMMENTS_ONLY) return stopAt(i);
      passed.lastColumn = close;
      i = blankRunEnd(chars, close, n);
      continue;
    }
    // Calls, mostly one after another with a blank between.
    for (;;) {
      if (chars[i] != '@' || i + 1 == n ||
          TOKEN_STARTS[static_cast<unsigned char>(chars[i + 1])] != Start::NAME)
        return stopAt(i);
      // Outside the command line, where '/' goes on a name; at the end of
      // the line the closing blank ends it.
      const std::size_t begin = i + 1;
      const std::size_t end = namePartEndInBlock<NAME_PART | NAME_SLASH>(chars, begin + 1, n);
      const std::string_view name(chars + begin, end - begin);
      if (name.size() > ctx.scanner.maxIdentifierLength || !callReadsAsComment(ctx.symbols, name))
        return stopAt(i);
      passed.lastColumn = begin; // the column of the '@'
      passed.lastCalled = name;
      ++passed.calls;
      if (end + 1 < n && chars[end] == ' ' && chars[end + 1] == '@') {
        i = end + 1;
        continue;
      }
      i = blankRunEnd(chars, end, n);
      break;
    }
  }
}

// Whether line[from, stop), from <= stop, holds a '*' or a '('. Where the
// processor compares sixteen bytes at once, the blocks are looked at together
// and tested once: the last, partial block is the sixteen bytes that end at
// stop, which overlap bytes already looked at, none before `from`.
bool holdsCommentMark(const char *line, std::size_t from, std::size_t stop) {
#if defined(__SSE2__)
  if (stop - from >= 16) {
    const auto marksAt = [line](std::size_t at) {
      return commentMarkBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at)));
    };
    __m128i marks = _mm_setzero_si128();
    std::size_t i = from;
    for (; i + 16 <= stop; i += 16) marks = _mm_or_si128(marks, marksAt(i));
    if (i < stop) marks = _mm_or_si128(marks, marksAt(stop - 16));
    return _mm_movemask_epi8(marks) != 0;
  }
#endif
  return commentMarkAt(line, from, stop) != stop;
}

// holdsCommentMark(chars, 2, n - 2), 4 <= n, for the line in hand, whose
// storage holds LINE_COPY bytes: most comment lines are short enough that
// the bytes from index 2 on lie in four blocks, which are looked at in a
// fixed test, without a loop: the marks of their bytes, one bit each, with
// those from index n - 2 on dropped.
bool lineCommentHoldsMark(const char *chars, std::size_t n) {
#if defined(__SSE2__)
  constexpr std::size_t FIXED_BYTES = 64; // from index 2, a bit each
  static_assert(2 + FIXED_BYTES <= LINE_COPY);
  if (const std::size_t inside = n - 4; inside < FIXED_BYTES) {
    const auto marksAt = [chars](std::size_t block) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 2 + 16 * block));
      return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(commentMarkBytes(bytes)))}
             << (16 * block);
    };
    const std::uint64_t marks = marksAt(0) | marksAt(1) | marksAt(2) | marksAt(3);
    return (marks & ((std::uint64_t{1} << inside) - 1)) != 0;
  }
#endif
  return holdsCommentMark(chars, 2, n - 2);
}

// Most lines of comments are one comment from the first column to the last,
// with no '*' or '(' inside. The line is the line in hand.
bool isWholeLineComment(const char *chars, std::size_t n) {
  return n >= 4 && chars[0] == '(' && chars[1] == '*' && chars[n - 2] == '*' &&
         chars[n - 1] == ')' && !lineCommentHoldsMark(chars, n);
}

// The name of a call read as a comment becomes the token text, as
// readNameText would leave it. The name lies in the line in hand, whose
// storage holds LINE_COPY bytes: a name of up to NAME_COPY characters is
// copied as that many bytes at once, the rest of them past its end unused.
constexpr std::size_t NAME_COPY = 24;
static_assert(NAME_LIMIT <= NAME_COPY && NAME_COPY <= NameText::CAPACITY &&
              SCAN_LINE_LIMIT + NAME_COPY <= LINE_COPY);

void takeCalledName(NameText &text, std::string_view name) {
  if (name.size() > NAME_COPY) {
    text = name;
    return;
  }
  std::memcpy(text.buffer(), name.data(), NAME_COPY);
  text.resize(name.size());
}

// The line just read may begin with tokens that are comments, or hold no
// token: it begins with a comment, a call or a blank. Any other line is
// scanned.
bool mayHoldNoToken(const SourceState &s) {
  const char first = s.scanText[0];
  return !s.endOfText() &&
         (first == '(' || first == '@' || isBlank(static_cast<unsigned char>(first)));
}

// blankRunEnd(chars, 1, n) for the text being read, chars[0, n), whose first
// character is a blank. An indentation of two blanks or more (that of most
// statement lines) is looked at sixteen bytes at once from its third
// character on: the first of them that is no blank ends it, or the text's
// end when that comes first.
[[gnu::always_inline]] inline std::size_t indentationEnd(const char *chars, std::size_t n) {
  // Mostly a line of one blank, or a single blank before the first token.
  if (n <= 1 || !isBlank(static_cast<unsigned char>(chars[1]))) [[likely]]
    return 1;
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 2));
  const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  if (const unsigned found = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xFFFFu;
      found != 0)
    return std::min(2 + static_cast<std::size_t>(std::countr_zero(found)), n);
#endif
  return blankRunEnd(chars, 2, n);
}

// Of a line that may hold no token, `first` becomes the index of its first
// character that is no blank (its length for a line of blanks). Returns
// whether the line is scanned: after its blanks, its first token is neither
// a comment nor a call.
// The line is the text being read (s.scanText); the index is found as
// indentationEnd finds it.
[[gnu::always_inline]] inline bool startsWithOtherToken(const char *chars, std::size_t n,
                                                        std::size_t &first) {
  first = 0;
  if (!isBlank(static_cast<unsigned char>(chars[0]))) return false;
  first = indentationEnd(chars, n);
  return first < n && chars[first] != '(' && chars[first] != '@';
}

// The loop of passLinesWithoutTokens, from the line in hand on.
[[gnu::noinline]] void passLinesFrom(Context &ctx) {
  SourceState &s = ctx.source;
  for (;;) {
    if (*ctx.platform.breakFlag != 0 || !mayHoldNoToken(s)) return;
    const char *const chars = s.scanText.data();
    const std::size_t n = s.scanLength;
    std::size_t first = 0;
    if (startsWithOtherToken(chars, n, first)) return takeUpTo(s, first);
    if (first == 0 && isWholeLineComment(chars, n)) {
      ctx.token.tokenColumn = static_cast<std::uint16_t>(n);
      setClass(ctx, TK_COMMENT);
    } else if (first < n) {
      const PassedTokens passed = passCommentTokens(ctx, chars, n, first);
      if (passed.lastColumn != 0) {
        ctx.token.tokenColumn = static_cast<std::uint16_t>(passed.lastColumn);
        setClass(ctx, TK_COMMENT);
      }
      if (passed.calls != 0) {
        takeCalledName(ctx.token.tokenText, passed.lastCalled);
        countCallsReadAsComments(ctx, passed.calls);
      }
      if (passed.stop < n) return takeUpTo(s, passed.stop);
    } // else a line of blanks, which passes as it is
    s.position = static_cast<std::uint16_t>(s.scanLength + 1u); // past the closing blank
    s.currentChar = ' ';
    nextCharOfNextLine(ctx); // finishes the line and reads the next
  }
}

// The line just read, and those after it, as long as they give no token, are
// passed as scanning them token by token would: each is listed and finished,
// and the first character of the next line is current. Of the first line
// that gives a token, the tokens before it are passed, and its first
// character becomes current.
// The line in hand must have its first character current, outside any
// expansion, and may hold no token (mayHoldNoToken, which the caller has
// asked); each line after it is read so (nextCharOfNextLine opens none), and
// only the break key and the line itself are asked again.
// A line whose first token after its indentation is neither a comment nor a
// call (an indented statement, the common case) is passed here, without the
// frame of the loop over lines; the loop looks at any other line again.
[[gnu::noinline]] void passLinesWithoutTokens(Context &ctx) {
  SourceState &s = ctx.source;
  if (s.position != 1 || ctx.macros.open != 0 || *ctx.platform.breakFlag != 0) return;
  std::size_t first = 0;
  if (startsWithOtherToken(s.scanText.data(), s.scanLength, first)) return takeUpTo(s, first);
  passLinesFrom(ctx);
}

// isBlank for the character before a token: mostly the token's first, as
// the token before took the space after it (a character above the space is
// no blank, nor is a mark of the reader).
bool isBlankBeforeToken(int c) { return c <= ' ' && isBlank(c); }

// Passes the blanks from the current character on.
void skipBlanks(Context &ctx) {
  SourceState &s = ctx.source;
  while (isBlankBeforeToken(current(ctx))) {
    if (canPassInText(ctx)) {
      // Mostly one blank: the character after it, inside the text, ends the
      // run (the last character of the text too, which the run would take).
      // A character above the space is no blank; the few others below it
      // (control characters) are left to the run, which ends at them too.
      if (static_cast<unsigned char>(s.scanText[s.position]) > ' ') return takeUpTo(s, s.position);
      const std::size_t end = blankRunEnd(s.scanText.data(), s.position, lastInText(s));
      takeUpTo(s, end);
      // Short of the last character of the text, a run ends at no blank.
      if (end < lastInText(s)) return;
    } else if (nextStepReadsALine(s)) {
      // Finishes the line in hand and reads the next (a pending break is
      // nextCharPastText's).
      if (*ctx.platform.breakFlag == 0)
        nextCharOfNextLine(ctx);
      else
        nextCharPastText(ctx);
      if (mayHoldNoToken(s)) passLinesWithoutTokens(ctx);
    } else
      nextCharPastText(ctx);
  }
}

} // namespace

bool scansAsCommentsOnly(std::string_view text) {
  return commentsOnlyEnd(text.data(), text.size(), 0) != NOT_COMMENTS_ONLY;
}

namespace {

// The tables of how a character starts a token are indexed by its low byte:
// the reader's marks, whose low bytes start no token, then read as other
// characters do, and what they are is told by the character itself.
static_assert(END_OF_TEXT % 256 < ' ' && END_OF_LINE % 256 < ' ' &&
              TOKEN_STARTS[END_OF_TEXT % 256] == Start::OTHER &&
              TOKEN_STARTS[END_OF_LINE % 256] == Start::OTHER);

// How the current character starts a token.
Start tokenStart(int c) { return TOKEN_STARTS[static_cast<unsigned char>(c)]; }

// Returns true when a macro body is now being read and scanning starts over.
[[gnu::noinline]] bool readAt(Context &ctx) {
  advance(ctx);
  if (tokenStart(current(ctx)) == Start::NAME) return expandMacroCall(ctx);
  setClass(ctx, TK_AT);
  return false;
}

// A comment that opens at the current '(' and closes inside the text, with
// nothing in it to report, is passed up to its closing ')', which becomes
// current, as skipComment would pass it; the column is that ')'. The step
// past it is the caller's, as after a token of one character. Any other
// comment is skipComment's.
bool passCommentToClose(Context &ctx) {
  SourceState &s = ctx.source;
  if (!canPassInText(ctx) || s.scanText[s.position] != '*') return false;
  const std::size_t end = commentEnd(s.scanText.data(), s.scanLength, s.position - 1u);
  if (end == NOT_COMMENTS_ONLY) return false;
  ctx.token.tokenColumn = static_cast<std::uint16_t>(end);
  takeUpTo(s, end - 1);
  return true;
}

// The characters that are a token of their own, and its class.
constexpr std::array<TokenClass, 256> SINGLE_CHARACTER_TOKENS = [] {
  std::array<TokenClass, 256> classes{};
  classes.fill(TK_NONE);
  classes['.'] = TK_PERIOD;
  classes['='] = TK_EQUAL;
  classes['!'] = TK_BANG;
  classes['+'] = TK_PLUS;
  classes[')'] = TK_RPAREN;
  classes[','] = TK_COMMA;
  classes[';'] = TK_SEMICOLON;
  classes['*'] = TK_STAR;
  classes['/'] = TK_SLASH;
  return classes;
}();

// Each of those classes is below 64, where ClassSet::containsLow looks.
static_assert([] {
  for (const TokenClass c : SINGLE_CHARACTER_TOKENS)
    if (c != TK_NONE && c >= 64) return false;
  return true;
}());
static_assert(SINGLE_CHARACTER_TOKENS[END_OF_TEXT % 256] == TK_NONE &&
              SINGLE_CHARACTER_TOKENS[END_OF_LINE % 256] == TK_NONE);

void readPunctuation(Context &ctx) {
  // Most are a token of one character, all of which take the same steps.
  // The class is given before the step past the character, which neither
  // reads nor changes it, so that nothing is kept across the reader's call.
  // A comment that closes inside the text takes the same step past its ')'.
  const int c = current(ctx);
  TokenClass cls = SINGLE_CHARACTER_TOKENS[static_cast<unsigned char>(c)]; // by the low byte
  if (cls == TK_NONE) {
    // The reader's marks, apart from the characters (the end of a line comes
    // in line mode alone).
    if (c > 0xFF) [[unlikely]] {
      if (c == END_OF_TEXT) return setClass(ctx, TK_EOF);
      return single(ctx, TK_EOL);
    }
    if (c == '(' && passCommentToClose(ctx)) cls = TK_COMMENT;
  }
  if (cls != TK_NONE) {
    setClass(ctx, cls);
    SourceState &s = ctx.source;
    if (!nextCharInText(s, ctx.platform.breakFlag)) return stepPastText(ctx);
    if (s.currentChar == ' ' && spaceBeforeTokenInText(s, s.position)) takeUpTo(s, s.position);
    return;
  }
  switch (c) {
  case '\'': return readString(ctx);
  case ':': // mostly read in the text, inline
    if (canPassInText(ctx) && readColonInText(ctx)) return;
    return readColon(ctx);
  case '<':
    advance(ctx);
    if (current(ctx) == '-') return single(ctx, TK_FROM);
    reportError(ctx, 75);
    return setClass(ctx, TK_INVALID);
  case '(':
    advance(ctx);
    if (current(ctx) != '*') return setClass(ctx, TK_LPAREN);
    advance(ctx);
    skipComment(ctx);
    return setClass(ctx, TK_COMMENT);
  case '-':
    advance(ctx);
    if (current(ctx) == '>') return single(ctx, TK_TO);
    return setClass(ctx, TK_MINUS);
  default: reportError(ctx, 1); return single(ctx, TK_INVALID);
  }
}

// --- Passing tokens in a skip ----------------------------------------------
//
// Most tokens that a skip passes have no effect but to be passed: blanks,
// names (in a skip that no name can end), numbers written correctly, and the
// operators and separators. passPlainTokens takes such tokens straight from
// the scanned text, leaving the column, class, value and name text as
// scanToken would. Everything else is left to scanToken: comments, strings,
// '@', names that start with '%' (%INCLUDE among them), whatever would be
// reported, a token that reaches the last character of the text (the step
// past it is the reader's), and a token the skip waits for. Tokens of one
// character are the exception: one that the skip waits for, and one that is
// the text's last character, are taken in the pass as scanToken takes them.

// The scanned text as the skip sees it, held apart from the reader's state
// so that the loop keeps it in registers. The classes that continue a name
// are asked of the reader only by a name with other characters than letters,
// digits and '_', the few that need them.
struct PlainText {
  const char *chars;
  std::size_t length; // scanLength
  bool hashAsSymbol;

  // The character at index k, or -1 beyond the text.
  int at(std::size_t k) const { return k < length ? static_cast<unsigned char>(chars[k]) : -1; }

  // k, or the index after it when a space lies at k and the character after
  // it inside the text: the blank that mostly follows a token, passed with
  // the token as the skip's blank step would pass it, without a turn of the
  // loop of its own (k lies inside the text).
  std::size_t pastOneBlank(std::size_t k) const {
    return k + 1 < length && chars[k] == ' ' ? k + 1 : k;
  }
};

#if defined(__SSE2__)
// The number of bytes of `bytes`, up to all sixteen, before the first that
// is neither an upper-case letter, a digit nor '_': the run that the names
// of the upper-case text nearly all are. Any other byte ends the run, one
// that goes on a name too, which the caller looks at.
[[gnu::always_inline]] inline std::size_t wordRunLength(__m128i bytes) {
  // Bit 16 set, so that a run of all sixteen gives sixteen.
  return static_cast<std::size_t>(
      std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(wordBytes(bytes))) | 0x10000u));
}
#endif

// A token of the scanned text that starts at index i, and the index of the
// character that is current after it.
struct PlainToken {
  TokenClass tokenClass = TK_NONE; // TK_NONE: the token is left to scanToken
  std::size_t next = 0;
  std::int32_t value = 0; // of a number
};

// A decimal or hexadecimal number, immediate after '#', within the digits
// that readNumber accepts without a report. Binary numbers are left to it.
[[gnu::always_inline]] inline PlainToken plainNumber(const PlainText &t, std::size_t i) {
  const bool immediate = t.at(i) == '#';
  std::size_t k = immediate ? i + 1 : i;
  std::uint16_t v = 0;
  std::size_t digits = 0;
  if (t.at(k) == '$') {
    for (++k; isHexDigit(t.at(k)); ++k, ++digits)
      v = static_cast<std::uint16_t>(v * 16 + hexValue(t.at(k)));
    if (digits > 4) return {};
  } else {
    for (; isDecimalDigit(t.at(k)); ++k, ++digits)
      v = static_cast<std::uint16_t>(v * 10 + (t.at(k) - '0'));
    if (digits > 5) return {};
  }
  if (digits == 0) return {};
  return {immediate ? TK_IMMEDIATE : TK_NUMBER, k, static_cast<std::int16_t>(v)};
}

// A token of punctuation that is not of one character (the skip passes
// those itself), and '#' while it is a symbol of its own.
[[gnu::always_inline]] inline PlainToken plainPunctuation(const PlainText &t, std::size_t i,
                                                          int c) {
  const int next = t.at(i + 1);
  switch (c) {
  case '#':
    if (t.hashAsSymbol) return {TK_HASH, i + 1};
    return {};
  case '(':
    if (next == '*') return {}; // a comment
    return {TK_LPAREN, i + 1};
  case '-':
    if (next == '>') return {TK_TO, i + 2};
    return {TK_MINUS, i + 1};
  case '<':
    if (next == '-') return {TK_FROM, i + 2};
    return {};
  case ':': {
    if (next != '=') return {TK_COLON, i + 1};
    const int first = t.at(i + 2);
    const int second = t.at(i + 3);
    if (first != '>' && first != '<' && first != 'R') return {TK_ASSIGN, i + 2};
    if (first == '>' && second == '>') return {TK_ASSIGN_SHR, i + 4};
    if (first == '<' && second == '<') return {TK_ASSIGN_SHL, i + 4};
    if (first == 'R' && second == '>') return {TK_ASSIGN_ROTATE, i + 4};
    return {};
  }
  default: return {};
  }
}

// The plain token that starts with the character c at index i, which starts
// neither a blank, a name that the skip passes (any but one that starts with
// '%', which is left to scanToken) nor a token of one character.
[[gnu::always_inline]] inline PlainToken plainToken(const PlainText &t, std::size_t i, int c) {
  switch (TOKEN_STARTS[static_cast<std::size_t>(c)]) {
  case Start::NAME: return {};
  case Start::NUMBER: return plainNumber(t, i);
  case Start::HASH:
    if (t.hashAsSymbol) return plainPunctuation(t, i, c);
    return plainNumber(t, i);
  case Start::AT: return {};
  case Start::OTHER: return plainPunctuation(t, i, c);
  }
  return {};
}

// How the skip passes what starts at a character, in one look-up: a blank
// run, a name (not one that starts with '%'), a token of one character, a
// number that starts with a digit or '$', punctuation, or anything else,
// which plainToken decides. A token of one character reads as SKIP_SINGLE
// plus its class, so that the class needs no look-up of its own.
constexpr std::uint8_t SKIP_OTHER = 0;
constexpr std::uint8_t SKIP_BLANK = 1;
constexpr std::uint8_t SKIP_NAME = 2;
constexpr std::uint8_t SKIP_NUMBER = 3;
constexpr std::uint8_t SKIP_PUNCTUATION = 4;
constexpr std::uint8_t SKIP_SINGLE = 64; // plus a class (each below 64): above the others

constexpr std::array<std::uint8_t, 256> SKIP_STARTS = [] {
  std::array<std::uint8_t, 256> starts{};
  for (std::size_t c = 0; c < 256; ++c) {
    std::uint8_t k = SKIP_OTHER;
    if (c == ' ' || c == '\t')
      k = SKIP_BLANK;
    else if (TOKEN_STARTS[c] == Start::NAME && c != '%')
      k = SKIP_NAME;
    else if (SINGLE_CHARACTER_TOKENS[c] != TK_NONE)
      k = static_cast<std::uint8_t>(SKIP_SINGLE + SINGLE_CHARACTER_TOKENS[c]);
    else if (TOKEN_STARTS[c] == Start::NUMBER)
      k = SKIP_NUMBER;
    else if (TOKEN_STARTS[c] == Start::OTHER)
      k = SKIP_PUNCTUATION;
    starts[c] = k;
  }
  return starts;
}();

// How a pass of plain tokens leaves the skip.
enum class PassEnd : std::uint8_t {
  GOES_ON,   // the skip goes on with the next token that scanToken reads
  NEXT_LINE, // the skip goes on with another pass
  ENDED,     // the token the skip waits for is in hand
};

// Passes plain tokens from the current character on, none of the classes the
// skip waits for, as long as they lie inside the text (the test canPassInText
// makes, before each token). Only the last of them is made the token in
// hand, and only the last name passed is copied into the token text.
// Tokens of one character, most of those passed, are not recorded as they
// are passed: when one of them is the last, it is the last character before
// the blanks where the pass stops. A token of one character that the skip
// waits for is taken as scanToken would take it, inside the text or as its
// last character (with the reader's step past it): the skip then ends here,
// and the function says so. One that it does not wait for as the text's
// last character is taken so too, and the skip goes on: where the step after
// it reads the next line, that line is read and its blanks passed as
// scanToken's blank skip would pass them, and the skip goes on with another
// pass from the character they lead to.
[[gnu::always_inline]] inline PassEnd passPlainTokens(Context &ctx, ClassSet classes) {
  SourceState &s = ctx.source;
  const PlainText t{s.scanText.data(), s.scanLength, ctx.scanner.hashAsSymbol};
  if (s.endOfText() || s.position == 0 || s.currentChar != t.at(s.position - 1u))
    return PassEnd::GOES_ON;
  // A break is seen at the reader's next step once the tokens are passed.
  if (*ctx.platform.breakFlag != 0) return PassEnd::GOES_ON;
  const std::size_t first = s.position - 1u; // the current character
  std::size_t i = first;
  std::size_t nameBegin = 0;
  std::size_t namePast = 0; // 0: no name passed
  // The first character of the last token passed that is neither a name nor
  // of one character, past the text when there is none: the token is read
  // again where a pass needs it, at its end.
  std::size_t otherStart = SIZE_MAX;
  TokenClass awaited = TK_NONE; // the token of one character that ends the skip
  while (i + 1 < t.length) {
    const auto c = static_cast<unsigned char>(t.chars[i]);
    const std::uint8_t start = SKIP_STARTS[c];
    if (start == SKIP_NAME) {
      std::size_t past = 0;
#if defined(__SSE2__)
      // Sixteen bytes can be read from any position of the text.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.chars + i + 1));
      past = i + 1 + wordRunLength(bytes);
      // Mostly a space ends the run, inside the text, and the character
      // after it too: the name ends there, and the space is passed with it.
      if (past + 1 < t.length && t.chars[past] == ' ') {
        nameBegin = i;
        namePast = past;
        i = past + 1;
        continue;
      }
      if (past < t.length && NAME_CLASSES[static_cast<unsigned char>(t.chars[past])] != 0)
        past = nameEnd(t.chars, past, t.length, nameContinuations(s));
#else
      past = nameEnd(t.chars, i + 1, t.length, nameContinuations(s));
#endif
      if (past >= t.length) break;
      nameBegin = i;
      namePast = past;
      i = t.pastOneBlank(past);
      continue;
    }
    if (start >= SKIP_SINGLE) {
      const auto single = static_cast<TokenClass>(start - SKIP_SINGLE);
      if (classes.containsLow(single)) {
        awaited = single;
        break;
      }
      i = t.pastOneBlank(i + 1); // inside the text, as the loop's test says
      continue;
    }
    if (start == SKIP_BLANK) {
      // Mostly one blank, and the character after it lies inside the text,
      // as the loop's test says.
      ++i;
      if (isBlank(static_cast<unsigned char>(t.chars[i])))
        i = blankRunEnd(t.chars, i, t.length - 1);
      continue;
    }
    const PlainToken token = start == SKIP_PUNCTUATION ? plainPunctuation(t, i, c)
                             : start == SKIP_NUMBER    ? plainNumber(t, i)
                                                       : plainToken(t, i, c);
    if (token.tokenClass == TK_NONE || token.next >= t.length || classes.contains(token.tokenClass))
      break;
    // Numbers are few here: the value is stored as each is passed.
    if (token.tokenClass == TK_NUMBER || token.tokenClass == TK_IMMEDIATE)
      ctx.token.tokenValue = token.value;
    otherStart = i;
    i = t.pastOneBlank(token.next);
  }
  if (namePast != 0) {
    NameText &text = ctx.token.tokenText;
    const std::size_t count =
        std::min({namePast - nameBegin, ctx.scanner.maxIdentifierLength, NameText::CAPACITY});
#if defined(__SSE2__)
    // Mostly the sixteen bytes from the name on hold it: they are copied at
    // once, those past the name unused, and the rest of a longer one after.
    static_assert(NameText::CAPACITY >= 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(text.buffer()),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.chars + nameBegin)));
    if (count > 16) copyBytes(text.buffer() + 16, t.chars + nameBegin + 16, count - 16);
#else
    copyBytes(text.buffer(), t.chars + nameBegin, count);
#endif
    text.resize(count);
  }
  if (awaited != TK_NONE) {
    // The character after it becomes current, inside the text, or the one
    // after a space that follows it, as scanToken takes it.
    ctx.token.tokenColumn = static_cast<std::uint16_t>(i + 1);
    setClass(ctx, awaited);
    const bool space = t.chars[i + 1] == ' ' && spaceBeforeTokenInText(s, i + 2);
    takeUpTo(s, space ? i + 2 : i + 1);
    return PassEnd::ENDED;
  }
  takeUpTo(s, i);
  // A token of one character as the last character of the text (the full
  // stop at the end of a line, a separator the skip does not wait for) is
  // taken as scanToken takes it, the step past it included; the skip ends
  // here when it waits for it.
  if (i + 1 == t.length) {
    const TokenClass last = SINGLE_CHARACTER_TOKENS[static_cast<unsigned char>(t.chars[i])];
    if (last != TK_NONE) {
      ctx.token.tokenColumn = static_cast<std::uint16_t>(i + 1);
      setClass(ctx, last);
      stepPastText(ctx);
      if (classes.containsLow(last)) return PassEnd::ENDED;
      if (*ctx.platform.breakFlag != 0 || !nextStepReadsALine(s)) return PassEnd::GOES_ON;
      nextCharOfNextLine(ctx);
      if (mayHoldNoToken(s)) passLinesWithoutTokens(ctx);
      return PassEnd::NEXT_LINE;
    }
  }
  // The last token passed ends at the last character before i that is no
  // blank; none was passed when that lies before the first.
  std::size_t lastChar = i;
  while (lastChar > first && isBlank(static_cast<unsigned char>(t.chars[lastChar - 1]))) --lastChar;
  if (lastChar == first) return PassEnd::GOES_ON;
  --lastChar;
  PlainToken other;
  if (otherStart != SIZE_MAX)
    other = plainToken(t, otherStart, static_cast<unsigned char>(t.chars[otherStart]));
  const TokenClass otherClass = other.tokenClass;
  const std::size_t otherPast = other.next;
  if (lastChar < std::max(namePast, otherPast)) {
    const bool nameLast = namePast > otherPast;
    ctx.token.tokenColumn = static_cast<std::uint16_t>((nameLast ? nameBegin : otherStart) + 1);
    setClass(ctx, nameLast ? TK_IDENT : otherClass);
  } else {
    ctx.token.tokenColumn = static_cast<std::uint16_t>(lastChar + 1);
    setClass(ctx, SINGLE_CHARACTER_TOKENS[static_cast<unsigned char>(t.chars[lastChar])]);
  }
  return PassEnd::GOES_ON;
}

} // namespace

void readNameText(Context &ctx) {
  SourceState &s = ctx.source;
  NameText &text = ctx.token.tokenText;
  text.clear();
  const std::size_t limit = ctx.scanner.maxIdentifierLength;
  const std::uint8_t continuations = nameContinuations(s);
  for (;;) {
    text.push(static_cast<char>(current(ctx)), limit);
    if (!canPassInText(ctx)) {
      nextCharPastText(ctx);
      if (!continuesName(current(ctx), continuations)) return;
      continue;
    }
    // The rest of the name inside the text. When the text goes on after the
    // name, the next character becomes current and the name is complete;
    // otherwise its last character does, and the step past it is the
    // reader's.
    // Kept in locals: a store into the text could otherwise alias them all.
    // The characters that fit are copied once the end is found.
    const char *const line = s.scanText.data();
    const std::size_t length = s.scanLength;
    const std::size_t room = std::min(limit, NameText::CAPACITY);
    char *const out = text.buffer();
    const std::size_t begin = s.position;
    const std::size_t kept = text.size(); // characters already in the text
    const std::size_t end = nameEnd(line, begin, length, continuations);
    const std::size_t copied = std::min(end - begin, room - kept);
    copyBytes(out + kept, line + begin, copied);
    text.resize(kept + copied);
    if (end < length) return takeUpTo(s, end);
    takeUpTo(s, end - 1); // the last character of the text, already taken
    nextCharPastText(ctx);
    if (!continuesName(current(ctx), continuations)) return;
  }
}

TokenClass scanTokenClass(Context &ctx) {
  for (;;) {
    skipBlanks(ctx);
    ctx.token.tokenColumn = ctx.source.position;
    const int c = current(ctx);
    const Start start = c < 256 ? TOKEN_STARTS[static_cast<std::size_t>(c)] : Start::OTHER;
    // Names first, then punctuation, the most frequent.
    if (start == Start::NAME) {
      readName(ctx);
    } else if (start == Start::OTHER) {
      readPunctuation(ctx);
    } else if (start == Start::NUMBER || (start == Start::HASH && !ctx.scanner.hashAsSymbol)) {
      readNumber(ctx);
    } else if (start == Start::AT) {
      if (readAt(ctx)) continue; // the body's first token is the result
    } else {
      single(ctx, TK_HASH); // '#' while it is a symbol of its own
    }
    return ctx.token.currentClass;
  }
}

void nextTokenInLineMode(Context &ctx) {
  ctx.source.setReading(READING_LINE_MODE, true);
  nextToken(ctx);
  ctx.source.setReading(READING_LINE_MODE, false);
}

namespace {

// A skip that no name can end passes names without looking them up: only the
// token that ends it counts, and that is no name. Taken into each caller, so
// that a set known when the program is built makes its tests constants.
// Of all the skip does, only the scanner's reads of names look at the
// scanner's namesOnly: it is set for each token that scanToken reads, and
// the passes of plain tokens, which mostly end the skip, leave it alone.
[[gnu::always_inline]] inline void skipTo(Context &ctx, ClassSet classes) {
  const bool namesOnly = !nameMayEndSkip(classes);
  while (ctx.token.currentClass != TK_EOF && !classes.contains(ctx.token.currentClass)) {
    if (namesOnly) {
      PassEnd end = PassEnd::GOES_ON;
      do {
        end = passPlainTokens(ctx, classes);
      } while (end == PassEnd::NEXT_LINE);
      if (end == PassEnd::ENDED) return;
    }
    const NamesOnlyScope scope(ctx.scanner, namesOnly);
    nextToken(ctx);
  }
}

} // namespace

void skipToClasses(Context &ctx, ClassSet classes) { skipTo(ctx, classes); }

void skipToFullStop(Context &ctx) { skipTo(ctx, {TK_PERIOD}); }

} // namespace zelkor
