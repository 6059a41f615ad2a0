// The message catalogue: every diagnostic is printed from its number. A stored
// template keeps frequent words as two-character codes ("@" and an upper-case
// letter) that are replaced by the words of the dictionary at print time.
#include "diagnostics/diagnostics.h"

#include "output/output.h"
#include "source/source.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace zelkor {

namespace {

constexpr std::size_t TEXT_LIMIT = 255;
constexpr std::size_t TEMPLATE_LIMIT = 49;
constexpr std::size_t WORD_LIMIT = 10;
constexpr int LINE_LENGTH_ERROR = 227;

// The word of each code letter, "@A" to "@Z". M and X are used by no template.
constexpr std::string_view WordDictionary[] = {
    // clang-format off
    "Address",    // A
    "bank",       // B
    "Condition",  // C
    "Directive",  // D
    "Entry",      // E
    "found",      // F
    "in range",   // G
    "Channel",    // H
    "Illegal",    // I
    "exclusive",  // J
    "expected",   // K
    "location",   // L
    "Minimum",    // M
    "Number",     // N
    "Option",     // O
    "Function",   // P
    "expression", // Q
    "Error in",   // R
    "Symbol",     // S
    "Too many",   // T
    "use of",     // U
    "A bus",      // V
    "write",      // W
    "Maximum",    // X
    "Micro Code", // Y
    "& RMER is",  // Z
    // clang-format on
};

struct MessageEntry {
  int number;
  const char *text; // the template with its codes unexpanded; nullptr: built when printed
};

// Errors 1 to 255 and warnings 501 to 506, with gaps: 163 numbers, 227
// included (it has no stored template), 235, the failed write of an output
// file, and 236, a symbol table file that cannot be trusted.
constexpr MessageEntry MessageCatalogue[] = {
    // clang-format off
    // num  template
    {  1, "@I @S"},
    {  2, "Can't open file"},
    {  3, "Delimiter @K"},
    {  4, "Un@K end of file"},
    {  5, "@T digits in constant"},
    {  6, "@I hex digit"},
    {  8, "@T digits in hex @N"},
    { 10, "@T digits in bin @N"},
    { 11, "@I binary digit"},
    { 12, "String exceeds line"},
    { 14, "File name @K"},
    { 16, "Duplicate label"},
    { 18, "@I command syntax"},
    { 20, "@I @U Shiftr & @W SR"},
    { 21, "@I @U @W MER & @H #"},
    { 22, "@I @H change"},
    { 23, "@I instruction combination"},
    { 25, "<- or -> @K"},
    { 26, "RAM @A greater than $FE"},
    { 27, "RAM @A is not even"},
    { 28, "@I Channel Specification"},
    { 29, "@H @N > 15"},
    { 30, ", @K"},
    { 32, "RAM @N greater than 7"},
    { 33, "@I RAM syntax"},
    { 35, "@I dec/end subcommand"},
    { 37, ":= @K"},
    { 38, "@I psc @Q"},
    { 39, "@I @H syntax"},
    { 40, "@I branch @C"},
    { 42, "= @K"},
    { 43, "@I @Cal value"},
    { 44, "'then' @K"},
    { 45, "'goto' @K"},
    { 47, "Label not found"},
    { 48, "Flush or no_flush @K"},
    { 50, "Write @Z @I"},
    { 51, "@V src @Z @I"},
    { 52, "@I AU destination"},
    { 53, "@I assignment"},
    { 54, "@I bus source"},
    { 56, "@R @Q"},
    { 57, "Data not @G 0..255"},
    { 59, "@R immediate data"},
    { 60, "@I @U max"},
    { 61, "@T subtractions"},
    { 64, ". @K"},
    { 65, ". or ; @K"},
    { 66, ") @K"},
    { 67, ": @K"},
    { 68, "@I pac @Q"},
    { 69, "@I tbs @Q"},
    { 70, "@I flag control"},
    { 73, "@I @S in directive"},
    { 74, "@I ram destination"},
    { 75, "<- @K"},
    { 76, "@I preload parameter"},
    { 77, "@D delimiter @K"},
    { 78, "@I @E @O"},
    { 79, "@S is not a @N"},
    { 80, "@P @N not @G 0..15"},
    { 81, "@I @S in @E @D"},
    { 82, "@E @C not specified"},
    { 83, "@I @E @C @O"},
    { 84, "@R @E @C expansion"},
    { 85, "Target field not @F"},
    { 86, "@P not @F"},
    { 87, "@C not @F"},
    { 88, "@I @P @N"},
    { 89, "@E @A already occupied by code"},
    { 90, "@E already used"},
    { 92, "Undefined @E @F"},
    { 94, "Zero @K"},
    { 96, "@I match enable @O"},
    { 97, "@Y exceeds ROM size"},
    { 98, "@A in use"},
    { 99, "@E @A in use"},
    {100, "pac & config assignment are @J"},
    {101, "tbs & config assignment are @J"},
    {102, "psc & config assignment are @J"},
    {103, "String too long"},
    {104, "Macro not @F"},
    {105, "Macro already defined"},
    {106, "String @K"},
    {107, "Macro Identifier @K"},
    {108, "Goto Label @K"},
    {110, "@I @S in org @D"},
    {112, "@A variable @K"},
    {113, "+ or - @K"},
    {114, "Result less than 0"},
    {121, "@I or @R romtype"},
    {122, "%type may not be redefined"},
    {123, "AU operation already defined"},
    {124, "@I long @A format. @N expected"},
    {125, "Long @A allowed only at the 1st argument"},
    {126, "Label @L is not in the current @B"},
    {127, "NONE parameter not supported, Decoded as PRM7"},
    {128, "@Y defined in @L @B"},
    {129, "@Y exceeds @B boundary"},
    {130, "@I ROM size, must be modulo 128"},
    {131, "@I Multi @B format, @N expected"},
    {132, "@I Multi @B format, comma expected"},
    {133, "Multi @B allowed only at the 1st argument"},
    {134, "@B @N not @G 0..3"},
    {136, "@I @A for entry table"},
    {139, "pin branch and tbs are @J"},
    {140, "p, diob or #0 expected"},
    {141, "only #0 allowed, 0 expected"},
    {142, "Can't write into #0"},
    {143, "Immediate address not allowed in #0 ram operation"},
    {145, "mrl/tdl and tbs collision"},
    {148, "No banks in XRQ1"},
    {149, "Can't branch on pin in XRQ1"},
    {150, "No chan equal/greater subcommand in XRQ1"},
    {151, "No #0 ram operation in XRQ1"},
    {152, "No format 3 mrl/tdl in XRQ1"},
    {153, "No flag2 operations in XRQ1"},
    {170, "@I @S in Include @D"},
    {200, "@T Flag @Qs"},
    {201, "@T RAM @Qs"},
    {202, "Can't allocate macro memory"},
    {203, "@I decimal digit"},
    {204, "@I @U start @A"},
    {205, "@I @U @E @C"},
    {206, "@I @U ram @Q"},
    {207, "@I @U match enable @Q"},
    {208, "Can't @W @S table file"},
    {209, "Can't allocate symbol table memory"},
    {210, "Can't allocate debug table memory"},
    {211, "Can't open debug table file"},
    {212, "@I @U Multi @B @S"},
    {213, "Rom size not @G"},
    {214, "Listing file page size @K"},
    {215, "Listing file page size not @G 10..255"},
    {216, "@I @O on command line"},
    {217, "@I file extension name"},
    {218, "S record width @K"},
    {219, "S record width is not even or not @G 14..80"},
    {220, "S record base is not even"},
    {221, "S record base is @K"},
    {222, "S record type is not @G 1..3"},
    {223, "S record type @K"},
    {224, "@I config @Q"},
    {225, "Assembly stopped"},
    {226, "Code exceeds rom size"},
    {227, nullptr}, // built from pieces around the scanned line length
    {228, "Missing %type directive"},
    {229, "Assembly terminated by user"},
    {230, "Macro recursion not allowed"},
    {231, "Can't allocate macro memory"},
    {232, ". @K at end of macro"},
    {233, "Duplicate parameter not allowed:"},
    {234, "@I parameter:"},
    {235, "Can't write file"}, // a failed write or close of an output file
    {236, "Damaged @S table file"}, // a symbol table file record that cannot be loaded
    {254, "Pass 1 Error/Warning table is full"},
    {255, "Error/Warning table is full"},
    // Warnings, printed from their stored number plus 500.
    {501, "Duplicate Include File Found"},
    {502, "Not XRQ1 Compatible code"},
    {503, "Undefined entry points @F"},
    {504, "No entry points @F"},
    {505, "@P number redefined"},
    {506, "Bank number redefined"},
    // clang-format on
};

constexpr bool ascendingNumbers() {
  for (std::size_t i = 1; i < std::size(MessageCatalogue); ++i)
    if (MessageCatalogue[i - 1].number >= MessageCatalogue[i].number) return false;
  return true;
}

constexpr bool templatesFit() {
  for (const MessageEntry &entry : MessageCatalogue)
    if (entry.text != nullptr && std::string_view(entry.text).size() > TEMPLATE_LIMIT) return false;
  return true;
}

constexpr bool wordsFit() {
  for (std::string_view word : WordDictionary)
    if (word.size() > WORD_LIMIT) return false;
  return true;
}

static_assert(ascendingNumbers(),
              "the catalogue is searched by halving: keep its numbers ascending");
static_assert(std::size(MessageCatalogue) == 163);
static_assert(templatesFit());
static_assert(std::size(WordDictionary) == 26);
static_assert(wordsFit());

std::string lineLengthMessage() {
  return "Line length exceeds " + intToText(static_cast<std::int16_t>(SCAN_LINE_LIMIT)) +
         " characters";
}

} // namespace

const char *messageTemplate(int number) {
  const auto *end = std::end(MessageCatalogue);
  const auto *entry =
      std::lower_bound(std::begin(MessageCatalogue), end, number,
                       [](const MessageEntry &e, int wanted) { return e.number < wanted; });
  return entry != end && entry->number == number ? entry->text : nullptr;
}

// One scan from left to right: a dictionary word goes into the result and is
// never scanned again, so an "@" inside a word could not start a code.
std::string expandTemplate(std::string_view text) {
  if (text.size() < 2) return std::string(text);
  std::string result;
  std::size_t rest = 0;
  for (;;) {
    const std::size_t at = text.find('@', rest);
    if (at == std::string_view::npos || at + 1 == text.size()) {
      result.append(text.substr(rest));
      break;
    }
    const char code = text[at + 1];
    if (code >= 'A' && code <= 'Z') {
      result.append(text.substr(rest, at - rest));
      result.append(WordDictionary[code - 'A']);
    } else {
      result.append(text.substr(rest, at + 2 - rest)); // "@" and the character stay
    }
    rest = at + 2;
  }
  if (result.size() > TEXT_LIMIT) result.resize(TEXT_LIMIT);
  return result;
}

// A number without a template prints as itself, right-aligned in the field
// width (an 8-bit count of columns); a wider number is written in full.
std::string messageText(int number, int fieldWidth) {
  std::string text;
  if (number == LINE_LENGTH_ERROR) {
    text = lineLengthMessage();
  } else if (const char *stored = messageTemplate(number)) {
    text = stored;
  } else {
    text = rightAligned(number, std::clamp(fieldWidth, 0, 255));
  }
  return expandTemplate(text);
}

// Warnings are stored as their number minus 500. An entry recording a full
// line table prints message 255 whatever its kind.
std::string printedMessage(int storedNumber, DiagnosticKind kind, int fieldWidth) {
  const bool warning = kind == DiagnosticKind::WARNING && storedNumber != TABLE_FULL_ERROR;
  return messageText(warning ? storedNumber + 500 : storedNumber, fieldWidth);
}

} // namespace zelkor
