#include "source/keyword_tables.h"

namespace zelkor {

KeywordTables storedKeywordTables() { return {}; }
void sortKeywordTable(KeywordTable &table) { table.sorted = true; }
KeywordHit lookupKeyword(const KeywordTable &, std::string_view) { return {}; }
void prepareDirectiveTables(KeywordTables &) {}
void prepareStatementTables(KeywordTables &) {}

} // namespace zelkor
