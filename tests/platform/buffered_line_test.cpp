#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zelkor {
namespace {

// What a take of a line from the buffer gave.
struct Taken {
  bool taken = false;
  std::size_t length = 0;
  std::size_t bytes = 0;    // the line end's included
  std::size_t position = 0; // of the file afterwards
  std::string upper;        // the first `length` bytes written to `upper`
};

template <class Block> Taken takeLineBy(InputFile &file) {
  Taken result;
  const char *line = nullptr;
  char upper[LINE_COPY];
  result.taken = takeBufferedLine<Block>(file, line, upper, result.length, result.bytes);
  result.position = file.position;
  if (result.taken) result.upper.assign(upper, result.length);
  return result;
}

#if defined(ZELKOR_WIDE_LINE_BLOCKS)
// Made for the instructions of wide blocks, as the reader's step is.
[[gnu::target("avx2"), gnu::flatten]] Taken takeLineWide(InputFile &file) {
  return takeLineBy<WideLineBlock>(file);
}
#endif

// The take as readInputLine defines the line: up to the first LF among the
// bytes taken in, a CR before it belonging to the line end; none when no
// byte is left, or the LF is not among the first LINE_COPY bytes.
Taken expectedTake(const std::string &bytes, std::size_t position) {
  Taken result;
  result.position = position;
  const std::size_t lf = bytes.find('\n', position);
  if (position >= bytes.size() || lf == std::string::npos || lf - position >= LINE_COPY)
    return result;
  result.taken = true;
  result.bytes = lf - position + 1;
  result.position = lf + 1;
  result.length = lf - position;
  if (result.length > 0 && bytes[lf - 1] == '\r') --result.length;
  for (std::size_t i = 0; i < result.length; ++i) {
    const char c = bytes[position + i];
    result.upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return result;
}

// Bytes as a read leaves them in the buffer: the zeros of the slack after.
InputFile bufferHolding(const std::string &bytes) {
  InputFile file;
  file.fd = 0;
  file.buffer = std::make_unique<char[]>(bytes.size() + INPUT_SLACK);
  std::memcpy(file.buffer.get(), bytes.data(), bytes.size());
  file.filled = bytes.size();
  return file;
}

// A take as expected: the line's length, bytes and upper-case text only
// where a line was taken.
void expectTake(const Taken &taken, const Taken &expected) {
  EXPECT_EQ(taken.taken, expected.taken);
  EXPECT_EQ(taken.position, expected.position);
  if (!expected.taken) return;
  EXPECT_EQ(taken.length, expected.length);
  EXPECT_EQ(taken.bytes, expected.bytes);
  EXPECT_EQ(taken.upper, expected.upper);
}

// Lines of every length from 0 to 140, of bytes of every kind but the LF
// (those next to either end of a-z and A-Z, CRs inside and at the end, NUL,
// bytes from 0x80 on), taken from every position of the buffer, with blocks
// of sixteen bytes and, where the machine has them, of thirty-two: the same
// take every time, as readInputLine would read the line, also for a line
// that goes on past the bytes taken in or is longer than a take holds.
TEST(BufferedLine, EveryBlockTakesTheLineAsRead) {
  const std::string alphabet = std::string("`az{@AZ[aZ09 \t\r\x7f\x80\x9a\xe1\xfa\xff") + '\0';
  std::uint32_t seed = 2024;
  std::string bytes;
  for (std::size_t length = 0; length <= 140; ++length) {
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      bytes += alphabet[(seed >> 16) % alphabet.size()];
    }
    bytes += length % 4 == 1 ? "\r\n" : "\n";
  }
  bytes += "LAST LINE WITHOUT ITS END";
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
  const bool wide = wideLineBlocks();
#endif
  for (std::size_t position = 0; position <= bytes.size(); ++position) {
    SCOPED_TRACE(position);
    const Taken expected = expectedTake(bytes, position);
    InputFile narrowFile = bufferHolding(bytes);
    narrowFile.position = position;
    expectTake(takeLineBy<LineBlock>(narrowFile), expected);
    if (HasFailure()) return;
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
    if (!wide) continue;
    InputFile wideFile = bufferHolding(bytes);
    wideFile.position = position;
    expectTake(takeLineWide(wideFile), expected);
    if (HasFailure()) return;
#endif
  }
}

} // namespace
} // namespace zelkor
