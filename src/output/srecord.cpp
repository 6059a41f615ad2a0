// The S-record object file: the control-store image as text records that a
// device programmer or loader reads. Words arrive one by one in the order they
// are assembled; consecutive bytes are packed into one data record until the
// record reaches the chosen width, and the file ends with a termination record
// that repeats the type and address of the first data record.
#include "driver/context.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace zelkor {

namespace {

// The three record kinds, by type code 0, 1, 2. The termination record has
// the address field of the data records it ends.
struct RecordKind {
  char dataDigit;            // S1, S2, S3
  std::size_t addressDigits; // of a data record
  std::size_t headerLength;  // "S", type, count and address
  char terminationDigit;     // S9, S8, S7
};

// clang-format off
constexpr RecordKind RECORD_KINDS[] = {
  // data  address  header  termination
  {'1',    4,       8,      '9'},
  {'2',    6,       10,     '8'},
  {'3',    8,       12,     '7'},
};
// clang-format on

constexpr std::size_t COUNT_OFFSET = 2; // "S" and the type digit come first
constexpr std::string_view LINE_END = "\r\n";

static_assert(std::numeric_limits<decltype(Options::srecRecordLimit)>::max() + 1 + 2 +
                      LINE_END.size() <=
                  SRECORD_LINE_ROOM,
              "the widest record, one character past its limit, fits its line");

const RecordKind &kindOf(int type) {
  return RECORD_KINDS[static_cast<std::size_t>(std::clamp(type, 0, 2))];
}

// The byte addresses each record type's address field holds beyond the
// smaller type's, from the first to the last.
constexpr std::uint32_t TYPE_FIRST_ADDRESS[] = {0, 0x10000, 0x1000000};
constexpr std::uint32_t TYPE_LAST_ADDRESS[] = {0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The smallest record type the user allows.
int minimumType(const Context &ctx) {
  return std::clamp(static_cast<int>(ctx.options.srecMinType), 0, 2);
}

// The smallest record type whose address field holds this byte address, or
// the chosen minimum when that is larger.
int neededType(const Context &ctx, std::uint32_t address) {
  const int byAddress = address >= TYPE_FIRST_ADDRESS[2]   ? 2
                        : address >= TYPE_FIRST_ADDRESS[1] ? 1
                                                           : 0;
  return std::max(byAddress, minimumType(ctx));
}

// Record text length at which a record is full. A width too small for one
// data byte after the header still gives every record one byte, so records
// never grow without bound.
std::size_t recordLimit(const Context &ctx, int type) {
  return std::max<std::size_t>(ctx.options.srecRecordLimit, kindOf(type).headerLength + 2);
}

// The byte addresses at which a whole word goes into a record of `type` at
// once (see emitWord): those whose four bytes all need that type, as
// neededType gives it, but not 0, where an address that wrapped round at the
// top of the 32-bit range lands. A type below the chosen minimum is needed at
// no address. The bytes of `type` are those its address field holds and no
// smaller type's does, and the smaller ones too when it is the minimum. A
// word's digits go in while the text is shorter than the limit by more than
// the six that the word's last byte may reach (the limit is set first).
void setWordAddresses(const Context &ctx, SrecordState &s, int type) {
  const int minimum = minimumType(ctx);
  if (type < minimum || type > 2) {
    s.wordFirst = 1;
    s.wordSpan = 0;
    s.wholeWordBelow = 0;
    return;
  }
  const auto t = static_cast<std::size_t>(type);
  s.wordFirst = type == minimum ? 1 : TYPE_FIRST_ADDRESS[t];
  s.wordSpan = TYPE_LAST_ADDRESS[t] - 3 - s.wordFirst;
  s.wholeWordBelow = s.limit - 6;
}

// One line of the file, its line end included. The first failed write is
// reported; the output file drops everything after it. The line goes straight
// into the file's buffer when it fits there before the next chunk; otherwise
// the text and its line end go through the writer one after the other.
[[gnu::noinline]] void writeRecordLineThrough(Context &ctx, std::string_view line);

inline void writeRecordLine(Context &ctx, std::string_view line) {
  OutputFile &file = ctx.srecord.file;
  if (file.failed) return;
  if (!outputHasRoom(file, line.size())) return writeRecordLineThrough(ctx, line);
  std::memcpy(outputPlace(file), line.data(), line.size());
  file.buffer.size += line.size();
}

// writeRecordLine for a line that does not fit into the buffer before the
// next chunk.
void writeRecordLineThrough(Context &ctx, std::string_view line) {
  OutputFile &file = ctx.srecord.file;
  writeOutput(ctx.platform, file, line.substr(0, line.size() - LINE_END.size()));
  writeOutput(ctx.platform, file, LINE_END);
  if (!file.failed) return;
  ctx.srecord.writing = false;
  reportWriteFailure(ctx, file.path);
}

// Appends the low `count` bytes of `value`, most significant first, as hex
// digits, and adds them to the sum for the checksum.
void addBytes(SrecordText &record, std::uint32_t value, std::size_t count) {
  putHex(record.chars.data() + record.length, value, 2 * count);
  record.length += 2 * count;
  record.sum += srecord::byteSum(value, count);
}

// The address of a record that begins, after its count: each width a
// constant, so that its digits and its sum are a few steps.
[[gnu::always_inline]] inline void addAddress(SrecordText &record, std::uint32_t address,
                                              std::size_t addressDigits) {
  switch (addressDigits) {
  case 4: return addBytes(record, address, 2);
  case 6: return addBytes(record, address, 3);
  default: return addBytes(record, address, 4);
  }
}

// "S", the type digit, the two places of the count, the address.
void startText(SrecordText &record, char typeDigit, std::uint32_t address,
               std::size_t addressDigits) {
  record.chars[0] = 'S';
  record.chars[1] = typeDigit;
  record.length = COUNT_OFFSET + 2;
  record.sum = 0;
  addAddress(record, address, addressDigits);
}

// Fills in the count (the bytes after it, the checksum included) and appends
// the checksum, the ones' complement of the sum of the count, address and data
// bytes, and the line end. Returns the whole line.
[[gnu::always_inline]] inline std::string_view completeText(SrecordText &record) {
  const auto count = static_cast<std::uint32_t>((record.length - COUNT_OFFSET) / 2);
  char *const end = record.chars.data() + record.length;
  putHex(record.chars.data() + COUNT_OFFSET, count, 2);
  putHex(end, ~(record.sum + count), 2); // the low byte
  std::memcpy(end + 2, LINE_END.data(), LINE_END.size());
  return {record.chars.data(), record.length + 2 + LINE_END.size()};
}

// Writes the record being built if it holds data; a record of only its
// header is dropped. The first record written fixes the termination record.
void closeRecord(Context &ctx) {
  SrecordState &s = ctx.srecord;
  if (s.record.length <= kindOf(s.type).headerLength) return;
  if (s.noRecordYet) {
    s.firstAddress = s.recordStart;
    s.firstType = s.type;
    s.noRecordYet = false;
  }
  writeRecordLine(ctx, completeText(s.record));
}

void startRecord(Context &ctx, int type, std::uint32_t address) {
  SrecordState &s = ctx.srecord;
  const RecordKind &kind = kindOf(type);
  s.type = type;
  s.recordStart = address;
  s.header = kind.headerLength;
  s.limit = recordLimit(ctx, type);
  setWordAddresses(ctx, s, type);
  startText(s.record, kind.dataDigit, address, kind.addressDigits);
}

[[gnu::noinline]] void closeAndStart(Context &ctx, int type, std::uint32_t address) {
  closeRecord(ctx);
  startRecord(ctx, type, address);
}

// Byte address the open record would take next, past the 32-bit range when
// the record already ends at its top.
std::uint64_t recordEnd(const SrecordState &s) {
  const std::size_t header = s.header;
  const std::size_t length = s.record.length;
  const std::size_t bytes = length > header ? (length - header) / 2 : 0;
  return std::uint64_t{s.recordStart} + bytes;
}

// Appends the four bytes of `word` at `address`, most significant first, one
// byte at a time. Each byte goes into a record whose address field can hold
// its address and that it continues without a gap; a full record is written
// and the next one starts at the following byte.
[[gnu::noinline]] void addDataByteByByte(Context &ctx, std::uint32_t address, std::uint32_t word) {
  SrecordState &s = ctx.srecord;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t byteAddress = address + i;
    const int type = neededType(ctx, byteAddress);
    if (s.record.length == 0 || type != s.type || recordEnd(s) != byteAddress)
      closeAndStart(ctx, type, byteAddress);
    addBytes(s.record, word >> (24 - 8 * i), 1); // byte i
    if (s.record.length >= recordLimit(ctx, s.type))
      closeAndStart(ctx, s.type, static_cast<std::uint32_t>(recordEnd(s)));
  }
}

// The record that ends the file names the type and address of the first data
// record; without data it is S9030000FC.
void writeTermination(Context &ctx) {
  const SrecordState &s = ctx.srecord;
  const RecordKind &kind = kindOf(s.firstType);
  SrecordText termination;
  startText(termination, kind.terminationDigit, s.firstAddress, kind.addressDigits);
  writeRecordLine(ctx, completeText(termination));
}

} // namespace

// The open record is full: it is written, and the next one, of the same
// type, starts at the byte after it (wrapped round to 0 past the top of the
// 32-bit range), as closeAndStart would start it. Its header, limit and word
// addresses stay: they follow from the type and the options alone, which
// the run never changes; and so do its "S" and type digit. A full record
// holds data (its length has reached a limit two characters past its header
// at least), so it is written without closeRecord's test.
void srecord::closeAndContinue(Context &ctx) {
  SrecordState &s = ctx.srecord;
  const auto address = static_cast<std::uint32_t>(recordEnd(s));
  if (s.noRecordYet) {
    s.firstAddress = s.recordStart;
    s.firstType = s.type;
    s.noRecordYet = false;
  }
  writeRecordLine(ctx, completeText(s.record));
  s.recordStart = address;
  s.record.length = COUNT_OFFSET + 2;
  s.record.sum = 0;
  addAddress(s.record, address, kindOf(s.type).addressDigits);
}

// emitWord for a word that does not continue the open record where the word
// before ended, or does not go into it whole: the record is made to end at
// `address` (or started there), and the word added whole when it can be,
// else byte by byte. takesWholeWord refuses address 0, the one address where
// an open record may not end: one that reached the top of the 32-bit range
// ends past it.
void srecord::addWordInFull(Context &ctx, std::uint32_t address, std::uint32_t word) {
  SrecordState &s = ctx.srecord;
  s.lastAddress = address;
  if (address != s.nextAddress) closeAndStart(ctx, neededType(ctx, address), address);
  s.nextAddress = address + 4;
  if (!takesWholeWord(s, address)) return addDataByteByByte(ctx, address, word);
  addWordBytes(s.record, word);
  if (s.record.length >= s.limit) closeAndContinue(ctx);
}

void initObjectFile(Context &ctx) { ctx.srecord = SrecordState{}; }

bool openObjectFile(Context &ctx) {
  SrecordState &s = ctx.srecord;
  s.writing =
      createOutput(ctx.platform, s.file, ctx.names.objectFileName) && ctx.options.srecEnabled;
  return isOpen(s.file);
}

void finishObjectFile(Context &ctx) {
  OutputFile &file = ctx.srecord.file;
  if (!ctx.options.srecEnabled || !isOpen(file)) return;
  ctx.srecord.writing = false;
  if (!file.failed) {
    closeAndStart(ctx, ctx.srecord.type, ctx.srecord.lastAddress);
    writeTermination(ctx);
  }
  const bool failedBefore = file.failed;
  if (!closeOutput(ctx.platform, file) && !failedBefore) reportWriteFailure(ctx, file.path);
}

void deleteObjectFile(Context &ctx) {
  // What was left unwritten no longer matters: the file goes.
  ctx.srecord.writing = false;
  if (isOpen(ctx.srecord.file)) closeOutput(ctx.platform, ctx.srecord.file);
  const std::string &name = ctx.names.objectFileName;
  if (name.empty()) return;
  // An object file that stays behind would look like the result of the run;
  // anything else of that name (a directory that kept the file from being
  // created) was never ours.
  if (ctx.platform.files.remove(name) || !ctx.platform.files.exists(name)) return;
  // It cannot be removed (a directory that allows no deletion): emptied, it
  // can at least no longer be loaded as a result.
  const int fd = ctx.platform.files.create(name);
  if (fd >= 0) ctx.platform.files.close(fd);
  reportWriteFailure(ctx, name);
}

} // namespace zelkor
