#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace zelkor {
namespace {

namespace fs = std::filesystem;

struct Word {
  std::uint16_t location;
  std::uint32_t word;
};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string joinLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

// A Context with the real file system, a captured console and the object file
// PROG.S19 in a fresh temporary directory.
class SrecordWriter : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelkor-srec-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    path = directory + "/PROG.S19";
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.flushConsole = [] {};
    ctx.names.objectFileName = path;
    initObjectFile(ctx);
  }

  void TearDown() override {
    if (isOpen(ctx.srecord.file)) closeOutput(ctx.platform, ctx.srecord.file);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // Options as the command line sets them: width, type 1..3, base.
  void setOptions(int width, int type, std::uint32_t base) {
    ctx.options.srecRecordLimit = static_cast<std::uint8_t>(width - 2);
    ctx.options.srecMinType = static_cast<std::uint8_t>(type - 1);
    ctx.options.srecBase = base;
  }

  // Creates the file, emits the words, finishes it and returns its bytes.
  std::string write(const std::vector<Word> &words) {
    EXPECT_TRUE(openObjectFile(ctx));
    for (const Word &w : words) emitWord(ctx, w.location, w.word);
    finishObjectFile(ctx);
    return readFile(path);
  }

  static bool readersInstalled() {
    return fs::exists("/usr/bin/srec_info") && fs::exists("/usr/bin/srec_cat");
  }

  // An independent reader of the format accepts the file, and its binary
  // image, from the lowest address written, holds each word's bytes high
  // byte first at base + 4 * location, with zeros in the gaps.
  void expectReadBack(std::uint32_t base, const std::vector<Word> &words) {
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(std::system(("/usr/bin/srec_info '" + path + "'" + quiet).c_str()), 0);
    if (words.empty()) return;
    std::map<std::uint32_t, char> bytes;
    for (const Word &w : words)
      for (unsigned k = 0; k < 4; ++k)
        bytes[base + 4u * w.location + k] = static_cast<char>(w.word >> (24 - 8 * k));
    const std::uint32_t lowest = bytes.begin()->first;
    std::string want(bytes.rbegin()->first - lowest + 1, '\0');
    for (const auto &[address, byte] : bytes) want[address - lowest] = byte;
    const std::string binary = directory + "/OUT.bin";
    const std::string command = "/usr/bin/srec_cat '" + path + "' -offset -" +
                                std::to_string(lowest) + " -o '" + binary + "' -binary" + quiet;
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(binary), want);
  }

  Context ctx;
  std::string console;
  std::string directory;
  std::string path;
};

// Every checksum below is the ones' complement of the low byte of the sum of
// the count, address and data bytes.
TEST_F(SrecordWriter, RecordsByteExact) {
  struct Case {
    const char *name;
    int width;
    int type; // as /srectype
    std::uint32_t base;
    std::vector<Word> words;
    std::vector<std::string> lines;
  };
  const std::vector<Word> splitWords = {{0, 0x01010101}, {1, 0x02020202}, {2, 0x03030303},
                                        {3, 0x04040404}, {4, 0x05050505}, {5, 0x06060606},
                                        {6, 0xA1B2C3D4}};
  // Bytes of 01010101..06060606 add up to 4 * (1+2+3+4+5+6) = 0x54;
  // A1+B2 = 0x153, +C3 = 0x216, +D4 = 0x2EA.
  std::vector<Word> s1Words = splitWords;
  s1Words.push_back({7, 0xDEADBEEF});
  // The widest limit the options hold, 255: the record closes one byte past
  // it, at 256 characters, after 31 words (124 bytes).
  std::vector<Word> widestWords;
  std::string widestData;
  for (std::uint16_t location = 0; location < 32; ++location)
    widestWords.push_back({location, 0x01010101});
  for (int byte = 0; byte < 124; ++byte) widestData += "01";
  const Case cases[] = {
      // 0F+0+0 + 12+34+56+78 (0x114) + 0 + FF*4 (0x3FC) = 0x51F -> E0.
      // Termination: 03+00+00 = 03 -> FC.
      {"three words",
       66,
       1,
       0,
       {{0, 0x12345678}, {1, 0x00000000}, {2, 0xFFFFFFFF}},
       {"S10F00001234567800000000FFFFFFFFE0", "S9030000FC"}},
      {"no words", 66, 1, 0, {}, {"S9030000FC"}},
      // Limit 64 - header 8 = 56 digits: 28 bytes, 7 words.
      // 1F + 54 + 2EA = 0x35D -> A2.
      // 07 + 00+1C + DE+AD+BE+EF (0x338) = 0x35B -> A4.
      {"S1 split at 28 bytes",
       66,
       1,
       0,
       s1Words,
       {"S11F0000010101010202020203030303040404040505050506060606A1B2C3D4A2", "S107001CDEADBEEFA4",
        "S9030000FC"}},
      // Limit 64 - header 10 = 54 digits: 27 bytes, the last word split 3 + 1.
      // 1F + 54 + A1+B2+C3 (0x216) = 0x289 -> 76.
      // 05 + 00+00+1B + D4 = 0xF4 -> 0B.
      // Termination S8 at the first record's 000000: 04 -> FB.
      {"S2 split at 27 bytes",
       66,
       2,
       0,
       splitWords,
       {"S21F000000010101010202020203030303040404040505050506060606A1B2C376", "S20500001BD40B",
        "S804000000FB"}},
      // Limit 64 - header 12 = 52 digits: 26 bytes, the last word split 2 + 2.
      // 1F + 54 + A1+B2 (0x153) = 0x1C6 -> 39.
      // 07 + 00+00+00+1A + C3+D4 (0x197) = 0x1B8 -> 47.
      // Termination S7: 05 -> FA.
      {"S3 split at 26 bytes",
       66,
       3,
       0,
       splitWords,
       {"S31F00000000010101010202020203030303040404040505050506060606A1B239", "S3070000001AC3D447",
        "S70500000000FA"}},
      // 07 + 00+00 + 0x114 = 0x11B -> E4.
      // 07 + 00+10 + CA+FE+BA+BE (0x340) = 0x357 -> A8.
      {"gap starts a new record",
       66,
       1,
       0,
       {{0, 0x12345678}, {4, 0xCAFEBABE}},
       {"S107000012345678E4", "S1070010CAFEBABEA8", "S9030000FC"}},
      // 08 + 00+00+40 + 0x114 = 0x15C -> A3.
      // 08 + 00+00+00 + 00+00+00+01 = 09 -> F6.
      // Termination carries the first record's address, not the lowest:
      // 04 + 00+00+40 = 0x44 -> BB.
      {"srectype 2",
       66,
       2,
       0,
       {{0x10, 0x12345678}, {0, 0x00000001}},
       {"S20800004012345678A3", "S20800000000000001F6", "S804000040BB"}},
      // 07 + 10+00 + 0x114 = 0x12B -> D4. Termination: 03 + 10+00 = 0x13 -> EC.
      {"base 1000", 66, 1, 0x1000, {{0, 0x12345678}}, {"S107100012345678D4", "S9031000EC"}},
      // Byte addresses FFFC and 10000.
      // 07 + FF+FC + 11*4 (0x44) = 0x246 -> B9.
      // 08 + 01+00+00 + 22*4 (0x88) = 0x91 -> 6E.
      // Termination S9 at FFFC: 03 + FF+FC = 0x1FE -> 01.
      {"S1 to S2 at 10000",
       66,
       1,
       0,
       {{0x3FFF, 0x11111111}, {0x4000, 0x22222222}},
       {"S107FFFC11111111B9", "S208010000222222226E", "S903FFFC01"}},
      // Byte addresses FFFFFC and 1000000.
      // 08 + FF+FF+FC (0x2FA) + 01+02+03+04 = 0x30C -> F3.
      // 09 + 01+00+00+00 + 05+06+07+08 (0x1A) = 0x24 -> DB.
      // Termination S8 at FFFFFC: 04 + 0x2FA = 0x2FE -> 01.
      {"S2 to S3 at 1000000",
       66,
       1,
       0xFFFFFC,
       {{0, 0x01020304}, {1, 0x05060708}},
       {"S208FFFFFC01020304F3", "S3090100000005060708DB", "S804FFFFFC01"}},
      // Limit 12 - header 8: 2 bytes per record; the second word continues the
      // record begun at 0004 after the first word filled its last record.
      // 05 + 00+00 + 12+34 = 0x4B -> B4.      05 + 00+02 + 56+78 = 0xD5 -> 2A.
      // 05 + 00+04 + 9A+BC = 0x15F -> A0.     05 + 00+06 + DE+F0 = 0x1D9 -> 26.
      {"width 14",
       14,
       1,
       0,
       {{0, 0x12345678}, {1, 0x9ABCDEF0}},
       {"S10500001234B4", "S105000256782A", "S10500049ABCA0", "S1050006DEF026", "S9030000FC"}},
      // Limit 78 - header 8 = 70 digits: 35 bytes; the ninth word splits 3 + 1.
      // 01010101..08080808 add up to 4 * 36 = 0x90.
      // 26 + 90 + A1+B2+C3 (0x216) = 0x2CC -> 33.   04 + 00+23 + D4 = 0xFB -> 04.
      {"width 80",
       80,
       1,
       0,
       {{0, 0x01010101},
        {1, 0x02020202},
        {2, 0x03030303},
        {3, 0x04040404},
        {4, 0x05050505},
        {5, 0x06060606},
        {6, 0x07070707},
        {7, 0x08080808},
        {8, 0xA1B2C3D4}},
       {"S1260000010101010202020203030303040404040505050506060606070707070808080"
        "8A1B2C333",
        "S1040023D404", "S9030000FC"}},
      // 7F + 00+00 + 124 * 01 (0x7C) = 0xFB -> 04.   07 + 00+7C + 04 = 0x87 -> 78.
      {"widest limit",
       257,
       1,
       0,
       widestWords,
       {"S17F0000" + widestData + "04", "S107007C0101010178", "S9030000FC"}},
      // The S3 header alone fills width 14: one data byte per record.
      // 06 + 12 = 0x18 -> E7.   06 + 01 + 34 = 0x3B -> C4.
      // 06 + 02 + 56 = 0x5E -> A1.   06 + 03 + 78 = 0x81 -> 7E.   Termination: 05 -> FA.
      {"S3 at width 14",
       14,
       3,
       0,
       {{0, 0x12345678}},
       {"S3060000000012E7", "S3060000000134C4", "S3060000000256A1", "S30600000003787E",
        "S70500000000FA"}},
      // An S2 record at width 14 has room for exactly one byte.
      // 05 + 00+00+00 + 12 = 0x17 -> E8.   05 + 01 + 34 = 0x3A -> C5.
      // 05 + 02 + 56 = 0x5D -> A2.   05 + 03 + 78 = 0x80 -> 7F.   Termination: 04 -> FB.
      {"S2 at width 14",
       14,
       2,
       0,
       {{0, 0x12345678}},
       {"S20500000012E8", "S20500000134C5", "S20500000256A2", "S205000003787F", "S804000000FB"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    console.clear();
    initObjectFile(ctx);
    setOptions(c.width, c.type, c.base);
    EXPECT_EQ(write(c.words), joinLines(c.lines));
    EXPECT_EQ(console, "");
    if (readersInstalled()) expectReadBack(c.base, c.words);
  }
}

// A word that runs over the top of an address field is split there, so that
// no record claims bytes its address field cannot name.
TEST_F(SrecordWriter, WordAcrossAnAddressLimitIsSplit) {
  struct Case {
    const char *name;
    int type;
    std::uint32_t base;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Bytes at FFFE, FFFF | 10000, 10001.
      // 05 + FF+FE + 11+22 = 0x235 -> CA.   06 + 01+00+00 + 33+44 = 0x7E -> 81.
      // Termination S9 at FFFE: 03 + FF+FE = 0x200 -> FF.
      {"S1 into S2", 1, 0xFFFE, {"S105FFFE1122CA", "S206010000334481", "S903FFFEFF"}},
      // Bytes at FFFFFFFE, FFFFFFFF | 00000000, 00000001.
      // 07 + FF+FF+FF+FE (0x3FB) + 11+22 = 0x435 -> CA.   07 + 33+44 = 0x7E -> 81.
      // Termination S7 at FFFFFFFE: 05 + 0x3FB = 0x400 -> FF.
      {"S3 past the 32-bit top",
       3,
       0xFFFFFFFE,
       {"S307FFFFFFFE1122CA", "S30700000000334481", "S705FFFFFFFEFF"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    initObjectFile(ctx);
    setOptions(66, c.type, c.base);
    EXPECT_EQ(write({{0, 0x11223344}}), joinLines(c.lines));
  }
}

// A record that ends at the top of the 32-bit range is not continued by the
// next word, whose address wraps to 0: that word starts a record of its own.
// 09 + FF+FF+FF+FC (0x3F9) + 11+22+33+44 (0xAA) = 0x4AC -> 53.
// 09 + 55+66+77+88 (0x1BA) = 0x1C3 -> 3C.   Termination: 05 + 0x3F9 = 0x3FE -> 01.
TEST_F(SrecordWriter, WordAfterTheTopOfTheRangeStartsARecord) {
  setOptions(66, 3, 0xFFFFFFFC);
  EXPECT_EQ(write({{0, 0x11223344}, {1, 0x55667788}}),
            joinLines({"S309FFFFFFFC1122334453", "S30900000000556677883C", "S705FFFFFFFC01"}));
}

TEST_F(SrecordWriter, DisabledWriterWritesNothing) {
  ctx.options.srecEnabled = false;
  EXPECT_EQ(write({{0, 0x12345678}}), "");
  EXPECT_EQ(console, "");
}

// The first failed write is reported once with the file name, and nothing is
// written after it: no further data and no termination record.
TEST_F(SrecordWriter, FailedWriteIsReportedOnceAndStopsTheFile) {
  const FileHooks real = systemFileHooks();
  int writes = 0;
  ctx.platform.files.write = [&](int fd, const char *data, std::size_t size) {
    ++writes;
    return writes == 1 && real.write(fd, data, size);
  };
  std::vector<Word> words;
  // 20000 words give well over 100000 bytes of records, several buffer loads.
  for (std::uint16_t location = 0; location < 20000; ++location)
    words.push_back({location, 0x12345678});
  const std::string file = write(words);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(file.find("S9"), std::string::npos);
  EXPECT_EQ(file.rfind("S1", 0), 0u);
  const std::string report =
      "ERROR in " + path + ", " + printedMessage(WRITE_FAILED_ERROR, DiagnosticKind::ERROR, 3);
  EXPECT_EQ(test::linesOf(console), std::vector<std::string>{report});
  EXPECT_TRUE(ctx.writeFailed);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(WRITE_FAILED_ERROR));
  EXPECT_FALSE(isOpen(ctx.srecord.file));
  // Later calls stay silent.
  emitWord(ctx, 0, 0);
  finishObjectFile(ctx);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(test::linesOf(console).size(), 1u);
}

TEST_F(SrecordWriter, FailedCloseIsReportedOnce) {
  const FileHooks real = systemFileHooks();
  ctx.platform.files.close = [real](int fd) {
    real.close(fd);
    return false;
  };
  EXPECT_EQ(write({{0, 0x12345678}}), joinLines({"S107000012345678E4", "S9030000FC"}));
  EXPECT_EQ(test::linesOf(console).size(), 1u);
  EXPECT_NE(console.find("ERROR in " + path + ", "), std::string::npos);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(WRITE_FAILED_ERROR));
  finishObjectFile(ctx);
  EXPECT_EQ(test::linesOf(console).size(), 1u);
}

TEST_F(SrecordWriter, DeleteClosesAndRemovesTheFile) {
  ASSERT_TRUE(openObjectFile(ctx));
  emitWord(ctx, 0, 0x12345678);
  deleteObjectFile(ctx);
  EXPECT_FALSE(isOpen(ctx.srecord.file));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(console, "");
  // A file that is already gone is no failure.
  deleteObjectFile(ctx);
  EXPECT_EQ(console, "");
}

TEST_F(SrecordWriter, FileThatCannotBeRemovedIsReported) {
  ASSERT_TRUE(openObjectFile(ctx));
  ctx.platform.files.remove = [](const std::string &) { return false; };
  deleteObjectFile(ctx);
  EXPECT_FALSE(isOpen(ctx.srecord.file));
  EXPECT_NE(console.find("ERROR in " + path + ", "), std::string::npos);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(WRITE_FAILED_ERROR));
}

// An independent reader of the format accepts the file and loads every byte
// where it belongs (the byte-exact cases above are read back the same way).
TEST_F(SrecordWriter, AcceptedByAnIndependentReader) {
  if (!readersInstalled()) GTEST_SKIP() << "srec_info and srec_cat are not installed";
  // A split S1 record (7 + 1 words from 0) and, after a gap, one word at 0x40.
  std::vector<Word> words;
  for (std::uint16_t location = 0; location < 8; ++location)
    words.push_back({location, 0x10203040u + location});
  words.push_back({0x10, 0xA1B2C3D4});
  write(words);
  const std::string quiet = " >/dev/null 2>&1";
  EXPECT_EQ(std::system(("/usr/bin/srec_info '" + path + "'" + quiet).c_str()), 0);
  const std::string binary = directory + "/OUT.bin";
  EXPECT_EQ(
      std::system(("/usr/bin/srec_cat '" + path + "' -o '" + binary + "' -binary" + quiet).c_str()),
      0);
  // Bytes 0..1F hold the eight words, 20..3F the gap, 40..43 the last word.
  std::string want;
  for (int location = 0; location < 8; ++location)
    want += std::string{'\x10', '\x20', '\x30', static_cast<char>(0x40 + location)};
  want += std::string(0x20, '\0');
  want += "\xA1\xB2\xC3\xD4";
  EXPECT_EQ(readFile(binary), want);
}

} // namespace
} // namespace zelkor
