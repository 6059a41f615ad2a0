/*
 * Builds a set of file operations that work on an in-memory file system instead of a disk. Each
 * hook is a closure holding a shared pointer to the same state, which therefore lives as long as
 * one of them does. Paths are resolved to absolute keys before lookup; openRead and create then
 * hand out a descriptor, through which read, rewind, write and close find the path and position.
 * Sets of names and size limits in the state make create, write, close and remove fail on demand.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cstring>

namespace zelkor {

namespace {

std::string resolve(const MemoryFileSystem &fs, const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  // With working directory "/w", "./a.lst" and "a.lst" both become "/w/a.lst". Only leading "./"
  // parts are dropped; ".." stays in the key as written.
  std::string p = path;
  while (p.starts_with("./")) p.erase(0, 2);
  return fs.workingDirectory + "/" + p;
}

bool isFile(const MemoryFileSystem &fs, const std::string &full) {
  return fs.files.count(full) != 0;
}

// Both the name as the run gives it and its resolved form select a fault.
bool faulted(const std::set<std::string> &set, const std::string &path, const std::string &full) {
  return set.count(path) != 0 || set.count(full) != 0;
}

} // namespace

FileHooks memoryFileHooks(const std::shared_ptr<MemoryFileSystem> &fs) {
  FileHooks hooks;
  hooks.openRead = [fs](const std::string &path) {
    const std::string full = resolve(*fs, path);
    if (!isFile(*fs, full)) return -1;
    // The number only counts up, so a closed descriptor is not found again rather than reaching a
    // newer file.
    const int fd = fs->nextDescriptor++;
    fs->open[fd] = {full, 0, false};
    return fd;
  };
  hooks.read = [fs](int fd, char *buffer, std::size_t size) -> long {
    auto it = fs->open.find(fd);
    if (it == fs->open.end()) return READ_FAILED;
    const std::string &data = fs->files[it->second.path];
    // The inner min keeps the subtraction from wrapping when create has emptied the file below
    // this position. Ten bytes read from position 8 give 2, then 0 at the end.
    const std::size_t n = std::min(size, data.size() - std::min(data.size(), it->second.position));
    if (n > 0) std::memcpy(buffer, data.data() + it->second.position, n);
    it->second.position += n;
    return static_cast<long>(n);
  };
  hooks.rewind = [fs](int fd) {
    auto it = fs->open.find(fd);
    if (it == fs->open.end()) return false;
    it->second.position = 0;
    return true;
  };
  hooks.create = [fs](const std::string &path) {
    const std::string full = resolve(*fs, path);
    if (faulted(fs->refuseCreate, path, full) || fs->directories.count(full) != 0) return -1;
    fs->files[full].clear();
    const int fd = fs->nextDescriptor++;
    fs->open[fd] = {full, 0, true};
    return fd;
  };
  hooks.write = [fs](int fd, const char *data, std::size_t size) {
    auto it = fs->open.find(fd);
    if (it == fs->open.end() || !it->second.writing) return false;
    std::string &contents = fs->files[it->second.path];
    std::size_t room = size;
    // The smallest matching limit wins: with limit 100 and 90 bytes held, a write of 20 appends 10
    // and returns false.
    for (const auto &[name, limit] : fs->capacity)
      if (name == it->second.path || resolve(*fs, name) == it->second.path)
        room = std::min(room, limit - std::min(limit, contents.size()));
    contents.append(data, room); // a full disk takes what fits
    return room == size;
  };
  hooks.close = [fs](int fd) {
    auto it = fs->open.find(fd);
    if (it == fs->open.end()) return false;
    const std::string path = it->second.path;
    const bool writing = it->second.writing;
    // The descriptor goes even when the close is then reported as failed.
    fs->open.erase(it);
    return !(writing && faulted(fs->failClose, path, path));
  };
  hooks.remove = [fs](const std::string &path) {
    const std::string full = resolve(*fs, path);
    // A file that does not exist counts as removed, even if its removal is refused.
    if (!isFile(*fs, full)) return true;
    if (faulted(fs->refuseRemove, path, full)) return false;
    fs->files.erase(full);
    return true;
  };
  hooks.exists = [fs](const std::string &path) { return isFile(*fs, resolve(*fs, path)); };
  hooks.isReadable = [fs](const std::string &path) { return isFile(*fs, resolve(*fs, path)); };
  hooks.listDirectory = [fs](const std::string &directory) {
    std::string dir = resolve(*fs, directory.empty() ? "." : directory);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // An empty directory name arrives here as "/w/." and becomes "/w", the form compared below.
    if (dir.ends_with("/.")) dir.resize(dir.size() - 2);
    std::vector<std::string> names;
    for (const auto &[path, contents] : fs->files) {
      const std::size_t slash = path.rfind('/');
      if (path.substr(0, slash) == dir) names.push_back(path.substr(slash + 1));
    }
    return names;
  };
  hooks.workingDirectory = [fs] { return fs->workingDirectory; };
  return hooks;
}

} // namespace zelkor
