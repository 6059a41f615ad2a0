// The command line: the arguments are joined into one line and read with the
// program's own scanner, so options, numbers and names follow the lexical
// rules of the source language. Options are written after "/" or "-".
//
// Because "/" is also the path separator here, a path argument is told apart
// from options first; only its last component enters the joined line, and
// its directory is put in front of the base name at the end.
#include "driver/context.h"

#include <array>

namespace zelkor {

namespace {

// joinArguments cuts the joined line back to this length after each argument, the leading blanks
// included; whatever lies beyond is dropped without a message.
constexpr std::size_t JOINED_LINE_LIMIT = 120;
constexpr std::size_t BASE_NAME_LIMIT = 255;
constexpr std::size_t DERIVED_NAME_LIMIT = 80;
constexpr std::size_t OPTION_COUNT = 11;
// Four extensions of three characters each, packed without separators, so a match counts only at
// offsets 0, 3, 6 and 9.
constexpr std::string_view OUTPUT_EXTENSIONS = "SYMTABLSTS19";

// Used only to tell "/nolist/nosrec" from a path. The options themselves are recognized by token
// class in readOption, so a new option has to be added in both places.
constexpr std::array<std::string_view, OPTION_COUNT> OPTION_WORDS = {
    "INC",  "LIST",      "NOLIST",   "NOSREC",   "PAGELENGTH", "DEBUG",
    "STOP", "SRECWIDTH", "SRECBASE", "SRECTYPE", "NOTABLES"};

// The outcome of the parse. Once result is false nothing sets it back, yet reading goes on, so
// that one run reports several mistakes. badExtension is kept apart because it alone makes
// readCommandLine stop before any file name is formed.
struct CommandLineParser {
  bool result = true;
  bool extensionSeen = false;
  bool badExtension = false;
  // Indexed directly by token class: the option keywords have to be numbered from 0 and stay below
  // OPTION_COUNT, with KW_NOTABLES as the highest.
  std::array<bool, OPTION_COUNT> optionSeen{};
};

bool isOptionWord(std::string_view text) {
  const std::string upper = upperCase(text);
  for (std::string_view word : OPTION_WORDS)
    if (upper == word) return true;
  return false;
}

// A path argument holds a backslash, or a "/" that cannot be an option
// prefix: "src/pwm", "./pwm.asc", "/home/me/pwm" (but not "/nolist/nosrec").
bool isPathArgument(std::string_view arg) {
  if (arg.find('\\') != std::string_view::npos) return true;
  const std::size_t slash = arg.find('/');
  if (slash == std::string_view::npos) return false;
  // A slash was found, so arg is not empty and arg[0] exists. A "/" after any other first
  // character, as in "src/pwm", makes a path; after a leading "-" it does not.
  if (arg[0] != '/' && arg[0] != '-') return true;
  if (arg[0] != '/') return false;
  // With a leading "/" the text up to the second one decides: "home" in "/home/me/pwm" is no
  // option word, so this is a path, while "/nolist/nosrec" stays a pair of options. With no second
  // "/", as in "/pwm", the argument is read as an option.
  const std::size_t further = arg.find('/', 1);
  if (further == std::string_view::npos) return false;
  return !isOptionWord(arg.substr(1, further - 1));
}

// Cuts just behind the last separator: "src\pwm.asc" becomes "src/" and "pwm.asc". Only the
// directory part goes through absolutePath.
void splitPathArgument(Context &ctx, std::string arg, std::string &directory, std::string &last) {
  for (char &c : arg)
    if (c == '\\') c = '/';
  const std::size_t slash = arg.rfind('/');
  last = arg.substr(slash + 1);
  std::string dir = arg.substr(0, slash + 1);
  directory = absolutePath(ctx.platform, dir);
  // formFileNames puts directory and name together without a separator, so the directory has to
  // end in one.
  if (directory.empty() || directory.back() != '/') directory += '/';
}

void optionError(Context &ctx, CommandLineParser &parser, int number, std::string_view text) {
  reportOptionError(ctx, number, text);
  parser.result = false;
}

bool currentIs(const Context &ctx, TokenClass c) { return ctx.token.currentClass == c; }

std::int32_t numberValue(const Context &ctx) { return ctx.token.tokenValue; }

// Accepts even widths from 14 to 80 and stores them less 2, so 66 gives 64, the default in
// Options. The range is tested before the cast, which therefore loses nothing. A refused value
// leaves the option as it was.
void readWidth(Context &ctx, CommandLineParser &parser) {
  nextToken(ctx);
  if (!currentIs(ctx, TK_NUMBER)) return optionError(ctx, parser, 218, "");
  const std::int32_t n = numberValue(ctx);
  if (n % 2 != 0 || n < 14 || n > 80) return optionError(ctx, parser, 219, "");
  ctx.options.srecRecordLimit = static_cast<std::uint8_t>(n - 2);
}

void readBase(Context &ctx, CommandLineParser &parser) {
  nextToken(ctx);
  if (!currentIs(ctx, TK_NUMBER)) return optionError(ctx, parser, 221, "");
  const std::int32_t n = numberValue(ctx);
  if (n % 2 != 0) return optionError(ctx, parser, 220, "");
  ctx.options.srecBase = static_cast<std::uint32_t>(n);
}

// Stored counting from zero: "/srectype 2" is kept as 1, and the default 0 equals "/srectype 1".
void readType(Context &ctx, CommandLineParser &parser) {
  nextToken(ctx);
  if (!currentIs(ctx, TK_NUMBER)) return optionError(ctx, parser, 223, "");
  const std::int32_t n = numberValue(ctx);
  if (n < 1 || n > 3) return optionError(ctx, parser, 222, "");
  ctx.options.srecMinType = static_cast<std::uint8_t>(n - 1);
}

void readPageLength(Context &ctx, CommandLineParser &parser) {
  nextToken(ctx);
  if (!currentIs(ctx, TK_NUMBER)) return optionError(ctx, parser, 214, "");
  const std::int32_t n = numberValue(ctx);
  // The upper bound is also the largest value the 8-bit field holds.
  if (n < 10 || n > 255) return optionError(ctx, parser, 215, "");
  ctx.options.pageLength = static_cast<std::uint8_t>(n);
}

// The token after "/" or "-".
void readOption(Context &ctx, CommandLineParser &parser) {
  nextToken(ctx);
  const TokenClass c = ctx.token.currentClass;
  // Has to come before optionSeen is indexed: a class above KW_NOTABLES would reach past the end
  // of the array.
  if (c > KW_NOTABLES) return optionError(ctx, parser, 216, "");
  // A repeated option is an error but is still carried out. Returning here would leave the number
  // of a second "/srecwidth 40" unread, and readArguments would report it again as a stray number.
  if (parser.optionSeen[c]) optionError(ctx, parser, 233, ctx.token.tokenText);
  parser.optionSeen[c] = true;
  Options &o = ctx.options;
  switch (c) {
  case KW_INC: o.incremental = true; break;
  case KW_LIST: o.listingEnabled = true; break;
  // LIST and NOLIST have separate entries in optionSeen, so giving both is no repetition; the
  // later one wins.
  case KW_NOLIST: o.listingEnabled = false; break;
  case KW_NOSREC: o.srecEnabled = false; break;
  case KW_DEBUG: o.consoleDiagnostics = true; break;
  case KW_STOP: o.stopOnError = true; break;
  case KW_NOTABLES: o.tablesEnabled = false; break;
  case KW_SRECWIDTH: readWidth(ctx, parser); break;
  case KW_SRECBASE: readBase(ctx, parser); break;
  case KW_SRECTYPE: readType(ctx, parser); break;
  case KW_PAGELENGTH: readPageLength(ctx, parser); break;
  default: break;
  }
}

// Refuses extensions that would name one of the output files: the first
// three characters must not start at a file type in "SYMTABLSTS19".
bool namesOutputFile(std::string_view text) {
  // "TABLE" is cut to "TAB", found at 3, and refused; "YMT" is found at 1, across two types, and
  // passes. A shorter text is compared as it stands, so "S1", found at 9, is refused too.
  const std::size_t at = OUTPUT_EXTENSIONS.find(text.substr(0, 3));
  return at != std::string_view::npos && at % 3 == 0;
}

void readExtension(Context &ctx, CommandLineParser &parser) {
  if (parser.extensionSeen) return optionError(ctx, parser, 234, "file extension");
  parser.extensionSeen = true;
  // Drops the default "ASC", so a name that ends in a full stop, "PWM.", keeps an empty extension.
  ctx.names.sourceExtension.clear();
  nextToken(ctx);
  if (currentIs(ctx, TK_EOF)) return;
  const std::string text = ctx.token.tokenText.str();
  if (namesOutputFile(text)) {
    parser.badExtension = true;
    optionError(ctx, parser, 217, text);
  } else if (text.find('\\') != std::string::npos) {
    // The full stop belonged to a directory name.
    ctx.names.baseName += "." + text;
    parser.extensionSeen = false;
    ctx.names.sourceExtension = "ASC";
  } else {
    // Longer extensions are shortened: "ASCII" becomes "ASC".
    ctx.names.sourceExtension = text.substr(0, 3);
  }
}

void readDrive(Context &ctx, CommandLineParser &parser) {
  const std::string text = ctx.token.tokenText.str();
  // A drive letter is accepted as written and means nothing on this system.
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z') return;
  optionError(ctx, parser, 234, text);
}

std::string restOfLine(const Context &ctx) {
  const std::string_view line = ctx.source.scanText;
  if (ctx.source.currentChar == END_OF_TEXT || ctx.source.position < 2) return std::string(line);
  // The min keeps substr from throwing when the position lies beyond the end of the line.
  return std::string(line.substr(std::min<std::size_t>(ctx.source.position - 2, line.size())));
}

// Each handler leaves the last token it used as the current one, and the nextToken at the bottom
// steps over it; a handler that read one further would lose a token. Errors do not end the loop.
// Of several names the last becomes the base name.
void readArguments(Context &ctx, CommandLineParser &parser) {
  while (!currentIs(ctx, TK_EOF)) {
    switch (ctx.token.currentClass) {
    case TK_SLASH:
    case TK_MINUS: readOption(ctx, parser); break;
    case TK_PERIOD: readExtension(ctx, parser); break;
    case TK_COLON: readDrive(ctx, parser); break;
    case TK_IDENT: ctx.names.baseName = ctx.token.tokenText; break;
    case TK_NUMBER: optionError(ctx, parser, 234, std::to_string(numberValue(ctx))); break;
    default: optionError(ctx, parser, 234, restOfLine(ctx)); break;
    }
    nextToken(ctx);
  }
}

void printUsage(Context &ctx) {
  consoleLine(ctx, std::string(75, '-'));
  consoleLine(ctx, "Syntax is: zelkor filename.ext [<options>]");
  consoleLine(ctx, "");
  consoleLine(ctx, "Where <options> may be any combination of:");
  consoleLine(ctx, "/nolist         inhibits creation of listing file");
  consoleLine(ctx, "/nosrec         inhibits creation of S record object file");
  consoleLine(ctx, "/notables       inhibits creation of debugger SLD file");
  consoleLine(ctx, "/srecwidth n    defines width of S record file (n ASCII characters)");
  consoleLine(ctx, "/srectype n     defines type of S record created (type Sn)");
  consoleLine(ctx, "/srecbase n     defines base load address of S record");
  consoleLine(ctx, "/pagelength n   defines length of listing page (n lines per page)");
  consoleLine(ctx, "");
  consoleLine(ctx, "Default file extension is .ASC");
  consoleLine(ctx, "Listing file has extension .LST");
  consoleLine(ctx, "Symbol table file has extension .SYM");
  consoleLine(ctx, "Debug interface file has extension .TAB");
}

// With directory "/w/" and base name "PWM" this gives "/w/PWM", "/w/PWM.ASC", "/w/PWM.LST" and
// "/w/PWM.S19". Without a path argument the directory is empty. It has to run before
// prepareOutputFiles, because the .TAB and .SYM names are derived from the baseName set here.
void formFileNames(Context &ctx, const std::string &directory) {
  FileNames &n = ctx.names;
  // The limits apply to the name as written; the directory of a path
  // argument comes in front of it unchanged.
  const std::string base = n.baseName.substr(0, BASE_NAME_LIMIT);
  n.baseName = directory + base;
  n.sourceFileName = directory + (base + "." + n.sourceExtension).substr(0, BASE_NAME_LIMIT);
  n.listingFileName = directory + (base + ".LST").substr(0, DERIVED_NAME_LIMIT);
  n.objectFileName = directory + (base + ".S19").substr(0, DERIVED_NAME_LIMIT);
}

bool openSourceFile(Context &ctx, CommandLineParser &parser) {
  const std::string found = findExistingFile(ctx.platform, ctx.names.sourceFileName);
  if (found.empty() || !ctx.platform.files.isReadable(found) ||
      !openInput(ctx.platform, ctx.source.mainFile, found)) {
    // Opening a source that waits for a writer (a FIFO) ends when the user
    // breaks off; that is the user's break, not a missing file.
    pollBreakKey(ctx);
    optionError(ctx, parser, 2, ctx.names.sourceFileName);
    return false;
  }
  // Records the name that was actually opened, which findExistingFile may return in another form
  // than sourceFileName.
  ctx.names.sourcePath = found;
  return true;
}

// A failed deletion does not refuse the command line, as parser.result is untouched; runAssembly
// turns ctx.writeFailed into an error of the run.
void removeStale(Context &ctx, const std::string &name) {
  if (!ctx.platform.files.remove(name)) reportWriteFailure(ctx, name);
}

// Called only once the source is open, so a mistyped source name deletes no listing or table here.
// The file of an output that is switched off is deleted, lest an earlier run's file pass for a
// result of this one.
void prepareOutputFiles(Context &ctx, CommandLineParser &parser) {
  removeStale(ctx, interfaceTableFileName(ctx));
  // An incremental run loads its symbols from this file later, so it has to survive.
  if (!ctx.options.incremental) removeStale(ctx, symbolFileName(ctx));
  if (ctx.options.listingEnabled) {
    if (!createOutput(ctx.platform, ctx.listing.file, ctx.names.listingFileName)) {
      optionError(ctx, parser, 2, ctx.names.listingFileName);
      ctx.options.listingEnabled = false;
    }
  } else {
    removeStale(ctx, ctx.names.listingFileName);
  }
  if (ctx.options.srecEnabled) {
    if (!openObjectFile(ctx)) optionError(ctx, parser, 2, ctx.names.objectFileName);
  } else {
    removeStale(ctx, ctx.names.objectFileName);
  }
}

} // namespace

// The blank before each argument keeps neighbours from merging into one token. A path's directory
// bypasses the line, so it is neither put in upper case nor counted against the limit. It is
// written only for a path argument; the caller passes it in empty.
std::string joinArguments(Context &ctx, std::span<const std::string> args, std::string &directory) {
  std::string line;
  bool pathSeen = false;
  for (const std::string &arg : args) {
    if (isPathArgument(arg)) {
      if (pathSeen) {
        // No parser exists yet to carry a failure, so a second path argument ends the run at once.
        reportOptionError(ctx, 233, arg);
        terminate(ctx, 1);
      }
      pathSeen = true;
      std::string last;
      splitPathArgument(ctx, arg, directory, last);
      line += " " + upperCase(last);
    } else {
      line += " " + upperCase(arg);
    }
    if (line.size() > JOINED_LINE_LIMIT) line.resize(JOINED_LINE_LIMIT);
  }
  return line;
}

// Returns false when the run has to be refused. Scanning happens between startCommandLine and
// endCommandLine, and the usage exit calls the latter as well. Apart from a bad extension, option
// errors do not stop the work: the files are still opened, so that their errors show in the same
// run, and parser.result then reports the failure.
bool readCommandLine(Context &ctx, std::span<const std::string> args) {
  std::string directory;
  const std::string line = joinArguments(ctx, args, directory);
  CommandLineParser parser;
  startCommandLine(ctx, line);
  nextToken(ctx);
  if (currentIs(ctx, TK_EOF)) {
    endCommandLine(ctx);
    printUsage(ctx);
    terminate(ctx, 2);
  }
  readArguments(ctx, parser);
  endCommandLine(ctx);
  if (parser.badExtension) return false;
  formFileNames(ctx, directory);
  if (!openSourceFile(ctx, parser)) return false;
  prepareOutputFiles(ctx, parser);
  return parser.result;
}

} // namespace zelkor
