// The lists of labels and macros at the end of the listing. Both follow the
// slots of the symbol table, the order a lookup finds them in, not the
// alphabet; address variables are not listed.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace zelkor {

namespace {

// The heading lines of the two lists, as constants (the columns' names each
// blank-extended to the width of their column).
constexpr std::string_view LABELS_TITLE = "$ LABELS:";
constexpr std::string_view LABELS_COLUMNS = "$ Label                    Hex   dec";
constexpr std::string_view LABELS_UNDERLINE = "$ =====                    ===  =====";
constexpr std::string_view MACROS_TITLE = "$ MACROS:";
constexpr std::string_view MACROS_COLUMNS = "$ macro              body    ";
constexpr std::string_view MACROS_UNDERLINE = "$ =====              ======= ";

// The five heading lines stay together on one page.
void writeHeading(Context &ctx, std::string_view title, std::string_view columns,
                  std::string_view underline) {
  countListingLines(ctx, -5);
  listingLine(ctx, "$        ");
  listingLine(ctx, title);
  listingLine(ctx, "$ =======");
  listingLine(ctx, columns);
  listingLine(ctx, underline);
}

void writeEntry(Context &ctx, std::string_view line) {
  listingLine(ctx, line);
  countListingLines(ctx, 1);
}

// "$ " and the name, in a field of `width` columns.
void startLine(std::string &line, std::string_view name, int width) {
  line.assign("$ ");
  appendPaddedRight(line, name, width - 2);
}

// Room for a label line: "$ ", the name in 24 columns, " ", three hex
// digits, two blanks, and "bank/address" (at most 14 characters).
constexpr std::size_t LABEL_LINE_ROOM = 2 + 24 + 1 + 3 + 2 + 14;
using LabelLine = std::array<char, LABEL_LINE_ROOM>;

//   $ LOOP                     010  0/ 16
// Written at `out`, which has room for LABEL_LINE_ROOM characters; returns
// its end.
char *putLabelLine(char *out, const SymbolRecord &record) {
  const std::string_view key = record.key;
  const unsigned bank = record.value / BANK_SIZE;
  const unsigned address = record.value % BANK_SIZE;
  char *at = out;
  *at++ = '$';
  *at++ = ' ';
  at = putPaddedRight(at, key.empty() ? key : key.substr(1), 24);
  *at++ = ' ';
  at = putHex(at, record.value, 3);
  *at++ = ' ';
  *at++ = ' ';
  // The bank in as many digits as it has (at most three, as the value has 16
  // bits), then the address in three columns, a leading zero as a blank.
  static_assert(std::numeric_limits<decltype(record.value)>::max() / BANK_SIZE < 1000);
  static_assert(BANK_SIZE <= 1000);
  if (bank >= 100) *at++ = static_cast<char>('0' + bank / 100);
  if (bank >= 10) *at++ = static_cast<char>('0' + bank / 10 % 10);
  *at++ = static_cast<char>('0' + bank % 10);
  *at++ = '/';
  *at++ = address >= 100 ? static_cast<char>('0' + address / 100) : ' ';
  *at++ = address >= 10 ? static_cast<char>('0' + address / 10 % 10) : ' ';
  *at++ = static_cast<char>('0' + address % 10);
  return at;
}

// The line and its line end go straight into the listing's buffer when the
// longest would fit there before the next chunk, else through listingLine.
void writeLabelEntry(Context &ctx, const SymbolRecord &record) {
  OutputFile &file = ctx.listing.file;
  if (ctx.options.listingEnabled && outputHasRoom(file, LABEL_LINE_ROOM + 2)) {
    char *const out = outputPlace(file);
    char *const end = putLabelLine(out, record);
    std::memcpy(end, "\r\n", 2);
    file.buffer.size += static_cast<std::size_t>(end + 2 - out);
    countListingLines(ctx, 1);
  } else {
    LabelLine line;
    const char *const end = putLabelLine(line.data(), record);
    writeEntry(ctx, std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
  }
}

//   $ NAME               body text
const std::string &macroLine(Context &ctx, const SymbolRecord &record) {
  std::string &line = ctx.listing.lineText;
  startLine(line, record.key, 20);
  line += ' ';
  line += record.body();
  return line;
}

} // namespace

void listLabels(Context &ctx) {
  writeHeading(ctx, LABELS_TITLE, LABELS_COLUMNS, LABELS_UNDERLINE);
  ctx.symbols.forEachRecord([&ctx](int, const SymbolRecord *record) {
    if (record->kind == SymbolKind::LABEL) writeLabelEntry(ctx, *record);
  });
}

void listMacros(Context &ctx) {
  writeHeading(ctx, MACROS_TITLE, MACROS_COLUMNS, MACROS_UNDERLINE);
  ctx.symbols.forEachRecord([&ctx](int, const SymbolRecord *record) {
    if (record->kind == SymbolKind::MACRO) writeEntry(ctx, macroLine(ctx, *record));
  });
}

} // namespace zelkor
