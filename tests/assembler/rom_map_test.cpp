#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace zelkor {

namespace {

class RomMap : public ::testing::Test {
protected:
  Context ctx;
  std::string console;
  std::string listing;

  void SetUp() override {
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.now = test::fixedTime;
    ctx.platform.files.write = [this](int, const char *data, std::size_t size) {
      listing.append(data, size);
      return true;
    };
    ctx.listing.file.fd = 7;      // a listing that is open
    ctx.options.pageLength = 255; // no page break inside the largest map
  }

  void romOf(int words) {
    ctx.store.geometry.lastBank = static_cast<std::uint8_t>((words - 1) / 512);
    ctx.store.geometry.lastAddress = static_cast<std::int16_t>((words - 1) % 512);
  }

  void code(unsigned address, unsigned bank) { ctx.store.occupancy.codeUsed[address][bank] = 1; }
  void entry(unsigned address, unsigned bank) { ctx.store.occupancy.entryUsed[address][bank] = 1; }

  std::string written() {
    flushOutput(ctx.platform, ctx.listing.file);
    return listing;
  }
};

// The map as the listing must show it: `rows` rows labelled 00 upwards, every
// word "." except the rows given, then the totals.
std::string expectedMap(int rows, const std::map<int, std::string> &marked, int statements,
                        int entries) {
  std::string text = "$\r\n"
                     "$ ROM MAP\r\n"
                     "$ =======\r\n"
                     "$    0123456789ABCDEF\r\n"
                     "$    ----------------\r\n";
  for (int row = 0; row < rows; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%02X", row);
    const auto it = marked.find(row);
    text += "$ " + std::string(label) + " " +
            (it == marked.end() ? std::string(16, '.') : it->second) + "\r\n";
  }
  text += "$\r\n";
  text += "$ ====> " + std::to_string(statements) + "  U_instructions generated\r\n";
  text += "$ ====> " + std::to_string(entries) + "  Entry lines generated\r\n";
  text += "$ ====> " + std::to_string(statements + entries) + "  Total\r\n";
  return text;
}

TEST_F(RomMap, EmptyDefaultRomShowsThirtyTwoFreeRows) {
  writeRomMap(ctx);
  EXPECT_EQ(written(), expectedMap(32, {}, 0, 0));
  EXPECT_EQ(console, "");
}

TEST_F(RomMap, QuarterBankRomHidesTheWordsItLacks) {
  romOf(256);
  code(0, 0);
  code(1, 0);
  entry(1, 0); // under a statement: shown and counted as the statement
  entry(2, 0);
  code(300, 0); // placed beyond the ROM, not shown
  entry(256, 0);
  writeRomMap(ctx);
  // 16 rows 00..0F; X = 2, E = 1.
  EXPECT_EQ(written(), expectedMap(16, {{0, "XXE............."}}, 2, 1));
}

TEST_F(RomMap, OneBankRom) {
  romOf(512);
  code(511, 0);                                     // row 1F, column F
  for (unsigned a = 384; a < 388; ++a) entry(a, 0); // 384 = $180: row 18
  writeRomMap(ctx);
  EXPECT_EQ(written(),
            expectedMap(32, {{0x18, "EEEE............"}, {0x1F, "...............X"}}, 1, 4));
}

TEST_F(RomMap, TwoBankRomLabelsBankOneFrom20) {
  romOf(1024);
  code(17, 0);   // global $011: row 01, column 1
  code(0, 1);    // global $200: row 20
  entry(511, 1); // global $3FF: row 3F, column F
  code(5, 2);    // bank 2 is not in the ROM
  writeRomMap(ctx);
  EXPECT_EQ(
      written(),
      expectedMap(
          64, {{0x01, ".X.............."}, {0x20, "X..............."}, {0x3F, "...............E"}},
          2, 1));
}

TEST_F(RomMap, FourBankRom) {
  romOf(2048);
  code(32, 2);  // global 1024 + 32 = $420: row 42
  code(511, 3); // global $7FF: row 7F, column F
  writeRomMap(ctx);
  EXPECT_EQ(written(),
            expectedMap(128, {{0x42, "X..............."}, {0x7F, "...............X"}}, 2, 0));
}

TEST_F(RomMap, DebugCopiesTheTotalsToTheConsole) {
  romOf(256);
  code(0, 0);
  code(1, 0);
  entry(2, 0);
  ctx.options.consoleDiagnostics = true;
  writeRomMap(ctx);
  EXPECT_EQ(console, "$ ====> 2  U_instructions generated\n"
                     "$ ====> 1  Entry lines generated\n"
                     "$ ====> 3  Total\n");
}

TEST_F(RomMap, HeaderStartsANewPageRatherThanSplit) {
  ctx.options.pageLength = 58;
  ctx.listing.linesOnPage = 55; // five more lines do not fit
  writeRomMap(ctx);
  const std::string text = written();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], '\f');
  // The page header's three lines, then the map's own header.
  std::size_t at = 1;
  for (int line = 0; line < 3; ++line) at = text.find("\r\n", at) + 2;
  EXPECT_EQ(text.substr(at, 14), "$\r\n$ ROM MAP\r\n");
}

} // namespace

} // namespace zelkor
