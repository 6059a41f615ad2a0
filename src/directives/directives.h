// Directives and the entry table: the dispatcher with %ORG, %TYPE and %PAGE,
// the %ENTRY directive with its condition patterns, and the generation and
// map of the entry table.
#pragma once

#include "source/source.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkor {

struct Context;

constexpr unsigned ENTRY_FUNCTIONS = 16;
constexpr unsigned ENTRY_POINTS = 16;

// The name of a used entry point lies in EntryState::names (an unused one is
// listed as UNDEFINED): the records hold no text of their own, so that the
// 1,024 of them are small plain values, cleared as such every pass.
struct EntryRecord {
  bool used = false;
  std::uint8_t nameLength = 0;
  std::uint16_t nameStart = 0; // where the name begins in EntryState::names
  std::uint32_t word = 0;      // the entry word in the low 16 bits
};

// Which options an %ENTRY directive or an %INCLUDE option list contained.
struct EntryOptionMarks {
  bool startAddress = false;
  bool cond = false;
  bool ram = false;
  bool match = false;
};

// Emptied field by field by resetEntryTables: a new field needs its line there.
struct EntryState {
  // [bank][function][entry point]
  std::array<std::array<std::array<EntryRecord, ENTRY_POINTS>, ENTRY_FUNCTIONS>, 4> records{};
  // The names of the used entry points, one after the other in the order they
  // were stored: one per directive that stored a record, for all the records
  // it stored, so at most one per record and pass, each at most 21 characters.
  std::string names;
  std::array<std::array<bool, ENTRY_FUNCTIONS>, 4> functionUsed{};
  std::array<bool, 4> bankHasEntries{};
  std::array<bool, 4> extraBank{};
  EntryDefaults defaults;
  EntryOptionMarks lastMarks; // of the directive or option list read last
};

struct DirectiveState {
  bool sizeFixed = false;
  bool classFixed = false;
};

void runDirectives(Context &ctx);
void runOrgDirective(Context &ctx);
void runTypeDirective(Context &ctx);
void runEntryDirective(Context &ctx);
void resetEntryTables(Context &ctx);
void buildEntryTable(Context &ctx);
void listEntryMap(Context &ctx);
// The name of a used entry point.
std::string_view entryName(const EntryState &entries, const EntryRecord &record);

} // namespace zelkor
