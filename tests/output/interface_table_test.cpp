// The debug interface table file: byte layout, offsets and spans, the file
// list, the entry bitmap, and when the file is (not) written.
#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace zelkor {
namespace {

const std::string TITLE = "XRQ Micro Assembler Interface Table";

std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string blankExtended(const std::string &text, std::size_t width) {
  return text.substr(0, width) + std::string(width - std::min(text.size(), width), ' ');
}

// --- Reading a table back --------------------------------------------------

struct Statement {
  unsigned location, word, fileIndex, startOffset, byteSpan, lineSpan;
  bool operator==(const Statement &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Statement &s) {
  return out << "{loc " << s.location << ", word " << std::hex << s.word << std::dec << ", file "
             << s.fileIndex << ", offset " << s.startOffset << ", bytes " << s.byteSpan
             << ", lines " << s.lineSpan << "}";
}

struct SourceFile {
  std::string name, directory; // as stored: 12 and 80 characters
  bool operator==(const SourceFile &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SourceFile &f) {
  return out << "'" << f.name << "' '" << f.directory << "'";
}

struct Table {
  unsigned version = 0;
  std::string title;
  std::vector<Statement> statements;
  std::vector<SourceFile> files;
  std::array<std::array<unsigned, 16>, 4> bitmap{};
};

class Reader {
public:
  explicit Reader(const std::string &data) : data_(data) {}
  unsigned u8() { return take(1); }
  unsigned u16() { return take(2); }
  unsigned u32() { return take(4); }
  std::string text(std::size_t n) {
    std::string t = data_.substr(at_, n);
    at_ += n;
    return t;
  }

private:
  unsigned take(int n) { // little-endian
    unsigned value = 0;
    for (int i = 0; i < n; ++i)
      value |= static_cast<unsigned>(static_cast<unsigned char>(data_.at(at_ + i))) << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return value;
  }
  const std::string &data_;
  std::size_t at_ = 0;
};

// Decodes a table and checks that its length is N * 14 + F * 92 + 169.
Table decode(const std::string &data) {
  Table t;
  Reader r(data);
  const unsigned n = r.u16();
  const unsigned f = r.u16();
  EXPECT_EQ(data.size(), n * 14 + f * 92 + 169);
  if (data.size() != n * 14 + f * 92 + 169) return t;
  t.version = r.u16();
  t.title = r.text(35);
  for (unsigned i = 0; i < n; ++i) {
    Statement s{};
    s.location = r.u16();
    s.word = r.u32();
    s.fileIndex = r.u8();
    s.startOffset = r.u32();
    s.byteSpan = r.u16();
    s.lineSpan = r.u8();
    t.statements.push_back(s);
  }
  for (unsigned i = 0; i < f; ++i) {
    SourceFile file;
    file.name = r.text(12);
    file.directory = r.text(80);
    t.files.push_back(file);
  }
  for (auto &bank : t.bitmap)
    for (unsigned &word : bank) word = r.u16();
  return t;
}

// --- The file, byte for byte -----------------------------------------------

TEST(InterfaceTable, TwoOneLineStatementsByteForByte) {
  // Two lines of 20 characters: "NOP." and 16 blanks, "NOP; END." and 11
  // blanks. The second starts after the first line and its line end, so at
  // 20 + 2 = 22 with CR LF and 20 + 1 = 21 with LF; each span is one line
  // with its line end, the same 22 or 21. 41 + 2 * 14 + 92 + 128 = 289 bytes.
  struct Case {
    std::string lineEnd;
    unsigned offset2, span;
  };
  const Case cases[] = {{"\r\n", 22, 22}, {"\n", 21, 21}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.span);
    test::TestRun run;
    const std::string source =
        "NOP." + std::string(16, ' ') + c.lineEnd + "NOP; END." + std::string(11, ' ') + c.lineEnd;
    ASSERT_EQ(run.assembleSource(source), 0) << run.console;

    std::string want = bytes({0x02, 0x00,   // N = 2
                              0x01, 0x00,   // F = 1
                              0x4D, 0x01}); // 333 = 0x014D
    want += TITLE;
    // location 0, word FFFFFFFF (NOP), file 1, offset 0, the span, 1 line
    want += bytes(
        {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, c.span, 0x00, 0x01});
    // location 1, word FFFFFFFE (NOP; END), file 1, offset 22 or 21, the span, 1 line
    want += bytes({0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, c.offset2, 0x00, 0x00, 0x00, c.span,
                   0x00, 0x01});
    want += "PROG.ASC    ";                         // 8 characters and 4 blanks
    want += blankExtended(run.directory + "/", 80); // the absolute directory
    want += std::string(128, '\0');                 // no entries in any bank
    ASSERT_EQ(want.size(), 289u);
    EXPECT_EQ(run.read("PROG.TAB"), want);
  }
}

// --- Offsets and spans -----------------------------------------------------

TEST(InterfaceTable, StatementsSharingALineAndOneOverThreeLines) {
  // Line 1 "NOP. NOP; END." is 14 + 2 bytes: both of its statements start at
  // 0 and span that line. Lines 2 to 4 hold one statement: "NOP;" 4 + 2,
  // "  END" 5 + 2, "  ." 3 + 2; it starts at 16 and spans 6 + 7 + 5 = 18 bytes
  // and 3 lines.
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("NOP. NOP; END.\r\nNOP;\r\n  END\r\n  .\r\n"), 0) << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  EXPECT_EQ(t.version, 333u);
  EXPECT_EQ(t.title, TITLE);
  const std::vector<Statement> want = {
      {0, 0xFFFFFFFF, 1, 0, 16, 1},
      {1, 0xFFFFFFFE, 1, 0, 16, 1},
      {2, 0xFFFFFFFE, 1, 16, 18, 3},
  };
  EXPECT_EQ(t.statements, want);
}

TEST(InterfaceTable, SpansTooWideForTheirFieldsStopAtTheFieldMaximum) {
  // "NOP" (3 + 2), 700 lines of 100 blanks (102 each), "." (1 + 2):
  // 5 + 71400 + 3 = 71408 bytes and 702 lines, beyond 65535 and 255.
  test::TestRun run;
  std::string source = "NOP\r\n";
  for (int i = 0; i < 700; ++i) source += std::string(100, ' ') + "\r\n";
  source += ".\r\nNOP.\r\n";
  ASSERT_EQ(run.assembleSource(source), 0) << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  const std::vector<Statement> want = {
      {0, 0xFFFFFFFF, 1, 0, 65535, 255},
      {1, 0xFFFFFFFF, 1, 71408, 6, 1}, // the next statement's offset is exact
  };
  EXPECT_EQ(t.statements, want);
}

// --- Source files --------------------------------------------------------

TEST(InterfaceTable, IncludeFilesAreListedOnceInOrderOfFirstStatement) {
  // PROG.ASC:
  //   "%INCLUDE 'EMPTY.INC'."        21 + 2 at 0   (EMPTY.INC holds no statement)
  //   "%INCLUDE 'LIB/SUB.INC'."      23 + 2 at 23
  //   "NOP."                          4 + 2 at 48
  //   "%INCLUDE './LIB/../LIB/SUB.INC'." 32 + 2 at 54 (the same file, spelt otherwise)
  //   "NOP; END."                     9 + 2 at 88
  // LIB/SUB.INC: "(* sub *)" 9 + 2 at 0, then "NOP; END." 9 + 2 at 11.
  // SUB.INC is used first, so it is file 1 and PROG.ASC file 2.
  test::TestRun run;
  run.write("EMPTY.INC", "(* nothing here *)\r\n");
  run.write("LIB/SUB.INC", "(* sub *)\r\nNOP; END.\r\n");
  ASSERT_EQ(run.assembleSource("%INCLUDE 'EMPTY.INC'.\r\n"
                               "%INCLUDE 'LIB/SUB.INC'.\r\n"
                               "NOP.\r\n"
                               "%INCLUDE './LIB/../LIB/SUB.INC'.\r\n"
                               "NOP; END.\r\n"),
            0)
      << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  const std::vector<Statement> want = {
      {0, 0xFFFFFFFE, 1, 11, 11, 1},
      {1, 0xFFFFFFFF, 2, 48, 6, 1},
      {2, 0xFFFFFFFE, 1, 11, 11, 1},
      {3, 0xFFFFFFFE, 2, 88, 11, 1},
  };
  EXPECT_EQ(t.statements, want);
  const std::vector<SourceFile> files = {
      {"SUB.INC     ", blankExtended(run.directory + "/LIB/", 80)},
      {"PROG.ASC    ", blankExtended(run.directory + "/", 80)},
  };
  EXPECT_EQ(t.files, files);
}

TEST(InterfaceTable, LongDirectoryIsCutButStillOneFile) {
  // The include's directory is the temporary directory, a separator and six
  // components of 10 characters: over 80, so the field holds its first 80
  // characters. Both statements still name the one file record. (The name in
  // the directive, 6 * 10 + 7 = 67 characters, fits a string literal.)
  test::TestRun run;
  std::string relative;
  for (int i = 0; i < 6; ++i) relative += "D12345678/";
  run.write(relative + "SUB.INC", "NOP.\r\nNOP.\r\n");
  ASSERT_EQ(run.assembleSource("%INCLUDE '" + relative + "SUB.INC'.\r\n"), 0) << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  ASSERT_EQ(t.statements.size(), 2u);
  EXPECT_EQ(t.statements[0].fileIndex, 1u);
  EXPECT_EQ(t.statements[1].fileIndex, 1u);
  const std::string directory = run.directory + "/" + relative;
  ASSERT_GT(directory.size(), 80u);
  const std::vector<SourceFile> files = {{"SUB.INC     ", directory.substr(0, 80)}};
  EXPECT_EQ(t.files, files);
}

TEST(InterfaceTable, StatementCarriedAcrossFilesKeepsToItsOwnFile) {
  // PROG.ASC: "NOP;" 4 + 2 at 0, "%INCLUDE 'SUB.INC'." 19 + 2 at 6, "NOP." at 27,
  // "END." at 33. SUB.INC: "NOP; END." 9 + 2 at 0, "NOP;" 4 + 2 at 11.
  // - The first statement ends on the directive's full stop, on the %INCLUDE
  //   line of its own file: 6 + 21 = 27 bytes, 2 lines, although the reader
  //   is in SUB.INC by then.
  // - The last statement of SUB.INC ends in PROG.ASC after SUB.INC was
  //   closed; of its own file only its first line is known: 6 bytes, 1 line.
  test::TestRun run;
  run.write("SUB.INC", "NOP; END.\r\nNOP;\r\n");
  ASSERT_EQ(run.assembleSource("NOP;\r\n%INCLUDE 'SUB.INC'.\r\nNOP.\r\nEND.\r\n"), 0)
      << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  const std::vector<Statement> want = {
      {0, 0xFFFFFFFF, 1, 0, 27, 2},
      {1, 0xFFFFFFFE, 2, 0, 11, 1},
      {2, 0xFFFFFFFF, 2, 11, 6, 1},
      {3, 0x3FFFFFFE, 1, 33, 6, 1}, // END alone is a format-1 word
  };
  EXPECT_EQ(t.statements, want);
}

TEST(InterfaceTable, TableLargerThanAnOutputChunkIsWrittenWhole) {
  // 800 include files of one "NOP." each, 400 in bank 0 and 400 in bank 1:
  // 41 + 800 * 14 + 800 * 92 + 128 = 84969 bytes, more than the room first
  // made for the records and their files and more than a chunk of output.
  test::TestRun run;
  std::string source = "%TYPE XRQ2, 1024.\r\n";
  std::vector<Statement> want;
  std::vector<SourceFile> files;
  for (unsigned i = 0; i < 800; ++i) {
    if (i == 400) source += "%ORG 1, 0.\r\n";
    const std::string digits = std::to_string(1000 + i).substr(1);
    const std::string name = "F" + digits + ".INC";
    run.write(name, "NOP.\r\n");
    source += "%INCLUDE '" + name + "'.\r\n";
    want.push_back({i < 400 ? i : 512 + i - 400, 0xFFFFFFFF, std::min(i + 1, 255u), 0, 6, 1});
    files.push_back({blankExtended(name, 12), blankExtended(run.directory + "/", 80)});
  }
  ASSERT_EQ(run.assembleSource(source), 0) << run.console;
  const std::string data = run.read("PROG.TAB");
  ASSERT_EQ(data.size(), 84969u);
  const Table t = decode(data);
  EXPECT_EQ(t.statements, want);
  EXPECT_EQ(t.files, files);
}

// --- Locations and the entry bitmap -----------------------------------------

TEST(InterfaceTable, StatementInAllBanksIsOneRecordAtBankSeven) {
  // "%TYPE XRQ2, 1024." 17 + 2 at 0, "%ORG #, 16." 11 + 2 at 19, "NOP." at 32:
  // stored in banks 0 and 1, recorded once at 7 * 512 + 16 = 3600.
  test::TestRun run;
  ASSERT_EQ(run.assembleSource("%TYPE XRQ2, 1024.\r\n%ORG #, 16.\r\nNOP.\r\n"), 0) << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  const std::vector<Statement> want = {{3600, 0xFFFFFFFF, 1, 32, 6, 1}};
  EXPECT_EQ(t.statements, want);
}

TEST(InterfaceTable, EntryBitmapHasStateZeroInTheTopBit) {
  // Bank 0, function 5: HSR1 = 0, HSR0 = 1, PIN = 0 is state 0 (bit 15) and
  // HSR1 = 1 is states 2 and 3 (bits 13 and 12): 8000 + 2000 + 1000 = B000.
  // Function 1 in banks 0 and 2: HSR1 = 1, HSR0 = 0 is state 2: 2000.
  // Bank 1 and bank 3 have no entries: 16 zero words each.
  test::TestRun run;
  ASSERT_EQ(run.assembleSource(
                "%TYPE XRQ2, 2048.\n"
                "INIT: NOP.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 5; COND HSR1 = 0, HSR0 = 1, PIN = 0.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 5; COND HSR1 = 1.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 1; BANK = 0, 2; COND HSR1 = 1, HSR0 = 0.\n"),
            0)
      << run.console;
  const Table t = decode(run.read("PROG.TAB"));
  std::array<std::array<unsigned, 16>, 4> want{};
  want[0][5] = 0xB000;
  want[0][1] = 0x2000;
  want[2][1] = 0x2000;
  EXPECT_EQ(t.bitmap, want);
}

// --- When the file is written -----------------------------------------------

TEST(InterfaceTable, NoTableAfterAnErrorOrWithNotables) {
  struct Case {
    std::string source;
    std::vector<std::string> options;
    int exitCode;
  };
  const Case cases[] = {
      {"X NOP.\nNOP.\n", {}, 5},          // error 67 in both passes
      {"NOP.\nNOP.\n", {"/notables"}, 0}, // a clean run without tables
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    run.write("PROG.TAB", "stale");
    EXPECT_EQ(run.assembleSource(c.source, c.options), c.exitCode) << run.console;
    EXPECT_FALSE(run.exists("PROG.TAB"));
  }
}

TEST(InterfaceTable, TableThatCannotBeCreatedIsError211) {
  test::TestRun run;
  run.configure = [](Context &ctx) {
    const auto create = ctx.platform.files.create;
    ctx.platform.files.create = [create](const std::string &path) {
      return path.ends_with(".TAB") ? -1 : create(path);
    };
  };
  EXPECT_EQ(run.assembleSource("NOP.\n"), 5);
  EXPECT_NE(run.console.find("ERROR in PROG.TAB, Can't open debug table file\n"), std::string::npos)
      << run.console;
  EXPECT_EQ(run.console.find("NO ERRORS"), std::string::npos);
  EXPECT_FALSE(run.exists("PROG.TAB"));
  EXPECT_FALSE(run.exists("PROG.S19")); // no result survives a run with errors
  EXPECT_NE(run.read("PROG.LST").find("  ERRORS\r\n"), std::string::npos);
}

TEST(InterfaceTable, FailedWriteIsReportedAndLeavesNoTable) {
  test::TestRun run;
  int tableFd = -2;
  run.configure = [&tableFd](Context &ctx) {
    const auto create = ctx.platform.files.create;
    const auto write = ctx.platform.files.write;
    ctx.platform.files.create = [create, &tableFd](const std::string &path) {
      const int fd = create(path);
      if (path.ends_with(".TAB")) tableFd = fd;
      return fd;
    };
    ctx.platform.files.write = [write, &tableFd](int fd, const char *data, std::size_t size) {
      return fd != tableFd && write(fd, data, size);
    };
  };
  EXPECT_EQ(run.assembleSource("NOP.\n"), 5);
  EXPECT_NE(run.console.find("ERROR in PROG.TAB, Can't write file\n"), std::string::npos)
      << run.console;
  EXPECT_FALSE(run.exists("PROG.TAB"));
  EXPECT_FALSE(run.exists("PROG.S19"));
}

// --- Operations on their own -------------------------------------------------

// A pass-2 Context reading /src/PROG.ASC, with no real files behind it. It
// is made in place, as a Context is never copied or moved.
struct Pass2Context : Context {
  Pass2Context() {
    passNumber = 2;
    platform.files.workingDirectory = [] { return std::string("/work"); };
    names.sourcePath = "/src/PROG.ASC";
  }
};

TEST(InterfaceTable, SourceFileIndexComparesExpandedNames) {
  // Relative names are taken against the working directory /work.
  Pass2Context ctx;
  EXPECT_EQ(sourceFileIndex(ctx, "A.INC"), 1);
  EXPECT_EQ(sourceFileIndex(ctx, "/work/B.INC"), 2);
  EXPECT_EQ(sourceFileIndex(ctx, "./A.INC"), 1);
  EXPECT_EQ(sourceFileIndex(ctx, "sub/../B.INC"), 2);
  EXPECT_EQ(sourceFileIndex(ctx, "/work/a.inc"), 3); // letter case makes another file
  ASSERT_EQ(ctx.interfaceTable.files.size(), 3u);
  EXPECT_EQ(ctx.interfaceTable.files[0].name, "A.INC");
  EXPECT_EQ(ctx.interfaceTable.files[0].directory, "/work/");
}

TEST(InterfaceTable, RecordListStopsAtItsSixteenBitCountWithError210) {
  // N is a 16-bit field: record 65536 does not fit and counts as exhausted
  // table memory, so that no run can write a count that wrapped round.
  Pass2Context ctx;
  markStatementStart(ctx);
  for (int i = 0; i < 65535; ++i) addStatementRecord(ctx);
  EXPECT_FALSE(ctx.diagnostics.runErrors.test(210));
  addStatementRecord(ctx);
  EXPECT_EQ(ctx.interfaceTable.statementCount(), 65535u);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(210));
}

TEST(InterfaceTable, NothingIsKeptWhenTablesAreOff) {
  Pass2Context ctx;
  ctx.options.tablesEnabled = false;
  markStatementStart(ctx);
  addStatementRecord(ctx);
  EXPECT_EQ(ctx.interfaceTable.statementCount(), 0u);
  EXPECT_TRUE(ctx.interfaceTable.files.empty());
}

} // namespace
} // namespace zelkor
