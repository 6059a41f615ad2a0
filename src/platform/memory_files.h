// A file system held in memory, for fuzzing and for tests that make files
// fail on purpose: a create that is refused, a write that fails part-way as on
// a full disk, a close that fails.
#pragma once

#include "platform/platform.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zelkor {

struct MemoryFileSystem {
  std::map<std::string, std::string> files; // path -> contents
  std::set<std::string> directories;        // paths that exist as directories
  std::string workingDirectory = "/work";
  // Faults, by path as the run names it.
  std::set<std::string> refuseCreate;
  std::map<std::string, std::size_t> capacity; // writes beyond this many bytes fail
  std::set<std::string> failClose;
  std::set<std::string> refuseRemove;

  // Open descriptors: what each one refers to and how far it has got.
  struct Open {
    std::string path;
    std::size_t position = 0;
    bool writing = false;
  };
  std::map<int, Open> open;
  int nextDescriptor = 3;
};

// Hooks that work on the given file system. Relative paths are taken from
// its working directory.
FileHooks memoryFileHooks(const std::shared_ptr<MemoryFileSystem> &fs);

} // namespace zelkor
