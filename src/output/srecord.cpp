// The S-record object file: the control-store image as text records that a
// device programmer or loader reads. Words arrive one by one in the order they
// are assembled; consecutive bytes are packed into one data record until the
// record reaches the chosen width, and the file ends with a termination record
// that repeats the type and address of the first data record.
#include "driver/context.h"

#include <algorithm>
#include <cstddef>

namespace zelkor {

namespace {

// The three record kinds, by type code 0, 1, 2.
struct RecordKind {
  char dataDigit;            // S1, S2, S3
  std::size_t addressDigits; // of a data record
  std::size_t headerLength;  // "S", type, count and address
  char terminationDigit;     // S9, S8, S7
  std::size_t terminationAddressDigits;
};

// clang-format off
constexpr RecordKind RECORD_KINDS[] = {
  // data  address  header  termination  address
  {'1',    4,       8,      '9',         4},
  {'2',    6,       10,     '8',         6},
  {'3',    8,       12,     '7',         8},
};
// clang-format on

constexpr std::size_t COUNT_OFFSET = 2; // "S" and the type digit come first

const RecordKind &kindOf(int type) {
  return RECORD_KINDS[static_cast<std::size_t>(std::clamp(type, 0, 2))];
}

// The smallest record type whose address field holds this byte address, or
// the chosen minimum when that is larger.
int neededType(const Context &ctx, std::uint32_t address) {
  const int byAddress = address >= 0x1000000 ? 2 : address >= 0x10000 ? 1 : 0;
  return std::max(byAddress, std::clamp(static_cast<int>(ctx.options.srecMinType), 0, 2));
}

// Record text length at which a record is full. A width too small for one
// data byte after the header still gives every record one byte, so records
// never grow without bound.
std::size_t recordLimit(const Context &ctx, int type) {
  return std::max<std::size_t>(ctx.options.srecRecordLimit, kindOf(type).headerLength + 2);
}

bool writing(const Context &ctx) {
  const OutputFile &file = ctx.srecord.file;
  return ctx.options.srecEnabled && isOpen(file) && !file.failed;
}

// One line of the file. The first failed write is reported; the output file
// drops everything after it. The text and its line end go straight into the
// file's buffer when they fit there before the next chunk.
void writeRecordLine(Context &ctx, const std::string &text) {
  OutputFile &file = ctx.srecord.file;
  if (file.failed) return;
  if (outputHasRoom(file, text.size() + 2)) {
    file.buffer += text;
    file.buffer += "\r\n";
    return;
  }
  writeOutput(ctx.platform, file, text);
  writeOutput(ctx.platform, file, "\r\n");
  if (file.failed) reportWriteFailure(ctx, file.path);
}

unsigned hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return static_cast<unsigned>(c - 'a' + 10);
}

// Fills in the count over "XX" and appends the checksum: the ones' complement
// of the sum of the count, address and data bytes.
void completeRecord(std::string &text) {
  const std::size_t count = (text.size() - COUNT_OFFSET) / 2;
  text.replace(COUNT_OFFSET, 2, hexText(static_cast<std::uint32_t>(count), 2));
  std::uint32_t sum = 0;
  for (std::size_t i = COUNT_OFFSET; i + 1 < text.size(); i += 2)
    sum += hexDigitValue(text[i]) * 16 + hexDigitValue(text[i + 1]);
  appendHex(text, ~sum, 2); // the low byte
}

// Writes the record being built if it holds data; a record of only its
// header is dropped. The first record written fixes the termination record.
void closeRecord(Context &ctx) {
  SrecordState &s = ctx.srecord;
  const RecordKind &kind = kindOf(s.type);
  if (s.record.size() <= kind.headerLength) return;
  if (s.noRecordYet) {
    s.firstAddressText = s.record.substr(COUNT_OFFSET + 2, kind.addressDigits);
    s.firstType = s.type;
    s.noRecordYet = false;
  }
  s.line = s.record;
  completeRecord(s.line);
  writeRecordLine(ctx, s.line);
}

// "S", the type digit, "XX" where the count goes, the address.
void startRecordText(std::string &text, char typeDigit, std::string_view address) {
  text.assign(1, 'S');
  text += typeDigit;
  text += "XX";
  text += address;
}

void startRecord(Context &ctx, int type, std::uint32_t address) {
  SrecordState &s = ctx.srecord;
  const RecordKind &kind = kindOf(type);
  s.type = type;
  s.recordStart = address;
  startRecordText(s.record, kind.dataDigit, {});
  appendHex(s.record, address, static_cast<int>(kind.addressDigits));
}

void closeAndStart(Context &ctx, int type, std::uint32_t address) {
  closeRecord(ctx);
  startRecord(ctx, type, address);
}

// Byte address the open record would take next, past the 32-bit range when
// the record already ends at its top.
std::uint64_t recordEnd(const SrecordState &s) {
  const std::size_t header = kindOf(s.type).headerLength;
  const std::size_t bytes = s.record.size() > header ? (s.record.size() - header) / 2 : 0;
  return std::uint64_t{s.recordStart} + bytes;
}

// Appends the four bytes of `word` at `address`, most significant first, one
// byte at a time. Each byte goes into a record whose address field can hold
// its address and that it continues without a gap; a full record is written
// and the next one starts at the following byte.
//
// Mostly the whole word continues the open record and none of its bytes but
// the last can fill it: then the word's eight digits go in at once, with the
// same result (the record type only grows with the address, so a word whose
// first and last byte need the record's type is all of that type).
void addData(Context &ctx, std::uint32_t address, std::uint32_t word) {
  SrecordState &s = ctx.srecord;
  const bool wholeWordFits = !s.record.empty() && address <= 0xFFFFFFFCu &&
                             neededType(ctx, address) == s.type &&
                             neededType(ctx, address + 3) == s.type && recordEnd(s) == address &&
                             s.record.size() + 6 < recordLimit(ctx, s.type);
  if (wholeWordFits) {
    appendHex(s.record, word, 8);
    if (s.record.size() >= recordLimit(ctx, s.type))
      closeAndStart(ctx, s.type, static_cast<std::uint32_t>(recordEnd(s)));
    return;
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t byteAddress = address + i;
    const int type = neededType(ctx, byteAddress);
    if (s.record.empty() || type != s.type || recordEnd(s) != byteAddress)
      closeAndStart(ctx, type, byteAddress);
    appendHex(s.record, word >> (24 - 8 * i), 2); // byte i
    if (s.record.size() >= recordLimit(ctx, s.type))
      closeAndStart(ctx, s.type, static_cast<std::uint32_t>(recordEnd(s)));
  }
}

// The record that ends the file names the type and address of the first data
// record; without data it is S9030000FC.
void writeTermination(Context &ctx) {
  SrecordState &s = ctx.srecord;
  const RecordKind &kind = kindOf(s.firstType);
  startRecordText(s.line, kind.terminationDigit,
                  std::string_view(s.firstAddressText).substr(0, kind.terminationAddressDigits));
  completeRecord(s.line);
  writeRecordLine(ctx, s.line);
}

} // namespace

void initObjectFile(Context &ctx) { ctx.srecord = SrecordState{}; }

void emitWord(Context &ctx, std::uint16_t location, std::uint32_t word) {
  if (!writing(ctx)) return;
  SrecordState &s = ctx.srecord;
  // Four bytes per word, most significant first, at 32-bit byte addresses.
  const std::uint32_t address = ctx.options.srecBase + 4u * location;
  s.lastAddress = address;
  if (address != s.nextAddress) closeAndStart(ctx, neededType(ctx, address), address);
  s.nextAddress = address + 4;
  addData(ctx, address, word);
}

void finishObjectFile(Context &ctx) {
  OutputFile &file = ctx.srecord.file;
  if (!ctx.options.srecEnabled || !isOpen(file)) return;
  if (!file.failed) {
    closeAndStart(ctx, ctx.srecord.type, ctx.srecord.lastAddress);
    writeTermination(ctx);
  }
  const bool failedBefore = file.failed;
  if (!closeOutput(ctx.platform, file) && !failedBefore) reportWriteFailure(ctx, file.path);
}

void deleteObjectFile(Context &ctx) {
  // What was left unwritten no longer matters: the file goes.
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
