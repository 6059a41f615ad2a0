// A whole run on an in-memory file system (the one the fuzz targets use), for
// tests that need files to fail or that make inputs too large for a scratch
// directory. The working directory is /work.
#pragma once

#include "driver/context.h"
#include "platform/memory_files.h"
#include "support/test_run.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelkor::test {

struct MemoryRun {
  std::shared_ptr<MemoryFileSystem> fs = std::make_shared<MemoryFileSystem>();
  std::string console;
  // Applied to the file hooks before the run, for faults of reading.
  std::function<void(FileHooks &)> configure;

  int assemble(const std::vector<std::string> &args) {
    console.clear();
    Context ctx;
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.flushConsole = [] {};
    ctx.platform.now = fixedTime;
    ctx.platform.files = memoryFileHooks(fs);
    if (configure) configure(ctx.platform.files);
    return runZelkor(ctx, args);
  }

  bool has(const std::string &name) const { return fs->files.count("/work/" + name) != 0; }
  const std::string &file(const std::string &name) const { return fs->files.at("/work/" + name); }
  bool consoleHas(const std::string &text) const { return console.find(text) != std::string::npos; }
};

} // namespace zelkor::test
