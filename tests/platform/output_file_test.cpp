#include "platform/platform.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
} // namespace zelkor
