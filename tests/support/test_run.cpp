/*
 * Runs the assembler in-process against real files in a temporary directory and turns its output
 * into values that tests can compare. A run builds a new Context, starts from the system platform,
 * replaces the console, clock, break flag and file hooks, lets the test's configure change the
 * result, and then calls runZelkor. The directory lives as long as the TestRun, so files written
 * before a run and those it leaves can be read until destruction. The free functions below parse
 * S-records, listings and console text, all by way of linesOf.
 */
#include "support/test_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace zelkor::test {

namespace fs = std::filesystem;

CalendarTime fixedTime() {
  CalendarTime time;
  time.year = 1993;
  time.month = 12;
  time.day = 21;
  // Not derived from the date: a change of day, month or year needs a matching weekday here.
  time.weekday = 2;
  time.hour = 9;
  time.minute = 5;
  time.second = 3;
  return time;
}

TestRun::TestRun() {
  std::string pattern = (fs::temp_directory_path() / "zelkor-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
}

TestRun::~TestRun() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

// Absolute names pass through unchanged, so a path that has already been resolved can be resolved
// again without harm.
std::string TestRun::path(const std::string &name) const {
  return (!name.empty() && name[0] == '/') ? name : directory + "/" + name;
}

void TestRun::write(const std::string &name, std::string_view content) const {
  const fs::path target = path(name);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that can't be opened reads as an empty string; use exists to tell the two apart.
std::string TestRun::read(const std::string &name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TestRun::exists(const std::string &name) const { return fs::exists(path(name)); }

int TestRun::assemble(const std::vector<std::string> &args) {
  // Cleared on each call, so one TestRun can assemble several times and console holds the last run
  // only.
  console.clear();
  breakFlag_ = 0;
  Context ctx;
  ctx.platform = systemPlatform();
  ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
  ctx.platform.flushConsole = [] {};
  ctx.platform.now = fixedTime;
  ctx.platform.breakFlag = &breakFlag_;
  // Relative paths are resolved inside the temporary directory.
  FileHooks real = systemFileHooks();
  FileHooks &hooks = ctx.platform.files;
  auto inside = [this](const std::string &p) { return path(p); };
  hooks.openRead = [real, inside](const std::string &p) { return real.openRead(inside(p)); };
  hooks.create = [real, inside](const std::string &p) { return real.create(inside(p)); };
  hooks.remove = [real, inside](const std::string &p) { return real.remove(inside(p)); };
  hooks.exists = [real, inside](const std::string &p) { return real.exists(inside(p)); };
  hooks.isReadable = [real, inside](const std::string &p) { return real.isReadable(inside(p)); };
  hooks.listDirectory = [real, inside](const std::string &d) {
    // An empty name stands for the working directory, here the temporary one.
    return real.listDirectory(d.empty() ? inside(".") : inside(d));
  };
  hooks.workingDirectory = [this] { return directory; };
  if (!breakWhenOpened.empty()) {
    const std::string trigger = breakWhenOpened;
    hooks.openRead = [this, real, inside, trigger](const std::string &p) {
      // The flag is set before the open, so it counts even if the open fails. With the trigger
      // A.INC, both A.INC and SUB/A.INC match, but not BA.INC.
      if (p == trigger || (p.size() > trigger.size() && p.ends_with("/" + trigger))) breakFlag_ = 1;
      return real.openRead(inside(p));
    };
  }
  // Comes last, so that a test can wrap or replace any hook set above.
  if (configure) configure(ctx);
  return runZelkor(ctx, args);
}

int TestRun::assembleSource(std::string_view source, std::vector<std::string> options,
                            const std::string &name) {
  write(name, source);
  std::vector<std::string> args{name};
  args.insert(args.end(), options.begin(), options.end());
  return assemble(args);
}

namespace {

std::uint32_t hexValue(const std::string &text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) throw std::runtime_error("S-record too short: " + text);
  return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
}

} // namespace

// Collects single bytes first, since a record may start or end inside a word, then packs them into
// words with the lowest address in the highest byte.
std::map<std::uint32_t, std::uint32_t> wordsOf(const std::string &srecords) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  for (const std::string &line : linesOf(srecords)) {
    if (line.empty()) continue;
    if (line.size() < 4 || line[0] != 'S') throw std::runtime_error("not an S-record: " + line);
    const char type = line[1];
    const std::uint32_t count = hexValue(line, 2, 2);
    // The count covers address, data and checksum bytes: 07 means 2 + 4 + 1 bytes in an S1 record,
    // thus 4 + 14 = 18 characters.
    if (line.size() != 4 + 2 * count) throw std::runtime_error("bad count: " + line);
    std::uint32_t sum = 0;
    // Sums the count, address and data; the bound stops before the two checksum digits.
    for (std::size_t i = 2; i + 2 < line.size(); i += 2) sum += hexValue(line, i, 2);
    if (((~sum) & 0xFF) != hexValue(line, line.size() - 2, 2))
      throw std::runtime_error("bad checksum: " + line);
    const std::size_t addressDigits = type == '1' ? 4 : type == '2' ? 6 : type == '3' ? 8 : 0;
    if (addressDigits == 0) continue; // termination record
    std::uint32_t address = hexValue(line, 4, addressDigits);
    for (std::size_t i = 4 + addressDigits; i + 2 < line.size(); i += 2)
      bytes[address++] = static_cast<std::uint8_t>(hexValue(line, i, 2));
  }
  std::map<std::uint32_t, std::uint32_t> words;
  for (const auto &[address, byte] : bytes) {
    const std::uint32_t wordAddress = address & ~3u;
    // The byte at 0x1002 belongs to word 0x1000 and is shifted by 8 * (3 - 2) = 8. Bytes that no
    // record supplies stay zero.
    const unsigned shift = 8 * (3 - (address & 3u));
    words[wordAddress] |= static_cast<std::uint32_t>(byte) << shift;
  }
  return words;
}

// A final newline adds no empty line, but blank lines within the text are kept: "A\r\n\nB\n" gives
// "A", "" and "B".
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::map<unsigned, std::uint32_t> listedWords(const std::string &listing) {
  std::map<unsigned, std::uint32_t> words;
  for (const std::string &line : linesOf(listing)) {
    // Three hex digits at 2 to 4, the slash at 5 and eight digits at 6 to 13 make the minimum of
    // 14. "+ 01F/0000ABCD" gives location 31 and word 0xABCD.
    if (line.size() < 14 || line.compare(0, 2, "+ ") != 0 || line[5] != '/') continue;
    const auto location = static_cast<unsigned>(std::stoul(line.substr(2, 3), nullptr, 16));
    words[location] = static_cast<std::uint32_t>(std::stoul(line.substr(6, 8), nullptr, 16));
  }
  return words;
}

std::vector<std::string> lineDiagnostics(const std::string &console) {
  std::vector<std::string> lines;
  for (const std::string &line : linesOf(console))
    if ((line.starts_with("ERROR in ") || line.starts_with("WARNING in ")) &&
        line.find(", line ") != std::string::npos)
      lines.push_back(line);
  return lines;
}

Assembled assembleKeepingWords(const std::string &source) {
  TestRun run;
  run.configure = [](Context &ctx) {
    // Copied before the hook is replaced, so the new one can pass other files on to it.
    const auto remove = ctx.platform.files.remove;
    ctx.platform.files.remove = [remove](const std::string &path) {
      // Reports success for the object file without deleting it.
      return path.ends_with(".S19") || remove(path);
    };
  };
  Assembled result;
  result.exitCode = run.assembleSource(source);
  const std::vector<std::string> lines = linesOf(run.console);
  // Starts past the two banner lines.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].starts_with("WARNING") && lines[i].find(", line ") == std::string::npos) continue;
    result.messages.push_back(lines[i]);
  }
  result.listing = linesOf(run.read("PROG.LST"));
  result.words = wordsOf(run.read("PROG.S19"));
  return result;
}

} // namespace zelkor::test
