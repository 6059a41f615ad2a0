#include "platform/platform.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zelkor {
namespace {

// A relative path is taken from the working directory; "." and empty
// components go, ".." takes the one before it away (none above the root),
// and a final separator stays.
TEST(Paths, AbsolutePathIsCleanedLexically) {
  struct Case {
    const char *workingDirectory;
    const char *path;
    const char *expected;
  };
  const Case cases[] = {
      {"/work/dir", "A.ASC", "/work/dir/A.ASC"},
      {"/work/dir", "./A.ASC", "/work/dir/A.ASC"},
      {"/work/dir", "../A.ASC", "/work/A.ASC"},
      {"/work/dir", "../../../../A", "/A"},
      {"/work/dir", "a/b/../../..", "/work"},
      {"/work/dir", "...", "/work/dir/..."},
      {"/work/dir", ".hidden/..x/x..", "/work/dir/.hidden/..x/x.."},
      {"/work/dir", "", "/work/dir/"},
      {"/work/dir", "SUB/", "/work/dir/SUB/"},
      {"/work/dir", "SUB/..", "/work/dir"},
      {"/work/dir", "SUB/../", "/work/dir/"},
      {"/work/dir", "/x//y/./z/", "/x/y/z/"},
      {"/work/dir", "/a/b/..", "/a"},
      {"/work/dir", "/a/b/../", "/a/"},
      {"/work/dir", "/", "/"},
      {"/work/dir", "//", "/"},
      {"/work/dir", "/..", "/"},
      {"/work/dir", "/../", "/"},
      {"/", "A", "/A"},
      {"/", "..", "/"},
      {"/", "", "/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.workingDirectory) + " + " + c.path);
    Platform platform;
    platform.files.workingDirectory = [&c] { return std::string(c.workingDirectory); };
    EXPECT_EQ(absolutePath(platform, c.path), c.expected);
  }
}

// The working directory of a real run, as the system has it: a short path,
// and one longer than a first guess at its length holds.
TEST(Paths, SystemWorkingDirectoryOfEveryLength) {
  test::TestRun run;
  char *canonical = ::realpath(run.directory.c_str(), nullptr);
  ASSERT_NE(canonical, nullptr);
  const std::string base = canonical;
  std::free(canonical);
  std::string deep = base;
  while (deep.size() < 600) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string before = systemFileHooks().workingDirectory();
  for (const std::string &directory : {base, deep}) {
    SCOPED_TRACE(directory.size());
    ASSERT_EQ(::chdir(directory.c_str()), 0);
    const std::string found = systemFileHooks().workingDirectory();
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(found, directory);
  }
}

} // namespace
} // namespace zelkor
