#include "diagnostics/diagnostics.h"

namespace zelkor {

const char *messageTemplate(int) { return nullptr; }
std::string expandTemplate(std::string_view text) { return std::string(text); }
std::string messageText(int number, int) { return std::to_string(number); }
std::string printedMessage(int storedNumber, DiagnosticKind kind, int fieldWidth) {
  return messageText(kind == DiagnosticKind::WARNING && storedNumber != 255 ? storedNumber + 500
                                                                           : storedNumber,
                     fieldWidth);
}

} // namespace zelkor
