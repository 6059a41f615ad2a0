#include "platform/platform.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelkor {
namespace {

// Writes of every size, the buffer's room and a chunk and more among them,
// reach the file whole and in order, through a buffer that createOutput made
// and through one that the first write makes.
TEST(OutputFile, WritesOfEverySizeReachTheFileInOrder) {
  const std::vector<std::size_t> sizes = {0,      1,     100, OUTPUT_CHUNK - 101, 1, 0, 600, 70000,
                                          200000, 65535, 3,   OUTPUT_CHUNK};
  for (const bool madeByCreate : {true, false}) {
    SCOPED_TRACE(madeByCreate);
    test::TestRun run;
    Platform platform = systemPlatform();
    OutputFile file;
    const std::string path = run.path("OUT.BIN");
    if (madeByCreate) {
      ASSERT_TRUE(createOutput(platform, file, path));
    } else {
      file.path = path;
      file.fd = platform.files.create(path);
      ASSERT_GE(file.fd, 0);
    }
    std::string written;
    char next = 'a';
    for (const std::size_t size : sizes) {
      std::string bytes(size, ' ');
      for (char &c : bytes) c = next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      writeOutput(platform, file, bytes);
      written += bytes;
    }
    ASSERT_TRUE(closeOutput(platform, file));
    EXPECT_EQ(run.read("OUT.BIN"), written);
    EXPECT_FALSE(outputHasRoom(file, 0)); // closed: nothing goes into the buffer
  }
}

// Creating a file replaces whatever held its name with the new contents
// alone, and whatever shares the old file sees them: a link is written
// through and stays a link, another name of the same file shows the new
// contents, the permissions stay as they were, and a file we may not write
// is refused and left alone.
TEST(OutputFile, CreatingReplacesTheContentsAndKeepsWhatSharesTheFile) {
  enum class Old { NONE, EMPTY, PLAIN, LINK, SECOND_NAME, READ_ONLY };
  for (const Old old :
       {Old::NONE, Old::EMPTY, Old::PLAIN, Old::LINK, Old::SECOND_NAME, Old::READ_ONLY}) {
    SCOPED_TRACE(static_cast<int>(old));
    if (old == Old::READ_ONLY && ::geteuid() == 0) continue; // root may write any file
    test::TestRun run;
    const std::string path = run.path("OUT.LST");
    const std::string oldContents("old contents, longer than the new");
    if (old != Old::NONE && old != Old::LINK)
      run.write("OUT.LST", old == Old::EMPTY ? "" : oldContents);
    if (old == Old::PLAIN) {
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    if (old == Old::READ_ONLY) {
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    if (old == Old::LINK) {
      run.write("TARGET.LST", oldContents);
      ASSERT_EQ(::symlink("TARGET.LST", path.c_str()), 0);
    }
    if (old == Old::SECOND_NAME) {
      ASSERT_EQ(::link(path.c_str(), run.path("OTHER.LST").c_str()), 0);
    }

    const FileHooks files = systemFileHooks();
    const int fd = files.create(path);
    if (old == Old::READ_ONLY) {
      EXPECT_LT(fd, 0);
      EXPECT_EQ(run.read("OUT.LST"), oldContents);
      continue;
    }
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(files.write(fd, "new", 3));
    ASSERT_TRUE(files.close(fd));

    EXPECT_EQ(run.read("OUT.LST"), "new");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), old == Old::LINK);
    if (old == Old::PLAIN) {
      EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    if (old == Old::LINK) {
      EXPECT_EQ(run.read("TARGET.LST"), "new");
    }
    if (old == Old::SECOND_NAME) {
      EXPECT_EQ(run.read("OTHER.LST"), "new");
    }
  }
}

} // namespace
} // namespace zelkor
