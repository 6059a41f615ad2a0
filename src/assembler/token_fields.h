// The table-driven field setter for the current token, the class check and
// the step to a name that only a table decides on, inline in the parsers of
// subinstructions and options: they call them for most of the tokens they
// read, with classes, a table and a skip known where they call.
#pragma once

#include "driver/context.h"

namespace zelkor {

// The failure path of the token checks: the caller's error (if not 0), then
// its skip (if not empty). Out of line, so that the checks' common path
// saves no registers for it.
[[gnu::cold]] void refuseToken(Context &ctx, int errorNumber, ClassSet skipClasses);

// The value of the row of a name (no blank in it) in a table, when the name
// is one of its words; sixteen bytes can be read from its first character
// on, as from the token text. lookupName without the record of the hit,
// which the parsers' common path would otherwise keep in memory.
inline bool rowValueInPlace(const KeywordTable &table, const char *chars, std::size_t size,
                            std::uint32_t &value) {
  if (table.indexed) {
    const KeywordEntry *row = keyword_index::findInPlace(table, chars, size);
    if (row == nullptr) return false;
    value = row->value;
    return true;
  }
  const KeywordHit hit = searchInOrder(table, std::string_view(chars, size));
  value = hit.value;
  return hit.found;
}

// The same for the token text.
inline bool tokenRowValue(const Context &ctx, const KeywordTable &table, std::uint32_t &value) {
  const NameText &text = ctx.token.tokenText;
  return rowValueInPlace(table, text.data(), text.size(), value);
}

// When the current token has one of the classes and its text is a row of the
// table, the row's value is written into the table's field of the statement's
// word; otherwise the error (if not 0) is reported and the skip (if not
// empty) taken, and the result is false.
inline bool setFieldFromToken(Context &ctx, ClassSet acceptClasses, const KeywordTable &table,
                              int errorNumber, ClassSet skipClasses) {
  std::uint32_t value = 0;
  if (acceptClasses.contains(ctx.token.currentClass) && tokenRowValue(ctx, table, value)) {
    andInField(ctx.store.statement.word, table.fieldMask, table.fieldShift, value);
    return true;
  }
  // Most callers that may be refused without an error try another reading.
  if (errorNumber != 0 || !skipClasses.empty()) refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

// Whether the current token has one of the classes; if not, the error (if
// not 0) is reported and the skip (if not empty) taken.
inline bool expectClass(Context &ctx, ClassSet acceptClasses, int errorNumber,
                        ClassSet skipClasses) {
  if (acceptClasses.contains(ctx.token.currentClass)) return true;
  if (errorNumber != 0 || !skipClasses.empty()) refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

// Whether the current token has the class and the text (a word the caller
// names, compared as the program is built); if not, the error (if not 0) is
// reported and the skip (if not empty) taken.
inline bool expectKeyword(Context &ctx, TokenClass tokenClass, std::string_view text,
                          int errorNumber, ClassSet skipClasses) {
  const NameText &name = ctx.token.tokenText;
  if (ctx.token.currentClass == tokenClass && name.size() == text.size() &&
      sameBytes(name.data(), text.data(), text.size()))
    return true;
  if (errorNumber != 0 || !skipClasses.empty()) refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

// Whether the words of the main table that carry the class are exactly
// `words`, each shorter than a key. A token of the class then holds one of
// them as its whole text (only a name of KEY_LENGTH characters or more could
// share a word's key and not its text), so that the parsers that dispatch on
// the class tell the word, and its row in a table of their own, by comparing
// the text: the look-up in that table would find the same row.
consteval bool classHasWords(TokenClass tokenClass, std::initializer_list<std::string_view> words) {
  const KeywordTable &main = PREPARED_KEYWORDS.main;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < main.count; ++i) {
    if (main.rows[i].tokenClass != tokenClass) continue;
    const std::string_view name = keyword_index::keyPart(
        std::string_view(main.rows[i].name.data(), main.rows[i].name.size()));
    bool listed = false;
    for (std::string_view word : words)
      listed = listed || (word == name && word.size() < KEY_LENGTH);
    if (!listed) return false;
    ++rows;
  }
  return rows == words.size();
}

// The next token, where a name is only looked up in a table of its own and
// refused alike whatever its class: the scanner gives names no class from
// the main table then, a look-up that nothing would use. Every other token
// keeps its class. For the tables whose words are no reserved words, or only
// ones whose class the caller takes as a name's (field_setters_test.cpp).
//
// The parsers and directives run with names looked up (only a skip, which
// calls none of them, reads names without), so the setting goes back to
// that, also when the run ends in the step, and nothing is kept for it.
inline void nextNameToLookUp(Context &ctx) {
  struct NamesOnlyStep {
    ScannerState &scanner;
    explicit NamesOnlyStep(ScannerState &s) : scanner(s) { scanner.namesOnly = true; }
    ~NamesOnlyStep() { scanner.namesOnly = false; }
    NamesOnlyStep(const NamesOnlyStep &) = delete;
    NamesOnlyStep &operator=(const NamesOnlyStep &) = delete;
  };
  const NamesOnlyStep step(ctx.scanner);
  nextToken(ctx);
}

} // namespace zelkor
