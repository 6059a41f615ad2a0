#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelkor {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing else.
volatile std::sig_atomic_t breakSignalled = 0;

extern "C" void onBreakSignal(int) { breakSignalled = 1; }

int systemOpenRead(const std::string &path) {
  // As for reads: once the user has broken off, no open waits (on a FIFO
  // without a writer) any more.
  int fd = -1;
  while (!breakSignalled) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) break;
  }
  return fd;
}

long systemRead(int fd, char *buffer, std::size_t size) {
  for (;;) {
    // Once the user has broken off, no read waits again: a look-ahead that the
    // break interrupted is followed by the read of the line itself, and on a
    // source that stalls that read would never return.
    if (breakSignalled) return READ_INTERRUPTED;
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return READ_FAILED;
  }
}

bool systemRewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

// Removes a file that holds data and that a new file of the same name can
// stand in for: a regular file of ours, under this one name, that we may
// write. Emptying such a file in place costs more than the rest of a small
// run, as the file system frees its blocks at once and (on some) starts
// writing the new contents out when the file is closed; a new file costs
// neither. A link, a file that another name shares, or one we may not write
// or do not own is left to be emptied and written through, as it always
// was, so that what shares it sees the new contents and a protected file
// stays protected. `old` receives the removed file's attributes.
bool removeReplaceableFile(const std::string &path, struct stat &old) {
  return ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_size > 0 &&
         old.st_nlink == 1 && old.st_uid == ::geteuid() &&
         ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && ::unlink(path.c_str()) == 0;
}

int systemCreate(const std::string &path) {
  struct stat old {};
  const bool replaced = removeReplaceableFile(path, old);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && replaced) {
    // The new file takes the old one's permissions and group, as emptying
    // the old one would have left them (without set-id bits, which a write
    // would have cleared); a group we cannot give stays as made.
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 0777);
  }
  return fd;
}

bool systemWrite(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool systemClose(int fd) { return ::close(fd) == 0 || errno == EINTR; }

bool systemRemove(const std::string &path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool systemExists(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool systemIsReadable(const std::string &path) {
  return systemExists(path) && ::access(path.c_str(), R_OK) == 0;
}

std::vector<std::string> systemListDirectory(const std::string &directory) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent *entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

std::string systemWorkingDirectory() {
  // Mostly the path is short: it is asked for in a buffer on the stack
  // first, and a longer one again in storage that grows.
  std::array<char, 256> shortPath;
  std::string path;
  if (::getcwd(shortPath.data(), shortPath.size()) != nullptr) {
    path.assign(shortPath.data());
  } else {
    if (errno != ERANGE) return "/";
    path.assign(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
      if (errno != ERANGE || path.size() > (1u << 20)) return "/";
      path.resize(path.size() * 2);
    }
    path.resize(std::char_traits<char>::length(path.c_str()));
  }
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void consoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void consoleFlush() { std::fflush(stdout); }

} // namespace

FileHooks systemFileHooks() {
  FileHooks hooks;
  hooks.openRead = systemOpenRead;
  hooks.read = systemRead;
  hooks.rewind = systemRewind;
  hooks.create = systemCreate;
  hooks.write = systemWrite;
  hooks.close = systemClose;
  hooks.remove = systemRemove;
  hooks.exists = systemExists;
  hooks.isReadable = systemIsReadable;
  hooks.listDirectory = systemListDirectory;
  hooks.workingDirectory = systemWorkingDirectory;
  return hooks;
}

Platform systemPlatform() {
  Platform platform;
  platform.writeConsole = consoleWrite;
  platform.flushConsole = consoleFlush;
  platform.breakFlag = &breakSignalled;
  platform.now = systemClock();
  platform.files = systemFileHooks();
  return platform;
}

void installBreakHandler() {
  struct sigaction action {};
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read that waits on a slow source returns, so the break
  // is seen even while the input stalls.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
}

// --- Clock ----------------------------------------------------------------

namespace {

CalendarTime fromTm(const std::tm &tm) {
  CalendarTime time;
  time.year = tm.tm_year + 1900;
  time.month = tm.tm_mon + 1;
  time.day = tm.tm_mday;
  time.weekday = tm.tm_wday;
  time.hour = tm.tm_hour;
  time.minute = tm.tm_min;
  time.second = tm.tm_sec;
  return time;
}

bool parseEpoch(const char *text, std::int64_t &seconds) {
  if (text == nullptr || *text == '\0') return false;
  std::int64_t value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (*p - '0');
  }
  seconds = value;
  return true;
}

} // namespace

// Counted out in the Gregorian calendar, in 400-year cycles of 146,097 days
// taken from 1 March of year 0, so that a leap day ends its year. The C
// library's conversion would read the time zone files first, for a time that
// needs none. A year outside what the C library's calendar can hold (its
// count from 1900 in an int) gives the epoch's own time, as that conversion
// fails there.
CalendarTime calendarTimeUtc(std::int64_t secondsSinceEpoch) {
  constexpr std::int64_t SECONDS_PER_DAY = 86400;
  constexpr std::int64_t DAYS_PER_CYCLE = 146097;
  std::int64_t days = secondsSinceEpoch / SECONDS_PER_DAY;
  std::int64_t secondOfDay = secondsSinceEpoch % SECONDS_PER_DAY;
  if (secondOfDay < 0) {
    secondOfDay += SECONDS_PER_DAY;
    --days;
  }
  const std::int64_t fromMarch0 = days + 719468; // 1 March of year 0 to 1 January 1970
  const std::int64_t cycle =
      (fromMarch0 >= 0 ? fromMarch0 : fromMarch0 - (DAYS_PER_CYCLE - 1)) / DAYS_PER_CYCLE;
  const std::int64_t dayOfCycle = fromMarch0 - cycle * DAYS_PER_CYCLE;
  const std::int64_t yearOfCycle =
      (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;
  const std::int64_t dayOfYear =
      dayOfCycle - (365 * yearOfCycle + yearOfCycle / 4 - yearOfCycle / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = cycle * 400 + yearOfCycle + (month <= 2 ? 1 : 0);
  if (year - 1900 > INT_MAX || year - 1900 < INT_MIN) return CalendarTime{};
  CalendarTime time;
  time.year = static_cast<int>(year);
  time.month = static_cast<int>(month);
  time.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const std::int64_t weekday = (days + 4) % 7; // 1 January 1970 was a Thursday
  time.weekday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  time.hour = static_cast<int>(secondOfDay / 3600);
  time.minute = static_cast<int>(secondOfDay / 60 % 60);
  time.second = static_cast<int>(secondOfDay % 60);
  return time;
}

namespace {

CalendarTime localCalendarTime(std::time_t t) {
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return CalendarTime{};
  return fromTm(tm);
}

// The local time, asked once per listing page: converted again only when the
// second has changed since the last call.
struct LocalClock {
  bool converted = false;
  std::time_t second = 0;
  CalendarTime time;

  CalendarTime operator()() {
    const std::time_t t = std::time(nullptr);
    if (!converted || t != second) {
      time = localCalendarTime(t);
      second = t;
      converted = true;
    }
    return time;
  }
};

} // namespace

ClockHook systemClock() {
  std::int64_t epoch = 0;
  if (parseEpoch(std::getenv("SOURCE_DATE_EPOCH"), epoch))
    return ClockHook::steadyAt(calendarTimeUtc(epoch));
  return ClockHook(LocalClock{});
}

// --- Paths ----------------------------------------------------------------

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

} // namespace

void splitDirectory(const std::string &path, std::string &directory, std::string &name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory.clear();
    name = path;
  } else {
    directory = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

std::string findExistingFile(Platform &platform, const std::string &path) {
  if (path.empty()) return {};
  if (platform.files.exists(path)) return path;
  std::string directory, name;
  splitDirectory(path, directory, name);
  if (name.empty()) return {};
  std::vector<std::string> entries = platform.files.listDirectory(directory);
  std::sort(entries.begin(), entries.end());
  for (const std::string &entry : entries) {
    if (!equalIgnoringCase(entry, name)) continue;
    const std::string candidate = directory + entry;
    if (platform.files.exists(candidate)) return candidate;
  }
  return {};
}

std::string absolutePath(Platform &platform, const std::string &path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined = platform.files.workingDirectory();
    joined += '/';
  }
  joined += path;
  // Lexical clean-up, so that two spellings of one file compare equal: the
  // components are put together in place, each after a separator, and ".."
  // takes the last one away again.
  std::string result;
  result.reserve(joined.size() + 1);
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + start, end - start);
    if (part == "..") {
      if (!result.empty()) result.resize(result.rfind('/'));
    } else if (!part.empty() && part != ".") {
      result += '/';
      result += part;
    }
    start = end + 1;
  }
  if (result.empty()) result.push_back('/');
  if (!joined.empty() && joined.back() == '/' && result != "/") result += '/';
  return result;
}

// --- Input files ----------------------------------------------------------

#if defined(ZELKOR_WIDE_LINE_BLOCKS)
const LineStepBytes<WideLineBlock> WIDE_LINE_STEP_BYTES = makeLineStepBytes<WideLineBlock>();
#endif

bool wideLineBlocks() {
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

namespace {

constexpr std::size_t READ_CHUNK = 65536;
constexpr char CTRL_Z = 26;

// Reads the next chunk into the buffer. Called only when every byte of the
// last read has been taken, so the chunk starts the buffer. Returns false at
// the end, on failure or when a break interrupted the read (breakSeen tells
// which).
bool fillInput(Platform &platform, InputFile &file, bool &breakSeen) {
  breakSeen = false;
  if (file.endSeen) return false;
  if (!file.buffer) file.buffer = std::make_unique_for_overwrite<char[]>(READ_CHUNK + INPUT_SLACK);
  file.position = 0;
  file.filled = 0;
  const long got = platform.files.read(file.fd, file.buffer.get(), READ_CHUNK);
  if (got == READ_INTERRUPTED) {
    breakSeen = true;
    return false;
  }
  if (got <= 0) {
    file.endSeen = true;
    file.failed = got != READ_END;
    return false;
  }
  file.filled = static_cast<std::size_t>(got);
  // A Ctrl-Z ends a text file: what follows it is never read.
  if (const void *z = std::memchr(file.buffer.get(), CTRL_Z, file.filled)) {
    file.filled = static_cast<std::size_t>(static_cast<const char *>(z) - file.buffer.get());
    file.endSeen = true;
  }
  // No line end past the bytes taken in, for takeBufferedLine.
  std::memset(file.buffer.get() + file.filled, 0, INPUT_SLACK);
  return true;
}

} // namespace

bool isOpen(const InputFile &file) { return file.fd >= 0; }

bool openInput(Platform &platform, InputFile &file, const std::string &path) {
  file = InputFile{};
  file.fd = platform.files.openRead(path);
  return file.fd >= 0;
}

void closeInput(Platform &platform, InputFile &file) {
  if (file.fd >= 0) platform.files.close(file.fd);
  file = InputFile{};
}

void discardInput(InputFile &file) {
  file.filled = 0;
  file.position = 0;
}

bool rewindInput(Platform &platform, InputFile &file) {
  if (file.fd < 0) return false;
  discardInput(file);
  file.endSeen = false;
  return platform.files.rewind(file.fd);
}

bool refillAtEnd(Platform &platform, InputFile &file) {
  if (file.fd < 0) return true;
  while (file.position >= file.filled) {
    bool breakSeen = false;
    if (!fillInput(platform, file, breakSeen)) return !breakSeen;
  }
  return false;
}

LineStatus readInputLine(Platform &platform, InputFile &file, std::string &line, std::size_t keep,
                         std::size_t &length, unsigned &lineEndBytes) {
  length = 0;
  lineEndBytes = 0;
  line.clear();
  if (file.fd < 0) return LineStatus::END;
  bool any = false;
  char last = 0;
  for (;;) {
    if (file.position >= file.filled) {
      bool breakSeen = false;
      if (!fillInput(platform, file, breakSeen)) {
        if (breakSeen) return LineStatus::BREAK;
        return any ? LineStatus::LINE : LineStatus::END;
      }
      continue;
    }
    any = true;
    const char *begin = file.buffer.get() + file.position;
    const std::size_t available = file.filled - file.position;
    const void *found = std::memchr(begin, '\n', available);
    const std::size_t take =
        found ? static_cast<std::size_t>(static_cast<const char *>(found) - begin) : available;
    if (line.size() < keep) line.append(begin, std::min(take, keep - line.size()));
    if (take > 0) last = begin[take - 1];
    length += take;
    file.position += take;
    if (!found) continue;
    ++file.position; // the LF
    lineEndBytes = 1;
    // A CR directly before the LF belongs to the line end, not to the line.
    if (length > 0 && last == '\r') {
      --length;
      if (line.size() > length) line.pop_back();
      lineEndBytes = 2;
    }
    return LineStatus::LINE;
  }
}

// --- Output files ---------------------------------------------------------

namespace {

// For a file that is open and has not failed: from here on, bytes may go
// straight into the buffer.
void makeOutputStorage(OutputBuffer &buffer) {
  buffer.storage = std::make_unique_for_overwrite<char[]>(OUTPUT_STORAGE);
  buffer.capacity = OUTPUT_STORAGE;
  buffer.size = 0;
  buffer.limit = OUTPUT_CHUNK;
}

} // namespace

void OutputBuffer::appendGrowing(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() >= capacity - size) {
    const std::size_t wanted = std::max({OUTPUT_STORAGE, 2 * capacity, size + bytes.size()});
    std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(wanted);
    if (size != 0) std::memcpy(larger.get(), storage.get(), size);
    storage = std::move(larger);
    capacity = wanted;
  }
  std::memcpy(storage.get() + size, bytes.data(), bytes.size());
  size += bytes.size();
}

bool createOutput(Platform &platform, OutputFile &file, const std::string &path) {
  file = OutputFile{};
  file.path = path;
  file.fd = platform.files.create(path);
  if (file.fd < 0) return false;
  makeOutputStorage(file.buffer);
  return true;
}

bool flushOutput(Platform &platform, OutputFile &file) {
  if (file.fd < 0) return false;
  if (!file.failed && file.buffer.size != 0 &&
      !platform.files.write(file.fd, file.buffer.storage.get(), file.buffer.size)) {
    file.failed = true;
    file.buffer.limit = 0;
  }
  file.buffer.size = 0;
  return !file.failed;
}

void writeOutput(Platform &platform, OutputFile &file, std::string_view bytes) {
  if (file.fd < 0 || file.failed) return;
  if (file.buffer.capacity == 0) makeOutputStorage(file.buffer);
  file.buffer.append(bytes);
  if (file.buffer.size >= OUTPUT_CHUNK) flushOutput(platform, file);
}

bool closeOutput(Platform &platform, OutputFile &file) {
  if (file.fd < 0) return !file.failed;
  flushOutput(platform, file);
  if (!platform.files.close(file.fd)) file.failed = true;
  file.fd = -1;
  file.buffer.limit = 0;
  return !file.failed;
}

} // namespace zelkor
