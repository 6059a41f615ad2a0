#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// A line of the file and what the reader must make of it.
struct WrittenLine {
  std::string bytes;  // without its line end
  std::string ending; // "\n" or "\r\n"
};

// Lines of every length from 0 to 300 of bytes of every kind but the line
// end and Ctrl-Z (lower and upper case, the bytes next to either end of a-z,
// blanks, tabs, a CR inside, NUL, bytes from 0x80 on, a-z moved by 0x80 among
// them), some with trailing blanks, ended by LF or CR LF; the whole repeated
// until the file is well past two reads of the input buffer, so that lines
// meet the end of a read at many places.
std::vector<WrittenLine> linesOfEveryLength() {
  const std::string alphabet =
      std::string("abcxyzABCXYZ019 \t\r_$.(*)'@%`{~\x7f\x80\x9c\xa0\xe1\xfa\xfb\xff") + '\0';
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::vector<WrittenLine> lines;
  std::size_t size = 0;
  while (size < 150000) {
    for (std::size_t length = 0; length <= 300; ++length) {
      WrittenLine line;
      for (std::size_t i = 0; i < length; ++i) line.bytes += alphabet[next() % alphabet.size()];
      if (length > 4 && next() % 3 == 0) line.bytes.replace(length - 3, 3, "   ");
      // A CR right before the line end belongs to it.
      while (!line.bytes.empty() && line.bytes.back() == '\r') line.bytes.back() = 'r';
      line.ending = next() % 2 == 0 ? "\n" : "\r\n";
      size += line.bytes.size() + line.ending.size();
      lines.push_back(line);
    }
  }
  return lines;
}

std::string upperCase(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The line in hand is `line`, the n-th of the file, which begins at `offset`.
void expectLineInHand(const SourceState &s, const WrittenLine &line, std::size_t n,
                      std::uint32_t offset) {
  // Kept to 120 characters, an empty line as one blank; scanned without
  // trailing blanks (one stays), upper case, to 100 characters.
  std::string raw = line.bytes.substr(0, 120);
  if (raw.empty()) raw = " ";
  std::string scan = raw;
  while (scan.size() > 1 && scan.back() == ' ') scan.pop_back();
  ASSERT_EQ(s.rawText, raw);
  ASSERT_EQ(s.scanText, upperCase(scan));
  ASSERT_EQ(s.scanLength, std::min<std::size_t>(scan.size(), 100));
  ASSERT_EQ(s.lineNumber, n + 1);
  ASSERT_EQ(s.lineOffset, offset);
  ASSERT_EQ(s.previousLineLength, line.bytes.size() + line.ending.size());
}

// A run that reads the lines of `file` from its first one on (pass 2, no
// listing).
struct ReaderRun {
  test::TestRun run;
  Context ctx;
  explicit ReaderRun(const std::string &file) {
    run.write("S.ASC", file);
    ctx.platform = systemPlatform();
    ctx.names.sourceFileName = "S.ASC";
    ctx.options.listingEnabled = false;
    EXPECT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run.path("S.ASC")));
    ctx.passNumber = 2;
    restartInput(ctx); // reads the first line
  }
  ~ReaderRun() { closeInput(ctx.platform, ctx.source.mainFile); }
};

std::string joinedLines(const std::vector<WrittenLine> &lines) {
  std::string file;
  for (const WrittenLine &line : lines) file += line.bytes + line.ending;
  return file;
}

// Reads the lines of every length in turn, each after the first through
// `step`, and checks the line in hand after each; `step` also goes past the
// last line.
template <typename Step> void expectLinesReadInTurn(ReaderRun &reader, Step step) {
  const std::vector<WrittenLine> lines = linesOfEveryLength();
  const SourceState &s = reader.ctx.source;
  std::uint32_t offset = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const WrittenLine &line = lines[n];
    SCOPED_TRACE(n);
    if (n > 0) step();
    expectLineInHand(s, line, n, offset);
    offset += static_cast<std::uint32_t>(line.bytes.size() + line.ending.size());
  }
  step();
}

TEST(Reader, LinesOfEveryLengthAreReadAsWritten) {
  ReaderRun reader(joinedLines(linesOfEveryLength()));
  expectLinesReadInTurn(reader, [&] { readNextLine(reader.ctx); });
  EXPECT_TRUE(reader.ctx.source.endOfText());
}

// The line in hand stays as it was read while the next line is read into
// the buffer it was taken from (a break during that read reports the stop
// under it): every read of the file finds it unchanged afterwards. Short
// lines, each of its own, so that the line before each read's end is taken
// from the buffer.
TEST(Reader, LineInHandStaysWholeWhileItsBufferIsReadInto) {
  std::string file;
  std::vector<std::string> lines;
  while (file.size() < 150000) {
    lines.push_back("LINE " + std::to_string(lines.size()) + std::string(lines.size() % 50, 'x'));
    file += lines.back() + (lines.size() % 3 == 0 ? "\r\n" : "\n");
  }
  ReaderRun reader(file);
  const SourceState &s = reader.ctx.source;
  const auto systemRead = reader.ctx.platform.files.read;
  int reads = 0;
  reader.ctx.platform.files.read = [&](int fd, char *buffer, std::size_t size) {
    const std::string inHand(s.rawText);
    const long got = systemRead(fd, buffer, size);
    ++reads;
    EXPECT_EQ(s.rawText, inHand) << "read " << reads;
    return got;
  };
  std::vector<std::string> read;
  while (!s.endOfText()) {
    read.emplace_back(s.rawText);
    readNextLine(reader.ctx);
  }
  EXPECT_EQ(read, lines);
  EXPECT_EQ(reads, 3); // two reads past the first, and the one that finds the end
}

// The step of nextChar past a line's closing blank reads the next line and
// makes its first character current, at the first position; past the last
// line the end of the text is current. So do the line steps in blocks of
// either size (the wide one where this machine has the instructions), of
// which nextChar takes one.
TEST(Reader, StepPastALineMakesTheFirstCharacterOfTheNextCurrent) {
  struct Step {
    const char *name;
    void (*take)(Context &ctx);
  };
  std::vector<Step> steps = {{"nextChar", nextChar}, {"narrow", takeFirstOfNextLineNarrow}};
#if defined(ZELKOR_WIDE_LINE_BLOCKS)
  if (wideLineBlocks()) steps.push_back({"wide", takeFirstOfNextLineWide});
#endif
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    ReaderRun reader(joinedLines(linesOfEveryLength()));
    const SourceState &s = reader.ctx.source;
    expectLinesReadInTurn(reader, [&] {
      skipLine(reader.ctx); // to the closing blank
      step.take(reader.ctx);
      ASSERT_EQ(s.position, 1);
      if (!s.endOfText()) {
        ASSERT_EQ(s.currentChar, static_cast<unsigned char>(s.scanText[0]));
      }
    });
    EXPECT_TRUE(s.endOfText());
    EXPECT_EQ(s.currentChar, END_OF_TEXT);
  }
}

// Bytes past the ones a read took in are never part of a line, whatever the
// storage holds there: the rest of the text after a Ctrl-Z in the middle of a
// line, or the bytes of an earlier, longer read after a last line that has no
// line end.
TEST(Reader, NoLineGoesOnPastTheBytesTakenIn) {
  // Exactly one read of the input buffer (65536 bytes) of lines of 99 bytes,
  // its last line shorter; the second read holds "X" and "TAIL" alone, and
  // the first read's bytes after them have a line end at 99.
  std::string firstRead;
  std::vector<std::string> firstLines;
  while (firstRead.size() + 100 + 36 <= 65536) {
    firstLines.push_back(std::string(99, 'A'));
    firstRead += firstLines.back() + "\n";
  }
  firstLines.push_back(std::string(65536 - firstRead.size() - 1, 'B'));
  firstRead += firstLines.back() + "\n";
  std::vector<std::string> withTail = firstLines;
  withTail.push_back("X");
  withTail.push_back("TAIL");
  struct Case {
    const char *name;
    std::string file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Ctrl-Z inside a line", std::string("NOP.\nQ1\x1A Q2.\nQ3.\n"), {"NOP.", "Q1"}},
      {"Ctrl-Z at the start of a line", std::string("NOP.\n\x1AQ1 Q2.\n"), {"NOP."}},
      {"last line without its end after a longer read", firstRead + "X\nTAIL", withTail},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRun reader(c.file);
    const SourceState &s = reader.ctx.source;
    std::vector<std::string> lines;
    while (!s.endOfText()) {
      lines.emplace_back(s.rawText);
      readNextLine(reader.ctx);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

} // namespace
} // namespace zelkor
