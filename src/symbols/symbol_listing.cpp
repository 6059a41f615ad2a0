// The lists of labels and macros at the end of the listing. Both follow the
// slots of the symbol table, the order a lookup finds them in, not the
// alphabet; address variables are not listed.
#include "driver/context.h"

#include <string>

namespace zelkor {

namespace {

// The five heading lines stay together on one page.
void writeHeading(Context &ctx, std::string_view title, std::string_view columns,
                  std::string_view underline) {
  countListingLines(ctx, -5);
  listingLine(ctx, "$        ");
  listingLine(ctx, "$" + std::string(title));
  listingLine(ctx, "$ =======");
  listingLine(ctx, columns);
  listingLine(ctx, underline);
}

void writeEntry(Context &ctx, const std::string &line) {
  listingLine(ctx, line);
  countListingLines(ctx, 1);
}

// "$ " and the name, in a field of `width` columns.
void startLine(std::string &line, std::string_view name, int width) {
  line.assign("$ ");
  appendPaddedRight(line, name, width - 2);
}

//   $ LOOP                     010  0/ 16
const std::string &labelLine(Context &ctx, const SymbolRecord &record) {
  const std::string_view key = record.key;
  const unsigned bank = record.value / BANK_SIZE;
  const unsigned address = record.value % BANK_SIZE;
  std::string &line = ctx.listing.lineText;
  startLine(line, key.empty() ? key : key.substr(1), 26);
  line += ' ';
  appendHex(line, record.value, 3);
  line += "  ";
  appendRightAligned(line, bank, 0);
  line += '/';
  appendRightAligned(line, static_cast<long>(address), 3);
  return line;
}

//   $ NAME               body text
const std::string &macroLine(Context &ctx, const SymbolRecord &record) {
  std::string &line = ctx.listing.lineText;
  startLine(line, record.key, 20);
  line += ' ';
  line += record.body;
  return line;
}

} // namespace

void listLabels(Context &ctx) {
  writeHeading(ctx, " LABELS:", padRight("$ Label", 26) + " Hex   dec",
               padRight("$ =====", 26) + " ===  =====");
  for (const auto &slot : ctx.symbols.slots)
    if (slot && slot->kind == SymbolKind::LABEL) writeEntry(ctx, labelLine(ctx, *slot));
}

void listMacros(Context &ctx) {
  writeHeading(ctx, " MACROS:", padRight("$ macro", 21) + padRight("body", 8),
               padRight("$ =====", 21) + padRight("=======", 8));
  for (const auto &slot : ctx.symbols.slots)
    if (slot && slot->kind == SymbolKind::MACRO) writeEntry(ctx, macroLine(ctx, *slot));
}

} // namespace zelkor
