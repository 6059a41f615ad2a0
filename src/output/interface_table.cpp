#include "driver/context.h"

namespace zelkor {

void clearInterfaceTable(Context &ctx) {
  ctx.interfaceTable.statements.clear();
  ctx.interfaceTable.files.clear();
}
void markStatementStart(Context &) {}
void addStatementRecord(Context &) {}
int sourceFileIndex(Context &, const std::string &) { return 1; }
void writeInterfaceTable(Context &) {}

} // namespace zelkor
