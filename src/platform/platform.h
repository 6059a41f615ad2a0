// The small layer between the assembler and the operating system: console,
// files, break key and clock. Every hook is a plain function object so that
// tests can substitute fakes (a captured console, a fixed clock, a file system
// that fails on purpose) without touching the assembler.
#pragma once

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zelkor {

struct CalendarTime {
  int year = 1970;
  int month = 1; // 1..12
  int day = 1;
  int weekday = 4; // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Asked once per listing page: the fields compared as one block of bytes,
  // which they fill without a gap.
  bool operator==(const CalendarTime &other) const {
    return std::memcmp(this, &other, sizeof other) == 0;
  }
};
static_assert(std::has_unique_object_representations_v<CalendarTime>);

// Results of FileHooks::read besides a positive byte count.
constexpr long READ_END = 0;
constexpr long READ_FAILED = -1;
constexpr long READ_INTERRUPTED = -2;

// File access by path and by descriptor. Relative paths are resolved by the
// hooks (the real ones leave that to the operating system).
struct FileHooks {
  std::function<int(const std::string &path)> openRead; // descriptor, or -1
  std::function<long(int fd, char *buffer, std::size_t size)> read;
  std::function<bool(int fd)> rewind;
  std::function<int(const std::string &path)> create; // replaces a file of that name; fd or -1
  std::function<bool(int fd, const char *data, std::size_t size)> write;
  std::function<bool(int fd)> close;
  std::function<bool(const std::string &path)> remove; // true when the file is gone
  std::function<bool(const std::string &path)> exists; // a regular file is there
  std::function<bool(const std::string &path)> isReadable;
  // Names of the entries of a directory (empty when it cannot be read).
  std::function<std::vector<std::string>(const std::string &directory)> listDirectory;
  std::function<std::string()> workingDirectory; // absolute, no final separator
};

// The clock, asked for the time once per listing page: any function object
// that gives one. A clock whose answer cannot change while a run goes on is
// steady, and is then asked for the first page only; only systemClock makes
// one so, from SOURCE_DATE_EPOCH. A function given in its place, as tests
// give a clock of their own, makes the hook unsteady again, so that it is
// asked for every page; a copy of the hook keeps what it is.
class ClockHook {
public:
  ClockHook() = default;
  // Not for a hook, which is copied as it is.
  template <class Function,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Function>, ClockHook>>>
  explicit ClockHook(Function &&read) : read_(std::forward<Function>(read)) {}
  template <class Function,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Function>, ClockHook>>>
  ClockHook &operator=(Function &&read) {
    read_ = std::forward<Function>(read);
    steady_ = false;
    return *this;
  }
  // A hook that gives `time` at every call.
  static ClockHook steadyAt(const CalendarTime &time) {
    ClockHook hook([time] { return time; });
    hook.steady_ = true;
    return hook;
  }
  explicit operator bool() const { return static_cast<bool>(read_); }
  CalendarTime operator()() const { return read_(); }
  bool steady() const { return steady_; }

private:
  std::function<CalendarTime()> read_;
  bool steady_ = false;
};

// The break flag of a platform that nobody has given one: it stays 0.
inline const volatile std::sig_atomic_t NO_BREAK_FLAG = 0;

struct Platform {
  std::function<void(std::string_view text)> writeConsole;
  std::function<void()> flushConsole;
  // Set (by the SIGINT handler, or by a test) when the user breaks off the run.
  // Never null, so that the reader's step needs only to look at it.
  const volatile std::sig_atomic_t *breakFlag = &NO_BREAK_FLAG;
  ClockHook now;
  FileHooks files;
};

// The platform of a real run: standard output, the SIGINT flag, the system
// clock (or SOURCE_DATE_EPOCH) and the POSIX file system.
Platform systemPlatform();
FileHooks systemFileHooks();
void installBreakHandler();

// The clock of the listing header: SOURCE_DATE_EPOCH (decimal seconds) in UTC
// when it is set and valid, read when the clock is made (the environment does
// not change while a run goes on), and then steady; local time otherwise,
// converted only when its second changes.
ClockHook systemClock();
CalendarTime calendarTimeUtc(std::int64_t secondsSinceEpoch);

// --- Input files, read line by line ---------------------------------------

enum class LineStatus { LINE, END, BREAK, FAILED };

// The bytes of storage an input buffer has after its last byte that a read
// can fill, so that a line of at most this many bytes can be copied from any
// position as a whole block, whatever follows it there.
constexpr std::size_t INPUT_SLACK = 128;

struct InputFile {
  int fd = -1;
  // The bytes of the last read: [position, filled) are not yet taken; a file
  // that is not open has none (filled is 0). The storage is made once, on the
  // first read, and never zero-filled as a whole; it has INPUT_SLACK bytes
  // more than a read fills, and each read leaves the INPUT_SLACK bytes after
  // the ones it took in (those up to a Ctrl-Z) zero.
  std::unique_ptr<char[]> buffer;
  std::size_t filled = 0;
  std::size_t position = 0; // next unread byte of buffer
  bool endSeen = false;     // the descriptor has reported its end, or a Ctrl-Z was met
  bool failed = false;      // a read failed: the file ends there, and the reader says so
};

bool openInput(Platform &platform, InputFile &file, const std::string &path);
void closeInput(Platform &platform, InputFile &file);
bool rewindInput(Platform &platform, InputFile &file);
bool isOpen(const InputFile &file);
// Drops what is left of the last read: the file ends there.
void discardInput(InputFile &file);
// True when no further line can be read. May read ahead to find out; a break
// during that read leaves the question open and answers false. Bytes still
// in the buffer answer at once; the rest is refillAtEnd's.
bool refillAtEnd(Platform &platform, InputFile &file);
inline bool inputAtEnd(Platform &platform, InputFile &file) {
  if (file.fd >= 0 && file.position < file.filled) return false;
  return refillAtEnd(platform, file);
}
// Reads one line, in every case: a line that goes on past the bytes in the
// buffer, the end of the file, or a file that is not open. Its first `keep`
// bytes go to `line`, which then holds that many or the whole line if it is
// shorter; `length` receives the whole length of the line and `lineEndBytes`
// the 0, 1 (LF) or 2 (CR LF) bytes that ended it. A Ctrl-Z ends the file.
LineStatus readInputLine(Platform &platform, InputFile &file, std::string &line, std::size_t keep,
                         std::size_t &length, unsigned &lineEndBytes);

// The bytes of a line that takeBufferedLine copies: a whole number of its
// blocks, which a read from any position of the buffer stays inside.
constexpr std::size_t LINE_COPY = 128;
static_assert(LINE_COPY <= INPUT_SLACK);

// The marks of a block of sixteen bytes, each 0x00 or 0xFF, as bits: bit i
// is set when byte i is marked. One instruction where the machine has one.
using LineBlock = unsigned char __attribute__((vector_size(16)));
inline unsigned markedBytes(LineBlock marks) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
#else
  unsigned bits = 0;
  for (unsigned i = 0; i < sizeof marks; ++i) bits |= (marks[i] & 1u) << i;
  return bits;
#endif
}

// The constants of takeBufferedLine's step, each a block of one byte value:
// what moves 'a'..'z' to the 26 highest signed values, the highest value
// below those, the bit that makes a letter lower case, and the LF.
template <class Block> struct LineStepBytes {
  Block toTop;
  Block belowLower;
  Block caseBit;
  Block lineEnd;
};
template <class Block> constexpr LineStepBytes<Block> makeLineStepBytes() {
  return {Block{} + static_cast<unsigned char>(0x7F - 'z'),
          Block{} + static_cast<unsigned char>(0x7F - 26),
          Block{} + static_cast<unsigned char>('a' - 'A'),
          Block{} + static_cast<unsigned char>('\n')};
}
// Those of a Block.
template <class Block> const LineStepBytes<Block> &lineStepBytes();
inline constexpr LineStepBytes<LineBlock> LINE_STEP_BYTES = makeLineStepBytes<LineBlock>();
template <> inline const LineStepBytes<LineBlock> &lineStepBytes<LineBlock>() {
  return LINE_STEP_BYTES;
}

// Blocks of thirty-two bytes, where the program is built for a machine that
// may have the instructions for them (ZELKOR_WIDE_LINE_BLOCKS is defined
// then): wideLineBlocks tells whether this one has. Only code made for those
// instructions (target "avx2") may take their marks, and it takes them in one
// instruction. Their constants lie where the compiler does not see them, so
// that it loads them as it does those of sixteen bytes rather than making
// each anew in three instructions a line.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZELKOR_WIDE_LINE_BLOCKS 1
using WideLineBlock = unsigned char __attribute__((vector_size(32)));
// Taken by reference: code not made for them cannot pass such a block.
[[gnu::target("avx2")]] inline unsigned markedBytes(const WideLineBlock &marks) {
  return static_cast<unsigned>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(marks)));
}
extern const LineStepBytes<WideLineBlock> WIDE_LINE_STEP_BYTES;
template <> inline const LineStepBytes<WideLineBlock> &lineStepBytes<WideLineBlock>() {
  return WIDE_LINE_STEP_BYTES;
}
#endif
// Whether this machine has the instructions of wide blocks: false where the
// program is built without them.
bool wideLineBlocks();

// The common case of readInputLine, taken inline by the reader: the whole
// line, its LF included, is within the first LINE_COPY bytes from the first
// one left in the buffer. It is taken in one pass over its bytes, a Block
// (LineBlock, or WideLineBlock in code made for it) at a time, that looks for
// the LF and copies the bytes with a-z made upper case to `upper` on the way;
// the line as read stays where it is in the buffer, at `line`, until the next
// read into the buffer (LINE_COPY bytes can be read from there). `upper`
// receives the line and may receive bytes beyond it, of no meaning: it needs
// room for LINE_COPY bytes. Those bytes may lie past the ones the buffer has
// taken in, in the zeros after them: an LF found is always one of the file.
// `length` is that of readInputLine, and `taken` the bytes taken, the line
// end's included. False, with nothing taken, when no byte is left, or the
// line goes on past the buffer's bytes or is longer (rare: the reader keeps
// fewer characters of a line): `upper` may have been written then. There is
// no call on the way, so that the reader's common case makes none.
template <class Block = LineBlock>
inline bool takeBufferedLine(InputFile &file, const char *&line, char *upper, std::size_t &length,
                             std::size_t &taken) {
  constexpr std::size_t BLOCK = sizeof(Block);
  // A comparison marks its bytes in a block of signed ones.
  using SignedBlock = decltype(Block{} > Block{});
  static_assert(LINE_COPY % BLOCK == 0);
  const LineStepBytes<Block> &step = lineStepBytes<Block>();
  // A file that is not open answers here too, as it has no bytes.
  // The position is taken once: a store through `line` or `upper` could
  // change it, for all the compiler knows.
  const std::size_t position = file.position;
  if (position >= file.filled) return false;
  const char *begin = file.buffer.get() + position;
  line = begin;
  // An empty line has no byte to copy.
  if (begin[0] == '\n') {
    file.position = position + 1;
    length = 0;
    taken = 1;
    return true;
  }
  std::size_t take = 0;
  for (std::size_t at = 0;; at += BLOCK) {
    if (at == LINE_COPY) return false;
    Block bytes;
    std::memcpy(&bytes, begin + at, BLOCK);
    // Moved so that 'a'..'z' are the 26 highest signed values, a-z is one
    // signed comparison; it is the moved bytes' only use, so that they need
    // no copy.
    const auto fromZ = reinterpret_cast<SignedBlock>(bytes + step.toTop);
    const auto lower =
        reinterpret_cast<Block>(fromZ > reinterpret_cast<SignedBlock>(step.belowLower));
    const Block upperBytes = bytes - (lower & step.caseBit);
    std::memcpy(upper + at, &upperBytes, BLOCK);
    // The LF, which upper case leaves as it is and no byte becomes, is looked
    // for in the upper-case bytes once they are copied.
    const auto ends = reinterpret_cast<Block>(upperBytes == step.lineEnd);
    if (const unsigned marked = markedBytes(ends)) {
      take = at + static_cast<unsigned>(std::countr_zero(marked));
      break;
    }
  }
  file.position = position + take + 1;
  taken = take + 1;
  // A CR directly before the LF belongs to the line end.
  if (take > 0 && begin[take - 1] == '\r') --take;
  length = take;
  return true;
}

// --- Output files, buffered, every write checked --------------------------

// writeOutput hands the buffer to the file as soon as it holds this much.
constexpr std::size_t OUTPUT_CHUNK = 65536;
// The storage of an output buffer has room for a chunk and for a line that
// ends it: a buffer that grew while it filled would copy what it holds at
// every step.
constexpr std::size_t OUTPUT_STORAGE = OUTPUT_CHUNK + 512;

// The bytes written to an output file and not yet handed to it. The storage
// is made when the file is created (or by its first write) and never
// zero-filled, so that a line can be put together in place (outputPlace); it
// grows only for a write larger than its room.
struct OutputBuffer {
  std::unique_ptr<char[]> storage;
  std::size_t capacity = 0; // 0, or at least OUTPUT_STORAGE
  std::size_t size = 0;
  // Bytes go straight into the buffer while they leave its size below this:
  // OUTPUT_CHUNK while the file is open, no write has failed and the storage
  // is made, else 0. One comparison then answers all of that per write.
  std::size_t limit = 0;
  // The bytes after those held. Mostly they fit: a copy inline.
  void append(std::string_view bytes) {
    if (bytes.size() < capacity - size) {
      std::memcpy(storage.get() + size, bytes.data(), bytes.size());
      size += bytes.size();
    } else {
      appendGrowing(bytes);
    }
  }
  void appendGrowing(std::string_view bytes);
};

struct OutputFile {
  int fd = -1;
  std::string path;
  OutputBuffer buffer;
  bool failed = false; // a write or the close failed; later writes are dropped
};

// True when `bytes` more can go into the buffer without reaching a chunk:
// appending them there directly, in one piece, is then exactly what
// writeOutput would do with them in any number of pieces. The buffer's limit
// says no while the file is closed or has failed, and until its storage is
// made (by writeOutput, when createOutput has not made it).
inline bool outputHasRoom(const OutputFile &file, std::size_t bytes) {
  return file.buffer.size + bytes < file.buffer.limit;
}

// Where bytes go straight into the buffer once outputHasRoom has allowed
// them: the caller writes them there in place and adds them to its size.
inline char *outputPlace(OutputFile &file) { return file.buffer.storage.get() + file.buffer.size; }

bool createOutput(Platform &platform, OutputFile &file, const std::string &path);
inline bool isOpen(const OutputFile &file) { return file.fd >= 0; }
void writeOutput(Platform &platform, OutputFile &file, std::string_view bytes);
bool flushOutput(Platform &platform, OutputFile &file);
// Flushes and closes; false when any write or the close failed.
bool closeOutput(Platform &platform, OutputFile &file);

// --- Paths ----------------------------------------------------------------

// Opens an existing file for reading by the letter-case rule: the exact name
// first, then the entry of the same directory whose last component equals the
// wanted one ignoring the case of a-z (the first in byte order). Returns the
// path found, or an empty string.
std::string findExistingFile(Platform &platform, const std::string &path);
std::string absolutePath(Platform &platform, const std::string &path);
// Splits "dir/name.ext" into "dir/" (final separator kept) and "name.ext".
void splitDirectory(const std::string &path, std::string &directory, std::string &name);

} // namespace zelkor
