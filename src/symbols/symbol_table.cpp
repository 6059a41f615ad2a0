#include "driver/context.h"

namespace zelkor {

std::uint16_t hashKey(std::string_view) { return 0; }
int startSlot(std::string_view) { return 1; }
std::string labelKey(std::uint8_t bank, std::string_view name) {
  return std::string(1, static_cast<char>(bank)) + std::string(name);
}
void clearSymbolTable(Context &ctx) {
  for (auto &slot : ctx.symbols.slots) slot.reset();
}
SlotResult findSlot(Context &, std::string_view, std::unique_ptr<SymbolRecord> *) { return {}; }
bool defineLabel(Context &, std::string_view, std::uint16_t, std::uint8_t) { return true; }
bool findLabel(Context &, std::string_view, std::uint8_t &, std::uint16_t &) { return false; }
void assignVariable(Context &, std::string_view, std::uint16_t, std::uint8_t) {}
bool defineVariable(Context &, std::string_view, std::uint16_t, std::uint8_t) { return true; }
bool findVariable(Context &, std::string_view, std::uint16_t &, std::uint8_t &) { return false; }
void dropVariables(Context &) {}
bool defineMacro(Context &, std::string_view, std::string_view) { return true; }
const std::string *findMacro(Context &, std::string_view) { return nullptr; }

} // namespace zelkor
