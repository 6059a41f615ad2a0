#include "driver/context.h"

namespace zelkor {

void resetEntryTables(Context &ctx) {
  const EntryOptionMarks marks = ctx.entries.lastMarks;
  ctx.entries = EntryState{};
  ctx.entries.lastMarks = marks;
}
void buildEntryTable(Context &) {}
void listEntryMap(Context &) {}

} // namespace zelkor
