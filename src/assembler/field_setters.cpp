#include "driver/context.h"

namespace zelkor {

void andInField(MicroWord &, std::uint32_t, unsigned, std::uint32_t) {}
void writeField(MicroWord &, std::uint32_t, unsigned, std::uint32_t) {}
void writeField(MicroWord &, Field, std::uint32_t) {}
bool setFieldFromToken(Context &, ClassSet, const KeywordTable &, int, ClassSet) { return false; }
void setFieldByName(Context &, const KeywordTable &, std::string_view) {}
bool expectClass(Context &, ClassSet, int, ClassSet) { return false; }
bool expectKeyword(Context &, TokenClass, std::string_view, int, ClassSet) { return false; }
void expectSeparator(Context &) {}
bool expectDirectiveClass(Context &, ClassSet, int) { return false; }

} // namespace zelkor
