// Shared by the fuzz targets: one whole in-process run on an in-memory file
// system, with the console thrown away. Besides ending with one of the six
// exit codes, a run must leave behind only what its exit code allows: an
// object file survives only a run that succeeded, and then it is whole.
#pragma once

#include "driver/context.h"
#include "platform/memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::fuzz {

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One S-record line without its CR LF: type, count, and a checksum that is
// the ones' complement of the sum of the count, address and data bytes.
inline bool wellFormedRecord(std::string_view line) {
  if (line.size() < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '9') return false;
  if (line.size() % 2 != 0) return false;
  unsigned sum = 0;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int high = hexDigit(line[i]), low = hexDigit(line[i + 1]);
    if (high < 0 || low < 0) return false;
    if (i + 2 < line.size())
      sum += static_cast<unsigned>(high * 16 + low);
    else if (static_cast<unsigned>(high * 16 + low) != (~sum & 0xFFu))
      return false;
  }
  const unsigned count = static_cast<unsigned>(hexDigit(line[2]) * 16 + hexDigit(line[3]));
  return line.size() == 4 + 2 * count;
}

// Whole: every line a sound record ending in CR LF, the last one the
// termination record (S7, S8 or S9) and no other termination before it.
inline bool wholeObjectFile(const std::string &text) {
  std::size_t start = 0;
  bool terminated = false;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos || terminated) return false;
    const std::string_view line(text.data() + start, end - start);
    if (!wellFormedRecord(line)) return false;
    terminated = line[1] >= '7';
    start = end + 2;
  }
  return terminated;
}

inline void checkOutputs(const MemoryFileSystem &fs, int code) {
  for (const auto &[path, contents] : fs.files) {
    if (!path.ends_with(".S19")) continue;
    if (code != 0) std::abort();                  // a failed run left an object file behind
    if (!wholeObjectFile(contents)) std::abort(); // a successful run wrote a broken one
  }
}

inline int runOn(const std::shared_ptr<MemoryFileSystem> &fs,
                 const std::vector<std::string> &args) {
  Context ctx;
  ctx.platform.writeConsole = [](std::string_view) {};
  ctx.platform.flushConsole = [] {};
  ctx.platform.now = [] { return CalendarTime{}; };
  ctx.platform.files = memoryFileHooks(fs);
  const int code = runZelkor(ctx, args);
  if (code < 0 || code > 5) std::abort(); // every run ends with one of the six exit codes
  checkOutputs(*fs, code);
  return code;
}

inline std::shared_ptr<MemoryFileSystem> freshFiles() {
  return std::make_shared<MemoryFileSystem>();
}

inline std::string bytes(const std::uint8_t *data, std::size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

} // namespace zelkor::fuzz
