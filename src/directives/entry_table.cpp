// The entry table: emptied at the start of each pass, turned into words of
// the microcode image after pass 2, and pictured in the entry table map.
//
// Each bank holds 128 words from entryTableBase: function f owns the eight
// words from entryTableBase + 8 * f, and word k of a function carries entry
// point 2k in its high half and entry point 2k + 1 in its low half.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace zelkor {

namespace {

constexpr std::size_t ENTRY_LINE_LIMIT = 80;
constexpr std::size_t ENTRY_NAME_WIDTH = 20;
// The location, the word and the even name always fit; the odd name is cut.
static_assert(ENTRY_LINE_LIMIT >= 3 + 1 + 8 + 1 + ENTRY_NAME_WIDTH);

// A word beyond the bank (only possible with an entry table base that does
// not fit the ROM) holds no code.
bool codeAt(const Context &ctx, unsigned address, unsigned bank) {
  return address < BANK_SIZE && bank < MAX_BANKS &&
         ctx.store.occupancy.codeUsed[address][bank] != 0;
}

bool entryAt(const Context &ctx, unsigned address, unsigned bank) {
  return address < BANK_SIZE && bank < MAX_BANKS &&
         ctx.store.occupancy.entryUsed[address][bank] != 0;
}

bool outsideRom(const Context &ctx, unsigned bank, unsigned address) {
  const StoreGeometry &g = ctx.store.geometry;
  const auto lastAddress = static_cast<unsigned>(g.lastAddress < 0 ? 0 : g.lastAddress);
  return (bank < g.lastBank && address >= BANK_SIZE) ||
         (bank == g.lastBank && address > lastAddress) || bank > g.lastBank;
}

void listEntryHeading(Context &ctx) {
  if (!ctx.options.listingEnabled) return;
  countListingLines(ctx, -2);
  listingLine(ctx, "$ ENTRY TABLE");
  listingLine(ctx, "$ ===========");
}

constexpr std::string_view UNDEFINED_NAME = "UNDEFINED";

std::string_view listedName(const EntryState &entries, const EntryRecord &e) {
  return e.used ? entryName(entries, e) : UNDEFINED_NAME;
}

constexpr std::size_t ENTRY_LINE_ROOM = 2 + ENTRY_LINE_LIMIT;

// "+ lll/wwwwwwww even-name odd-name", the part after "+ " cut to its limit,
// written at `out`, which has room for ENTRY_LINE_ROOM characters; returns
// its end.
char *putEntryLine(char *out, const EntryState &entries, unsigned location, std::uint32_t word,
                   const EntryRecord &even, const EntryRecord &odd) {
  char *const end = out + ENTRY_LINE_ROOM;
  char *at = out;
  *at++ = '+';
  *at++ = ' ';
  at = putHex(at, location, 3);
  *at++ = '/';
  at = putHex(at, word, 8);
  *at++ = ' ';
  at = putPaddedRight(at, listedName(entries, even), ENTRY_NAME_WIDTH);
  const std::string_view oddName = listedName(entries, odd);
  const auto room = static_cast<std::size_t>(end - at);
  const std::size_t n = std::min(oddName.size(), room);
  return n <= SHORT_COPY_LIMIT ? copyShort(at, oddName.data(), n)
                               : std::copy_n(oddName.data(), n, at);
}

// The line and its line end go straight into the listing's buffer when the
// longest would fit there before the next chunk, else through listingLine.
void writeEntryWord(Context &ctx, unsigned location, std::uint32_t word, const EntryRecord &even,
                    const EntryRecord &odd) {
  emitWord(ctx, static_cast<std::uint16_t>(location), word);
  if (!ctx.options.listingEnabled) return;
  OutputFile &file = ctx.listing.file;
  if (outputHasRoom(file, ENTRY_LINE_ROOM + 2)) {
    char *const out = outputPlace(file);
    char *const end = putEntryLine(out, ctx.entries, location, word, even, odd);
    std::memcpy(end, "\r\n", 2);
    file.buffer.size += static_cast<std::size_t>(end + 2 - out);
  } else {
    std::array<char, ENTRY_LINE_ROOM> line;
    const char *const end = putEntryLine(line.data(), ctx.entries, location, word, even, odd);
    listingLine(ctx, std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
  }
  // A line that leaves room on the page is counted here, as countListingLines
  // would count it; the line that fills the page goes to it, for the break.
  int &linesOnPage = ctx.listing.linesOnPage;
  if (linesOnPage + 1 < ctx.options.pageLength)
    ++linesOnPage;
  else
    countListingLines(ctx, 1);
}

void entryTableMisplaced(Context &ctx, unsigned bank, unsigned address) {
  reportError(ctx, 136);
  if (ctx.options.consoleDiagnostics) consoleLine(ctx, "Illegal Address for Entry Table !");
  if (ctx.options.listingEnabled) countListingLines(ctx, 1);
  fatalStop(ctx, bank >= MAX_BANKS || address >= BANK_SIZE);
}

struct FunctionCount {
  int undefined = 0;
  bool any = false;
};

// The checks of each word of the entry table: one that code occupies holds no
// entry point, and every one lies in the ROM (which `allInRom` says of the
// whole function).
void checkEntryWord(Context &ctx, unsigned bank, unsigned address, bool code, bool allInRom) {
  if (code && entryAt(ctx, address, bank)) reportError(ctx, 89);
  if (!allInRom && outsideRom(ctx, bank, address)) entryTableMisplaced(ctx, bank, address);
}

// A function of which no entry point was stored, whose words from `first`
// all lie in the ROM and in the bank: each word without code leaves both its
// entry points undefined, and one with code holds no entry point. The checks
// of checkEntryWord, without its tests of the bounds, which hold for every
// word.
FunctionCount unusedFunctionInRom(Context &ctx, unsigned bank, unsigned first) {
  const OccupancyMap &o = ctx.store.occupancy;
  FunctionCount count;
  for (unsigned a = first; a < first + ENTRY_POINTS / 2; ++a) {
    if (o.codeUsed[a][bank] == 0)
      count.undefined += 2;
    else if (o.entryUsed[a][bank] != 0)
      reportError(ctx, 89);
  }
  return count;
}

// The eight words of one function in one bank, word k holding entry points
// 2k and 2k + 1; a word that code occupies is left to the code.
FunctionCount buildFunction(Context &ctx, unsigned bank, unsigned function) {
  const EntryState &entries = ctx.entries;
  const auto &points = entries.records[bank][function];
  FunctionCount count;
  const unsigned first = ctx.store.geometry.entryTableBase + function * 8;
  // A word lies beyond the ROM from some address of the bank on, so when the
  // function's last word lies inside, none of its words is tested.
  const bool allInRom = !outsideRom(ctx, bank, first + ENTRY_POINTS / 2 - 1);
  unsigned a = first;
  if (!entries.functionUsed[bank][function]) {
    // No entry point of the function was stored (most functions of most
    // programs): nothing is written, and each word without code leaves both
    // its entry points undefined.
    if (allInRom && first + ENTRY_POINTS / 2 <= BANK_SIZE && bank < MAX_BANKS)
      return unusedFunctionInRom(ctx, bank, first);
    for (unsigned s = 0; s < ENTRY_POINTS; s += 2, ++a) {
      const bool code = codeAt(ctx, a, bank);
      if (!code) count.undefined += 2;
      checkEntryWord(ctx, bank, a, code, allInRom);
    }
    return count;
  }
  for (unsigned s = 0; s < ENTRY_POINTS; s += 2, ++a) {
    const EntryRecord &even = points[s];
    const EntryRecord &odd = points[s + 1];
    const bool code = codeAt(ctx, a, bank);
    for (const EntryRecord *e : {&even, &odd}) {
      if (e->used) count.any = true;
      if (!e->used && !code) ++count.undefined;
    }
    if (!code) {
      const std::uint32_t word = (even.word & 0xFFFF) << 16 | (odd.word & 0xFFFF);
      writeEntryWord(ctx, globalAddress(bank, a), word, even, odd);
    }
    checkEntryWord(ctx, bank, a, code, allInRom);
  }
  return count;
}

} // namespace

std::string_view entryName(const EntryState &entries, const EntryRecord &record) {
  return std::string_view(entries.names).substr(record.nameStart, record.nameLength);
}

// Field by field, in place: a fresh EntryState would be built and then
// copied over this one, every pass.
void resetEntryTables(Context &ctx) {
  EntryState &e = ctx.entries;
  // A record is stored only with its function's mark set, so the functions
  // without one hold none: only the marked ones are emptied (most programs
  // use a few of the functions, and none at all before the first pass).
  for (std::size_t bank = 0; bank < e.records.size(); ++bank)
    for (std::size_t function = 0; function < ENTRY_FUNCTIONS; ++function)
      if (e.functionUsed[bank][function]) e.records[bank][function] = {};
  e.names.clear();
  e.functionUsed = {};
  e.bankHasEntries = {};
  e.extraBank = {};
  e.defaults = EntryDefaults{};
  e.lastMarks = EntryOptionMarks{};
  // The whole plane, not only the current ROM: a pass whose %TYPE shrinks
  // the ROM must not inherit marks of the pass before.
  ctx.store.occupancy.entryUsed = {};
}

void buildEntryTable(Context &ctx) {
  // Diagnostics of the entry table belong to no source line.
  ctx.source.lineNumber = 0;
  bool noEntries = true;
  listEntryHeading(ctx);
  const unsigned lastBank = ctx.store.geometry.lastBank;
  for (unsigned bank = 0; bank <= lastBank && bank < MAX_BANKS; ++bank) {
    for (unsigned function = 0; function < ENTRY_FUNCTIONS; ++function) {
      const FunctionCount count = buildFunction(ctx, bank, function);
      if (count.undefined == 0) {
        noEntries = false;
      } else if (count.any) {
        noEntries = false;
        reportWarning(ctx, 503);
        finishSourceLine(ctx);
      }
    }
  }
  if (noEntries) {
    reportWarning(ctx, 504);
    finishSourceLine(ctx);
  }
  // An error found here (a word both code and entry) is shown even when no
  // warning follows to print it.
  if (ctx.diagnostics.line.count > 0) finishSourceLine(ctx);
}

void listEntryMap(Context &ctx) {
  const EntryState &entries = ctx.entries;
  const bool single = entries.bankHasEntries[0] && !entries.bankHasEntries[1] &&
                      !entries.bankHasEntries[2] && !entries.bankHasEntries[3];
  const unsigned lastBank = ctx.store.geometry.lastBank;
  for (unsigned bank = 0; bank <= lastBank && bank < MAX_BANKS; ++bank) {
    if (!entries.bankHasEntries[bank]) continue;
    int count = 0;
    countListingLines(ctx, -3);
    listingLine(ctx, "$");
    if (single) {
      listingLine(ctx, "$ ENTRY TABLE MAP");
      listingLine(ctx, "$ ===============");
    } else {
      listingLine(ctx, "$ ENTRY TABLE MAP - Bank " + intToText(static_cast<std::int16_t>(bank)));
      listingLine(ctx, "$ =========================");
    }
    unsigned a = ctx.store.geometry.entryTableBase;
    // "$ aaa ", then a mark for each entry point and a blank after each word's two.
    std::array<char, 6 + ENTRY_POINTS + ENTRY_POINTS / 2> line;
    for (unsigned function = 0; function < ENTRY_FUNCTIONS; ++function) {
      char *at = line.data();
      *at++ = '$';
      *at++ = ' ';
      at = putHex(at, a, 3);
      *at++ = ' ';
      for (unsigned s = 0; s < ENTRY_POINTS; ++s) {
        const bool used = entries.records[bank][function][s].used;
        if (used) ++count;
        *at++ = used ? 'E' : '.';
        if (s % 2 == 1) {
          *at++ = ' ';
          ++a;
        }
      }
      listingLine(ctx, std::string_view(line.data(), line.size()));
      countListingLines(ctx, 1);
    }
    const std::string total = "$ ===>  " + std::to_string(count) + "  Entries generated";
    countListingLines(ctx, -2);
    listingLine(ctx, "$");
    listingLine(ctx, total);
    if (ctx.options.consoleDiagnostics)
      consoleLine(ctx, single ? total + " in bank " + std::to_string(bank) : total);
  }
}

} // namespace zelkor
