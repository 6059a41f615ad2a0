// The debug interface table: for every assembled statement the location and
// word it produced and the file, bytes and lines it came from, then the list
// of source files and a bitmap of the defined entry points. A source-level
// debugger reads it as raw little-endian bytes:
//
//   N (2)  F (2)  version 333 (2)  "XRQ Micro Assembler Interface Table" (35)
//   N statement records of 14 bytes:
//     location (2) word (4) file index (1) start offset (4) byte span (2) line span (1)
//   F file records of 92 bytes: name (12) directory (80), blank-extended
//   entry bitmap (128): banks 0..3, one word per function, bit 15 - s for state s
#include "driver/context.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace zelkor {

namespace {

constexpr std::uint16_t TABLE_VERSION = 333;
constexpr std::string_view TABLE_TITLE = "XRQ Micro Assembler Interface Table";
static_assert(TABLE_HEADER_BYTES == 6 + TABLE_TITLE.size());
constexpr std::size_t FILE_NAME_WIDTH = 12;
constexpr std::size_t DIRECTORY_WIDTH = 80;
constexpr unsigned BITMAP_BANKS = 4;
// Both counts are 16-bit fields of the file: a list never grows past them, and
// a record that does not fit counts as exhausted table memory.
constexpr std::size_t RECORD_LIMIT = std::numeric_limits<std::uint16_t>::max();

// A value kept inside a field of `Limit`'s width instead of wrapping round.
template <typename Limit> Limit clampTo(long long value) {
  const long long top = std::numeric_limits<Limit>::max();
  return static_cast<Limit>(std::clamp(value, 0LL, top));
}

// Where the next field of the table goes, in a buffer sized for the whole
// table beforehand.
struct ByteCursor {
  char *at;
};

void putByte(ByteCursor &out, unsigned value) { *out.at++ = static_cast<char>(value & 0xFF); }

// The low `count` bytes of `value`, least significant first: on a machine that
// keeps its words that way, one copy.
void putLittleEndian(ByteCursor &out, std::uint32_t value, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.at, &value, count);
    out.at += count;
  } else {
    for (std::size_t i = 0; i < count; ++i, value >>= 8) putByte(out, value);
  }
}

void put16(ByteCursor &out, std::uint32_t value) { putLittleEndian(out, value, 2); }

void put32(ByteCursor &out, std::uint32_t value) { putLittleEndian(out, value, 4); }

// The text cut or blank-extended to exactly `width` bytes.
void putField(ByteCursor &out, std::string_view text, std::size_t width) {
  out.at = putPaddedRight(out.at, text, width);
}

// The file the current line comes from, as found on disk.
const std::string &currentFilePath(const Context &ctx) {
  return ctx.source.includes.empty() ? ctx.names.sourcePath : ctx.source.includes.back().path;
}

// The path of the file read at include depth `depth` (0: the main file).
const std::string &filePathAtDepth(const Context &ctx, std::size_t depth) {
  return depth == 0 ? ctx.names.sourcePath : ctx.source.includes[depth - 1].path;
}

// Where the statement ends within the file it started in: the byte just past
// the line end, and the line number.
struct StatementEnd {
  long long offset;
  long long line;
};

// Normally the full stop stands in the file the statement started in. When an
// %INCLUDE inside the statement carried it into another file, the statement's
// own file is suspended on its %INCLUDE line, so the span reaches to the end of
// that line; when the starting file has already ended, only its first line is
// known for certain.
StatementEnd statementEnd(const Context &ctx) {
  const SourceState &s = ctx.source;
  const InterfaceTableState &t = ctx.interfaceTable;
  const std::size_t depth = includeDepth(s);
  // Still on the start line: an include file ends only while the next line is
  // read, so the file it came from is still the one read at its depth.
  if (t.startMarked && depth == t.startDepth && s.sourceLineSequence == t.startSequence)
    return {static_cast<long long>(s.lineOffset) + s.previousLineLength, s.lineNumber};
  // No include file has opened or ended since the start file was last found
  // to be the file read (markStatementStart): it still is, at the same depth.
  if (t.startMarked && t.startFileChecked && s.includeChanges == t.startFileChanges)
    return {static_cast<long long>(s.lineOffset) + s.previousLineLength, s.lineNumber};
  const bool startFileOpen =
      depth >= t.startDepth && filePathAtDepth(ctx, t.startDepth) == t.startFile;
  if (startFileOpen && depth == t.startDepth)
    return {static_cast<long long>(s.lineOffset) + s.previousLineLength, s.lineNumber};
  if (startFileOpen) {
    const IncludeFrame &suspended = s.includes[t.startDepth];
    return {static_cast<long long>(suspended.lineOffset) + suspended.previousLineLength,
            suspended.lineNumber};
  }
  return {static_cast<long long>(t.startOffset) + t.startLineLength, t.startLine};
}

void writeHeader(ByteCursor &out, const InterfaceTableState &t) {
  put16(out, static_cast<std::uint32_t>(t.statementCount()));
  put16(out, static_cast<std::uint32_t>(t.files.size()));
  put16(out, TABLE_VERSION);
  putField(out, TABLE_TITLE, TABLE_TITLE.size());
}

void writeFileRecords(ByteCursor &out, const InterfaceTableState &t) {
  for (const SourceFileRecord &f : t.files) {
    putField(out, f.name, FILE_NAME_WIDTH);
    putField(out, f.directory, DIRECTORY_WIDTH);
  }
}

// State 0 is the most significant bit of its function's word.
void writeEntryBitmap(ByteCursor &out, const EntryState &entries) {
  for (unsigned bank = 0; bank < BITMAP_BANKS; ++bank) {
    for (unsigned function = 0; function < ENTRY_FUNCTIONS; ++function) {
      std::uint32_t bits = 0;
      // A function of which no entry point was stored has none used.
      if (entries.functionUsed[bank][function])
        for (unsigned state = 0; state < ENTRY_POINTS; ++state)
          if (entries.records[bank][function][state].used) bits |= 0x8000u >> state;
      put16(out, bits);
    }
  }
}

// The table's bytes after the statement records: the file records and the
// entry bitmap.
std::size_t tailBytes(const InterfaceTableState &t) {
  return (FILE_NAME_WIDTH + DIRECTORY_WIDTH) * t.files.size() + 2 * BITMAP_BANKS * ENTRY_FUNCTIONS;
}

// Storage for `bytes` bytes of the table at least, the records it holds
// kept; never less than an output buffer's, which it becomes when the table
// is written.
void reserveTable(InterfaceTableState &t, std::size_t bytes) {
  if (bytes <= t.tableCapacity) return;
  const std::size_t capacity = std::max({bytes, 2 * t.tableCapacity, OUTPUT_STORAGE});
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(capacity);
  if (t.table)
    std::memcpy(larger.get() + TABLE_HEADER_BYTES, t.table.get() + TABLE_HEADER_BYTES,
                t.tableSize - TABLE_HEADER_BYTES);
  t.table = std::move(larger);
  t.tableCapacity = capacity;
}

// The index of the file `name` stands for, found by its full path: the name
// and directory fields may be cut, so the whole path is compared. A file not
// listed yet is added.
int expandedFileIndex(Context &ctx, const std::string &name) {
  std::vector<SourceFileRecord> &files = ctx.interfaceTable.files;
  const std::string expanded = absolutePath(ctx.platform, name);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].expanded == expanded) return static_cast<int>(i + 1);
  if (files.size() >= RECORD_LIMIT) {
    reportError(ctx, 210);
    return static_cast<int>(files.size() + 1);
  }
  SourceFileRecord record;
  splitDirectory(expanded, record.directory, record.name);
  if (record.name.size() > FILE_NAME_WIDTH) record.name.resize(FILE_NAME_WIDTH);
  if (record.directory.size() > DIRECTORY_WIDTH) record.directory.resize(DIRECTORY_WIDTH);
  record.expanded = expanded;
  files.push_back(std::move(record));
  return static_cast<int>(files.size());
}

// The index of the file the statement started in, looked up once per file.
// A name the full list refused is looked up, and refused, again.
int startFileIndex(Context &ctx) {
  InterfaceTableState &t = ctx.interfaceTable;
  if (t.startFileIndex != 0) return t.startFileIndex;
  const int index = sourceFileIndex(ctx, t.startFile);
  if (index <= static_cast<int>(t.files.size())) {
    t.startFileIndex = index;
    t.startFileField = clampTo<std::uint8_t>(index);
  }
  return index;
}

// The file the statement starts in, once an include file has opened or
// ended since the statement before (or none was checked yet): the paths are
// compared a word at a time, and a statement that starts in another file
// than the one before keeps its path, whose index is looked up again. Out of
// line, and called last, so that the common case saves no registers.
[[gnu::noinline]] void checkStartFile(Context &ctx, std::uint32_t changes) {
  InterfaceTableState &t = ctx.interfaceTable;
  const std::string &path = currentFilePath(ctx);
  if (path.size() != t.startFile.size() ||
      !sameBytes(path.data(), t.startFile.data(), path.size())) {
    t.startFile = path;
    t.startFileIndex = 0;
  }
  t.startFileChanges = changes;
  t.startFileChecked = true;
}

} // namespace

void clearInterfaceTable(Context &ctx) {
  InterfaceTableState &t = ctx.interfaceTable;
  t.tableSize = TABLE_HEADER_BYTES;
  // Room for one record per word of the ROM that pass 1 ended with: a
  // program mostly fills no more, and its records then never move.
  const std::size_t romWords = (std::size_t{ctx.store.geometry.lastBank} + 1) * BANK_SIZE;
  if (ctx.options.tablesEnabled)
    reserveTable(t, TABLE_HEADER_BYTES + STATEMENT_RECORD_BYTES * std::min(romWords, RECORD_LIMIT));
  ctx.interfaceTable.files.clear();
  ctx.interfaceTable.knownNames.clear();
  ctx.interfaceTable.startFileIndex = 0;
  ctx.interfaceTable.startMarked = false;
  ctx.interfaceTable.startFileChecked = false;
}

void markStatementStart(Context &ctx) {
  if (!ctx.options.tablesEnabled) return;
  InterfaceTableState &t = ctx.interfaceTable;
  t.startOffset = ctx.source.lineOffset;
  t.startLine = ctx.source.lineNumber;
  t.startDepth = includeDepth(ctx.source);
  t.startLineLength = ctx.source.previousLineLength;
  t.startSequence = ctx.source.sourceLineSequence;
  t.startMarked = true;
  // Mostly a statement starts in the file of the statement before, whose
  // index is known then: no include file has opened or ended since.
  const std::uint32_t changes = ctx.source.includeChanges;
  if (!t.startFileChecked || changes != t.startFileChanges) checkStartFile(ctx, changes);
}

namespace {

// The record of a statement that ends where it ends, with its file's field,
// put at `at`. Made in bytes of its own and then copied: stores made straight
// into the table might be the context's own, as far as the compiler knows,
// which would then be read again after every field. Inline, so that the
// copy is two stores.
[[gnu::always_inline]] inline void
putStatementRecord(char *at, const Context &ctx, const StatementEnd &end, std::uint8_t fileField) {
  const InterfaceTableState &t = ctx.interfaceTable;
  const LocationCounter &loc = ctx.store.location;
  char bytes[STATEMENT_RECORD_BYTES];
  ByteCursor out{bytes};
  put16(out, clampTo<std::uint16_t>(static_cast<long long>(loc.currentBank) * BANK_SIZE +
                                    loc.currentAddress));
  put32(out, ctx.store.statement.word);
  putByte(out, fileField);
  put32(out, t.startOffset);
  put16(out, clampTo<std::uint16_t>(end.offset - t.startOffset));
  putByte(out, clampTo<std::uint8_t>(end.line - t.startLine + 1));
  std::memcpy(at, bytes, sizeof bytes);
}

// The table's size once it holds the most records its count can give.
constexpr std::size_t FULL_TABLE_SIZE = TABLE_HEADER_BYTES + STATEMENT_RECORD_BYTES * RECORD_LIMIT;

// addStatementRecord in every case: a full list, a statement that left its
// start line, a file whose index is not known yet, a table with no room left
// in its storage.
[[gnu::noinline]] void addStatementRecordInFull(Context &ctx) {
  InterfaceTableState &t = ctx.interfaceTable;
  if (t.tableSize >= FULL_TABLE_SIZE) {
    reportError(ctx, 210);
    return;
  }
  const StatementEnd end = statementEnd(ctx);
  const std::uint8_t fileField = clampTo<std::uint8_t>(startFileIndex(ctx));
  if (t.tableSize + STATEMENT_RECORD_BYTES > t.tableCapacity)
    reserveTable(t, t.tableSize + STATEMENT_RECORD_BYTES);
  putStatementRecord(t.table.get() + t.tableSize, ctx, end, fileField);
  t.tableSize += STATEMENT_RECORD_BYTES;
}

} // namespace

// Mostly the statement ends in the file it started in, known to be so as
// statementEnd knows it first (on its start line, or with no include file
// opened or ended since the start file was found), in a file whose index is
// known, and its record has room in the table's storage: then the record is
// made without a call.
void addStatementRecord(Context &ctx) {
  if (!ctx.options.tablesEnabled) return;
  InterfaceTableState &t = ctx.interfaceTable;
  const SourceState &s = ctx.source;
  const std::size_t size = t.tableSize;
  const bool inStartFile =
      t.startMarked &&
      ((includeDepth(s) == t.startDepth && s.sourceLineSequence == t.startSequence) ||
       (t.startFileChecked && s.includeChanges == t.startFileChanges));
  if (!inStartFile || t.startFileIndex == 0 || size >= FULL_TABLE_SIZE ||
      size + STATEMENT_RECORD_BYTES > t.tableCapacity)
    return addStatementRecordInFull(ctx);
  const StatementEnd end{static_cast<long long>(s.lineOffset) + s.previousLineLength, s.lineNumber};
  putStatementRecord(t.table.get() + size, ctx, end, t.startFileField);
  t.tableSize = size + STATEMENT_RECORD_BYTES;
}

int sourceFileIndex(Context &ctx, const std::string &name) {
  std::vector<KnownFileName> &known = ctx.interfaceTable.knownNames;
  for (const KnownFileName &k : known)
    if (k.name == name) return k.index;
  const int index = expandedFileIndex(ctx, name);
  // A name the full list refused is not remembered: it is refused again.
  if (index <= static_cast<int>(ctx.interfaceTable.files.size()))
    known.push_back(KnownFileName{name, index});
  return index;
}

void writeInterfaceTable(Context &ctx) {
  if (!ctx.options.tablesEnabled) return;
  const std::string path = interfaceTableFileName(ctx);
  OutputFile file;
  if (!createOutput(ctx.platform, file, path)) {
    // The last line is already finished, so the recorded error would never be
    // shown; the console names the file, as for any output that cannot be written.
    reportError(ctx, 211);
    consoleLine(ctx, "ERROR in " + path + ", " + printedMessage(211, DiagnosticKind::ERROR, 3));
    return;
  }
  InterfaceTableState &t = ctx.interfaceTable;
  const std::size_t size = t.tableSize + tailBytes(t);
  reserveTable(t, size);
  ByteCursor header{t.table.get()};
  writeHeader(header, t);
  ByteCursor tail{t.table.get() + t.tableSize};
  writeFileRecords(tail, t);
  writeEntryBitmap(tail, ctx.entries);
  // The table becomes the file's buffer (of at least a buffer's capacity),
  // in place of the storage the file was made with, and goes out whole when
  // the file is closed: it is written once, at the end of the run.
  file.buffer.storage = std::move(t.table);
  file.buffer.capacity = t.tableCapacity;
  file.buffer.size = size;
  t.tableCapacity = 0;
  t.tableSize = TABLE_HEADER_BYTES;
  if (!closeOutput(ctx.platform, file)) reportWriteFailure(ctx, path);
}

} // namespace zelkor
