// Output files: the listing writer with its page structure and the text
// formatting operations, the S-record object file and the debug interface
// table file.
#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

struct Context;

// --- Formatting -----------------------------------------------------------

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// "00" to "FF", so that a value is made a byte (two digits) at a time.
inline constexpr std::array<char, 512> HEX_PAIRS = [] {
  std::array<char, 512> pairs{};
  for (std::size_t i = 0; i < 256; ++i) {
    pairs[2 * i] = HEX_DIGITS[i >> 4];
    pairs[2 * i + 1] = HEX_DIGITS[i & 0xF];
  }
  return pairs;
}();

// The last `digits` hex digits of `value`, upper case, written at `out`;
// returns their end. Inline, so that a constant count unrolls into a few
// table look-ups for the records and lines built a word at a time.
inline char *putHex(char *out, std::uint32_t value, std::size_t digits) {
  std::size_t i = digits;
  for (; i >= 2; i -= 2, value >>= 8) std::memcpy(out + i - 2, &HEX_PAIRS[2 * (value & 0xFF)], 2);
  if (i == 1) *out = HEX_DIGITS[value & 0xF];
  return out + digits;
}

std::string hexText(std::uint32_t value, int digits);
std::string intToText(std::int16_t value);
std::string replicate(char c, int count);
std::string padRight(std::string_view text, int width);
// hexText and padRight appended to `out`, for lines built in a reused string.
// appendHex keeps the last `digits` digits, at most eight.
inline void appendHex(std::string &out, std::uint32_t value, int digits) {
  char text[8];
  const auto kept = static_cast<std::size_t>(std::clamp(digits, 0, 8));
  out.append(text, static_cast<std::size_t>(putHex(text, value, kept) - text));
}
void appendPaddedRight(std::string &out, std::string_view text, int width);
// The longest text that copyShort copies.
constexpr std::size_t SHORT_COPY_LIMIT = 32;
// The n bytes at `in`, at most SHORT_COPY_LIMIT, to `out`, which they do not
// overlap; returns their end. Two copies of the same width, the second ending
// where the text ends and overlapping the first, so that only the text's own
// bytes are read: for the names in the records and lines written per symbol,
// where a call of memcpy would cost more than the copy.
inline char *copyShort(char *out, const char *in, std::size_t n) {
  if (n >= 16) {
    std::memcpy(out, in, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(out, in, 2);
    std::memcpy(out + n - 2, in + n - 2, 2);
  } else if (n == 1) {
    *out = *in;
  }
  return out + n;
}
// The same into a char buffer: `text` cut or blank-extended to `width`
// characters at `out`; returns their end. Inline, as it makes the name fields
// of the records and lines written per symbol: the field is blanked whole, in
// a few stores for a constant width, and the text (which lies elsewhere)
// copied over its start.
inline char *putPaddedRight(char *out, std::string_view text, std::size_t width) {
  std::fill_n(out, width, ' ');
  const std::size_t n = std::min(text.size(), width);
  if (n <= SHORT_COPY_LIMIT)
    copyShort(out, text.data(), n);
  else
    std::copy_n(text.data(), n, out);
  return out + width;
}
std::string trimRight(std::string_view text);
std::string trimLeft(std::string_view text);
std::string upperCase(std::string_view text);
// a-z to A-Z in place, the whole text (upperCase without a new string).
void toUpperCase(std::string &text);
// The n characters at `in`, upper case, to `out` (which may be `in` itself,
// but no other place that overlaps it).
void copyUpperCase(char *out, const char *in, std::size_t n);
void splitFirstWord(std::string &text, std::string &word);
// "00" to "99", so that a number is made two digits at a time.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The same pairs with a blank for a leading zero: " 0" to " 9", then "10" to "99".
inline constexpr std::array<char, 200> BLANKED_PAIRS = [] {
  std::array<char, 200> pairs = DIGIT_PAIRS;
  for (std::size_t i = 0; i < 10; ++i) pairs[2 * i] = ' ';
  return pairs;
}();

// Writes `value` right-aligned in `width` columns so that it ends just before
// `end` (a wider number is written in full) and returns where it begins.
// Inline: every listed line has its line number made by it.
inline char *putRightAligned(char *end, std::uint32_t value, int width) {
  char *first = end;
  if (value < 10000 && width >= 4) {
    // Line numbers and include depths: four columns in two look-ups, the
    // leading zeros as blanks.
    const std::uint32_t high = value / 100;
    const std::uint32_t low = value % 100;
    first -= 4;
    std::memcpy(first, high == 0 ? "  " : &BLANKED_PAIRS[2 * high], 2);
    std::memcpy(first + 2, high == 0 ? &BLANKED_PAIRS[2 * low] : &DIGIT_PAIRS[2 * low], 2);
  } else {
    if (value >= 10000 && value < 100000000) {
      // Five to eight digits (the line numbers of long files): the last four
      // in two look-ups, then the first ones as any number's.
      const std::uint32_t low = value % 10000;
      first -= 4;
      std::memcpy(first, &DIGIT_PAIRS[2 * (low / 100)], 2);
      std::memcpy(first + 2, &DIGIT_PAIRS[2 * (low % 100)], 2);
      value /= 10000;
    }
    while (value >= 100) {
      first -= 2;
      std::memcpy(first, &DIGIT_PAIRS[2 * (value % 100)], 2);
      value /= 100;
    }
    if (value >= 10) {
      first -= 2;
      std::memcpy(first, &DIGIT_PAIRS[2 * value], 2);
    } else {
      *--first = static_cast<char>('0' + value);
    }
  }
  while (end - first < width) *--first = ' ';
  return first;
}
// Text right-aligned in `width` columns; longer texts are kept whole.
std::string padLeft(std::string_view text, int width);
// Decimal text right-aligned in `width` columns; wider numbers are written in full.
std::string rightAligned(long value, int width);
// The same text, appended to `out` (no new string per line).
void appendRightAligned(std::string &out, long value, int width);

// --- Listing --------------------------------------------------------------

constexpr std::string_view BANNER = "ZELKOR Micro Assembler - Revision 3.33 (Beta)";
constexpr std::string_view BANNER_SECOND_LINE = "                            NOT FOR PRODUCTION";
constexpr std::string_view LISTING_MARKER = "$             "; // "$" and 13 blanks

// The bytes of a line head that a listed line copies as one block.
constexpr std::size_t LINE_HEAD_COPY = 32;
// The number of no line head: none follows it, as a line numbered 0 is never
// listed.
constexpr std::uint32_t NO_LINE_HEAD = 0xFFFFFFFF;

struct ListingState {
  OutputFile file;
  int linesOnPage = 0;
  bool codeFieldWritten = false;
  std::string lineText; // where a listing line is put together, reused
  // The head of the source line listed last: the marker, then the blanks and
  // numbers (include depth and line number) that it shows, headNumbersSize
  // bytes. The next line of the same file counts the number on in place. A
  // line without the marker copies the head from after it: the storage has
  // room for a whole block from there.
  std::array<char, LISTING_MARKER.size() + LINE_HEAD_COPY> lineHead{};
  std::size_t headNumbersSize = 0;
  std::size_t headDepth = 0;
  std::uint32_t headNumber = NO_LINE_HEAD;
  // The page break and header lines of the last page, and the clock reading
  // they show.
  std::string pageBreak;
  CalendarTime headerTime;
  bool headerMade = false;
};

void listingWrite(Context &ctx, std::string_view text);
void listingEndLine(Context &ctx);
void listingLine(Context &ctx, std::string_view text); // text, then the line end
void countListingLines(Context &ctx, int n);
void writePageHeader(Context &ctx);
void startNewPage(Context &ctx);
// The code field of a statement: its location and word, written to the
// listing line.
void listingCodeField(Context &ctx, std::uint16_t location, std::uint32_t word);

// --- S-record object file -------------------------------------------------

// Room for the longest record line: a record's text ends at most one character
// past the widest limit (255 characters), then come the checksum and the line
// end.
constexpr std::size_t SRECORD_LINE_ROOM = 256 + 2 + 2;

// A record as it is put together: "S", the type digit, two places for the
// count, then the address and data digits; and the sum of the address and data
// bytes so far, for the checksum.
struct SrecordText {
  std::array<char, SRECORD_LINE_ROOM> chars{};
  std::size_t length = 0; // 0: no record begun
  std::uint32_t sum = 0;
};

struct SrecordState {
  OutputFile file;
  std::uint32_t lastAddress = 0;
  std::uint32_t nextAddress = 0xFFFFFFFF;
  int type = 0;
  SrecordText record;
  std::uint32_t recordStart = 0;
  // Of the open record, fixed when it starts: the length of its header, the
  // text length at which it is full (0 while no record is begun), the byte
  // addresses at which a word goes into it whole (wordSpan of them past
  // wordFirst), and the text length below which a word's digits can go in
  // without filling it (0 when no address takes a whole word, or no record
  // is begun).
  std::size_t header = 0;
  std::size_t limit = 0;
  std::uint32_t wordFirst = 1;
  std::uint32_t wordSpan = 0;
  std::size_t wholeWordBelow = 0;
  // The type and address of the first record written, which the termination
  // record repeats.
  std::uint32_t firstAddress = 0;
  int firstType = 0;
  bool noRecordYet = true;
  // Records go to the file: it was opened by openObjectFile with records
  // enabled, and it is neither closed nor failed. Kept with the file by every
  // step that opens, writes or closes it, so that a word asks one flag.
  bool writing = false;
};

namespace srecord {

// The sum of the low `count` bytes of `value`.
inline std::uint32_t byteSum(std::uint32_t value, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i, value >>= 8) sum += value & 0xFF;
  return sum;
}

// The four bytes of a word appended to the record as hex digits, most
// significant first, and added to the sum for the checksum: with the count a
// constant, four table look-ups and four additions.
inline void addWordBytes(SrecordText &record, std::uint32_t word) {
  putHex(record.chars.data() + record.length, word, 8);
  record.length += 8;
  record.sum += byteSum(word, 4);
}

// Whether a word at `address` goes into the open record whole, as emitWord
// describes, once the record is known to end there: all its bytes need the
// record's type and none but the last can fill it. The addresses below
// wordFirst wrap round past wordSpan.
inline bool takesWholeWord(const SrecordState &s, std::uint32_t address) {
  return address - s.wordFirst <= s.wordSpan && s.record.length < s.wholeWordBelow;
}

// emitWord's steps out of line: a word that does not continue the open
// record whole, and the open record once a word has filled it (written, and
// the next one started at the following byte).
void addWordInFull(Context &ctx, std::uint32_t address, std::uint32_t word);
void closeAndContinue(Context &ctx);

} // namespace srecord

void initObjectFile(Context &ctx);
// Creates the object file (false when it cannot be created); the words
// emitted go into it while records are enabled.
bool openObjectFile(Context &ctx);
// The word at `location` into the object file. Mostly the word continues the
// open record where the word before ended, all its bytes need the record's
// type, and none of them but the last can fill the record: then its eight
// digits go in at once, with the same result as byte by byte (the record type
// only grows with the address, so a word whose first and last byte need the
// record's type is all of that type). The open record ends at the address
// that the word before left for the next, unless that address wrapped round
// to 0, which takesWholeWord refuses. Inline where a word is assembled or an
// entry word made; a template, as the context is declared after this header
// and is complete only where it is called.
template <typename RunContext>
void emitWord(RunContext &ctx, std::uint16_t location, std::uint32_t word) {
  SrecordState &s = ctx.srecord;
  if (!s.writing) return;
  // Four bytes per word, most significant first, at 32-bit byte addresses.
  const std::uint32_t address = ctx.options.srecBase + 4u * location;
  if (address != s.nextAddress || !srecord::takesWholeWord(s, address))
    return srecord::addWordInFull(ctx, address, word);
  s.lastAddress = address;
  s.nextAddress = address + 4;
  srecord::addWordBytes(s.record, word);
  if (s.record.length >= s.limit) srecord::closeAndContinue(ctx);
}

void finishObjectFile(Context &ctx);
// Closes the object file if it is open and removes it.
void deleteObjectFile(Context &ctx);

// --- Debug interface table ------------------------------------------------

// A statement's record as the table file holds it, 14 bytes, least
// significant first: location (2), word (4), file index (1), start offset
// (4), byte span (2), line span (1).
constexpr std::size_t STATEMENT_RECORD_BYTES = 14;
// The table's header: the two counts, the version and the title.
constexpr std::size_t TABLE_HEADER_BYTES = 2 + 2 + 2 + 35;

struct SourceFileRecord {
  std::string name;      // name and extension, at most 12 characters
  std::string directory; // with its final separator, at most 80 characters
  std::string expanded;  // the full path the two were split from
};

// A file name as the reader found it, with the index its expanded path has
// in the file list: each name is expanded once, not once per statement.
struct KnownFileName {
  std::string name;
  int index = 0;
};

struct InterfaceTableState {
  std::uint32_t startOffset = 0;
  std::string startFile;
  std::uint32_t startLine = 0;
  std::size_t startDepth = 0;        // include depth of the start line (0: main file)
  std::uint32_t startLineLength = 0; // bytes of the start line, line end included
  // The reader's count of lines read when the statement started; set with the
  // rest of the start by markStatementStart only.
  std::uint32_t startSequence = 0;
  bool startMarked = false;
  // The table as the file holds it, put together while the statements come:
  // room for the header, then the statement records, tableSize bytes so far
  // in storage of tableCapacity bytes. The header, the file records and the
  // entry bitmap are put in when it is written, and the storage becomes the
  // file's buffer, so that the records are neither copied nor held twice.
  std::unique_ptr<char[]> table;
  std::size_t tableCapacity = 0;
  std::size_t tableSize = TABLE_HEADER_BYTES;
  std::size_t statementCount() const {
    return (tableSize - TABLE_HEADER_BYTES) / STATEMENT_RECORD_BYTES;
  }
  std::vector<SourceFileRecord> files;
  std::vector<KnownFileName> knownNames;
  int startFileIndex = 0; // the index of startFile once it is known, else 0
  // startFileIndex as a record's one-byte field holds it, set with it.
  std::uint8_t startFileField = 0;
  // The reader's count of include files opened or ended when startFile was
  // last found to be the file read, valid once startFileChecked: while the
  // count stays, so does the file, and its path needs no compare.
  std::uint32_t startFileChanges = 0;
  bool startFileChecked = false;
};

void clearInterfaceTable(Context &ctx);
void markStatementStart(Context &ctx);
void addStatementRecord(Context &ctx);
int sourceFileIndex(Context &ctx, const std::string &name);
void writeInterfaceTable(Context &ctx);

} // namespace zelkor
