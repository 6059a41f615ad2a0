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

//   $ LOOP                     010  0/ 16
std::string labelLine(const SymbolRecord &record) {
  const std::string name = record.key.empty() ? std::string() : record.key.substr(1);
  const unsigned bank = record.value / BANK_SIZE;
  const unsigned address = record.value % BANK_SIZE;
  return padRight("$ " + name, 26) + " " + hexText(record.value, 3) + "  " + std::to_string(bank) +
         "/" + rightAligned(static_cast<long>(address), 3);
}

//   $ NAME               body text
std::string macroLine(const SymbolRecord &record) {
  return padRight("$ " + record.key, 20) + " " + record.body;
}

} // namespace

void listLabels(Context &ctx) {
  writeHeading(ctx, " LABELS:", padRight("$ Label", 26) + " Hex   dec",
               padRight("$ =====", 26) + " ===  =====");
  for (const auto &slot : ctx.symbols.slots)
    if (slot && slot->kind == SymbolKind::LABEL) writeEntry(ctx, labelLine(*slot));
}

void listMacros(Context &ctx) {
  writeHeading(ctx, " MACROS:", padRight("$ macro", 21) + padRight("body", 8),
               padRight("$ =====", 21) + padRight("=======", 8));
  for (const auto &slot : ctx.symbols.slots)
    if (slot && slot->kind == SymbolKind::MACRO) writeEntry(ctx, macroLine(*slot));
}

} // namespace zelkor
