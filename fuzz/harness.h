// Shared by the fuzz targets: one whole in-process run on an in-memory file
// system, with the console thrown away.
#pragma once

#include "driver/context.h"
#include "platform/memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zelkor::fuzz {

inline int runOn(const std::shared_ptr<MemoryFileSystem> &fs, const std::vector<std::string> &args) {
  static const volatile std::sig_atomic_t noBreak = 0;
  Context ctx;
  ctx.platform.writeConsole = [](std::string_view) {};
  ctx.platform.flushConsole = [] {};
  ctx.platform.breakFlag = &noBreak;
  ctx.platform.now = [] { return CalendarTime{}; };
  ctx.platform.files = memoryFileHooks(fs);
  const int code = runZelkor(ctx, args);
  if (code < 0 || code > 5) std::abort(); // every run ends with one of the six exit codes
  return code;
}

inline std::shared_ptr<MemoryFileSystem> freshFiles() { return std::make_shared<MemoryFileSystem>(); }

inline std::string bytes(const std::uint8_t *data, std::size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

} // namespace zelkor::fuzz
