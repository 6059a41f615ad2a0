// The symbol table file: every occupied slot as one byte record, so that a
// later incremental run puts each record back into its very slot and skips
// the first pass.
//
//   macro:              slot (2, low first)  kind 0  name (20, blank padded)  body (0..72)  CR LF
//   label or variable:  slot (2, low first)  kind    key (21, blank padded)   location (2)  CR LF
//
// Apart from the final CR LF the fields are raw bytes and may hold any value,
// CR, LF and Ctrl-Z included, so the file is read as bytes, never as text.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelkor {

namespace {

constexpr std::size_t HEADER_BYTES = 3;
constexpr std::size_t LOCATION_BYTES = 2;
constexpr std::string_view RECORD_END = "\r\n";
constexpr std::size_t LONGEST_RECORD =
    HEADER_BYTES + MACRO_KEY_LIMIT + MACRO_BODY_LIMIT + RECORD_END.size();
static_assert(HEADER_BYTES + SYMBOL_KEY_LIMIT + LOCATION_BYTES + RECORD_END.size() <=
              LONGEST_RECORD);
// No file that was written from a table is longer: one record per slot.
constexpr std::size_t LONGEST_FILE = SYMBOL_SLOTS * LONGEST_RECORD;
constexpr std::size_t READ_CHUNK = 8192;
// A damaged file ends loading: what was loaded stays, and the run counts as failed.
constexpr int DAMAGED_FILE_ERROR = 236;

char byteOf(unsigned value) { return static_cast<char>(value & 0xFF); }

unsigned byteAt(const std::string &bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::size_t keyWidth(SymbolKind kind) {
  return kind == SymbolKind::MACRO ? MACRO_KEY_LIMIT : SYMBOL_KEY_LIMIT;
}

// The record of `slot` put together at `out`, which has room for the
// longest; returns its end.
char *putRecord(char *out, int slot, const SymbolRecord &record) {
  const auto slotNumber = static_cast<unsigned>(slot);
  char *at = out;
  *at++ = byteOf(slotNumber);
  *at++ = byteOf(slotNumber >> 8);
  *at++ = byteOf(static_cast<unsigned>(record.kind));
  // The key's field of each kind at its constant width, blanked in a few
  // stores.
  if (record.kind == SymbolKind::MACRO) {
    at = putPaddedRight(at, record.key, MACRO_KEY_LIMIT);
    const std::string_view body = record.body();
    const std::size_t kept = std::min(body.size(), MACRO_BODY_LIMIT);
    std::memcpy(at, body.data(), kept);
    at += kept;
  } else {
    at = putPaddedRight(at, record.key, SYMBOL_KEY_LIMIT);
    *at++ = byteOf(record.value);
    *at++ = byteOf(static_cast<unsigned>(record.value) >> 8);
  }
  std::memcpy(at, RECORD_END.data(), RECORD_END.size());
  return at + RECORD_END.size();
}

// A failed symbol file must not be left looking complete, and the run has failed.
void discardOutputs(Context &ctx, const std::string &fileName) {
  ctx.platform.files.remove(fileName);
  deleteObjectFile(ctx);
}

// --- Loading --------------------------------------------------------------

enum class ReadResult { OK, FAILED, INTERRUPTED };

// Reads the file's bytes; a file longer than any written one is read only so
// far that the record that makes it too long is seen.
ReadResult readFileBytes(Context &ctx, int fd, std::string &bytes) {
  FileHooks &files = ctx.platform.files;
  while (bytes.size() <= LONGEST_FILE) {
    const std::size_t old = bytes.size();
    bytes.resize(old + READ_CHUNK);
    const long got = files.read(fd, bytes.data() + old, READ_CHUNK);
    bytes.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got == READ_END) return ReadResult::OK;
    if (got == READ_INTERRUPTED) return ReadResult::INTERRUPTED;
    if (got < 0) return ReadResult::FAILED;
  }
  return ReadResult::OK;
}

std::string withoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// The bank of a location must be one a record of that kind can have, and the
// key's bank character must agree with it.
bool locationFitsKey(const SymbolRecord &record) {
  const unsigned bank = record.value / BANK_SIZE;
  const bool bankValid =
      bank < MAX_BANKS || (record.kind == SymbolKind::ADDRESS_VARIABLE && bank == ALL_BANKS);
  return bankValid && record.key.size() >= 2 && byteAt(record.key, 0) == bank;
}

struct RecordReader {
  const std::string &bytes;
  const SymbolTable &table;
  std::size_t at = 0; // start of the record being read

  bool has(std::size_t from, std::size_t count) const {
    return from <= bytes.size() && bytes.size() - from >= count;
  }

  // Reads the record at `at` into slot and record. Returns what is wrong
  // with it, or an empty text when it is sound (then `at` moves past it).
  std::string read(int &slot, SymbolRecord &record) {
    if (!has(at, HEADER_BYTES)) return "the file ends inside the record";
    slot = static_cast<int>(byteAt(bytes, at) | (byteAt(bytes, at + 1) << 8));
    const unsigned kind = byteAt(bytes, at + 2);
    if (slot < 1 || slot > SYMBOL_SLOTS) return "slot " + std::to_string(slot) + " out of range";
    if (kind > static_cast<unsigned>(SymbolKind::ADDRESS_VARIABLE))
      return "kind " + std::to_string(kind) + " unknown";
    if (table.slots[static_cast<std::size_t>(slot)])
      return "slot " + std::to_string(slot) + " given twice";
    record.kind = static_cast<SymbolKind>(kind);
    const std::size_t width = keyWidth(record.kind);
    if (!has(at + HEADER_BYTES, width)) return "the file ends inside the record";
    record.key = withoutTrailingBlanks(std::string_view(bytes).substr(at + HEADER_BYTES, width));
    const std::size_t rest = at + HEADER_BYTES + width;
    return record.kind == SymbolKind::MACRO ? readBody(record, rest) : readLocation(record, rest);
  }

  std::string readBody(SymbolRecord &record, std::size_t from) {
    if (record.key.empty()) return "macro name missing";
    // A body holds no LF (it comes from one source line), so the first CR LF ends it.
    const std::string_view window =
        std::string_view(bytes).substr(from, MACRO_BODY_LIMIT + RECORD_END.size());
    const std::size_t length = window.find(RECORD_END);
    if (length == std::string_view::npos) {
      if (window.size() < MACRO_BODY_LIMIT + RECORD_END.size())
        return "the file ends inside the record";
      return "CR LF missing after at most " + std::to_string(MACRO_BODY_LIMIT) + " body bytes";
    }
    setMacroBody(record, window.substr(0, length));
    at = from + length + RECORD_END.size();
    return {};
  }

  std::string readLocation(SymbolRecord &record, std::size_t from) {
    if (!has(from, LOCATION_BYTES + RECORD_END.size())) return "the file ends inside the record";
    record.value = static_cast<std::uint16_t>(byteAt(bytes, from) | (byteAt(bytes, from + 1) << 8));
    if (std::string_view(bytes).substr(from + LOCATION_BYTES, RECORD_END.size()) != RECORD_END)
      return "CR LF missing at the end of the record";
    if (!locationFitsKey(record)) return "location does not fit the bank of its key";
    at = from + LOCATION_BYTES + RECORD_END.size();
    return {};
  }
};

void reportDamage(Context &ctx, const std::string &fileName, std::size_t offset,
                  const std::string &problem) {
  ctx.diagnostics.runErrors.set(DAMAGED_FILE_ERROR);
  consoleLine(ctx, "ERROR in " + fileName + ", " +
                       printedMessage(DAMAGED_FILE_ERROR, DiagnosticKind::ERROR, 3) +
                       ", record at byte " + std::to_string(offset) + ": " + problem);
}

// Loading happens before any source line is read, and the diagnostics of a
// line are not kept into the pass, so the console line names the file.
void reportUnreadable(Context &ctx, const std::string &fileName) {
  reportError(ctx, 2);
  consoleLine(ctx, "ERROR in " + fileName + ", " + printedMessage(2, DiagnosticKind::ERROR, 1));
}

// Puts every sound record into its slot, up to the first damaged one.
void loadRecords(Context &ctx, const std::string &fileName, const std::string &bytes) {
  RecordReader reader{bytes, ctx.symbols};
  while (reader.at < bytes.size()) {
    int slot = 0;
    SymbolRecord record;
    const std::size_t start = reader.at;
    const std::string problem = reader.read(slot, record);
    if (!problem.empty()) {
      reportDamage(ctx, fileName, start, problem);
      return;
    }
    SymbolRecord *const stored = ctx.symbols.store.make();
    *stored = std::move(record);
    noteKeyBank(ctx.symbols, stored->key);
    ctx.symbols.setSlot(slot, stored);
    ctx.symbols.mayCutPaths = true;
  }
}

} // namespace

void writeSymbolFile(Context &ctx, const std::string &fileName) {
  OutputFile file;
  if (!createOutput(ctx.platform, file, fileName)) {
    reportError(ctx, 208);
    consoleLine(ctx, "ERROR in " + fileName + ", " + printedMessage(208, DiagnosticKind::ERROR, 3));
    deleteObjectFile(ctx);
    return;
  }
  // A record goes straight into the file's buffer when the longest would fit
  // there before the next chunk; otherwise through the writer.
  std::array<char, LONGEST_RECORD> bytes;
  ctx.symbols.forEachRecord([&ctx, &file, &bytes](int slot, const SymbolRecord *record) {
    if (outputHasRoom(file, LONGEST_RECORD)) {
      char *const out = outputPlace(file);
      file.buffer.size += static_cast<std::size_t>(putRecord(out, slot, *record) - out);
    } else {
      const char *const end = putRecord(bytes.data(), slot, *record);
      writeOutput(ctx.platform, file,
                  std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.data())));
    }
  });
  if (!closeOutput(ctx.platform, file)) {
    reportWriteFailure(ctx, fileName);
    discardOutputs(ctx, fileName);
  }
}

void loadSymbolFile(Context &ctx, const std::string &fileName) {
  const std::string path = findExistingFile(ctx.platform, fileName);
  const int fd = path.empty() ? -1 : ctx.platform.files.openRead(path);
  if (fd < 0) {
    reportUnreadable(ctx, fileName);
    return;
  }
  std::string bytes;
  const ReadResult result = readFileBytes(ctx, fd, bytes);
  ctx.platform.files.close(fd);
  // A break during the read ends the run at the next character anyway.
  if (result == ReadResult::INTERRUPTED) return;
  if (result == ReadResult::FAILED) {
    reportUnreadable(ctx, fileName);
    return;
  }
  loadRecords(ctx, fileName, bytes);
}

} // namespace zelkor
