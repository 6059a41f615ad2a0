// %INCLUDE and the include files. A registry of every file name met refuses
// to include the same file twice in one pass, which also stops a file from
// including itself or one of the files that include it.
#include "driver/context.h"

namespace zelkor {

namespace {

IncludeEntry *findRegistryEntry(Context &ctx, const std::string &name) {
  for (IncludeEntry &entry : ctx.source.registry)
    if (entry.name == name) return &entry;
  return nullptr;
}

void markIncluded(Context &ctx, const std::string &name) {
  if (IncludeEntry *entry = findRegistryEntry(ctx, name))
    entry->includedThisPass = true;
  else
    ctx.source.registry.push_back(IncludeEntry{name, true});
}

// The include form of the %ENTRY options: only FUNCTION and BANK belong there.
void readIncludeOptions(Context &ctx) {
  runEntryDirective(ctx);
  const EntryOptionMarks &marks = ctx.entries.lastMarks;
  if (marks.startAddress)
    reportError(ctx, 204);
  else if (marks.cond)
    reportError(ctx, 205);
  else if (marks.ram)
    reportError(ctx, 206);
  else if (marks.match)
    reportError(ctx, 207);
}

void pushInclude(Context &ctx, const std::string &name, const std::string &path) {
  SourceState &s = ctx.source;
  IncludeFrame frame;
  if (!openInput(ctx.platform, frame.file, path)) {
    reportError(ctx, 2);
    finishSourceLine(ctx);
    return;
  }
  finishSourceLine(ctx); // the %INCLUDE line itself
  frame.name = name;
  frame.path = path;
  frame.defaults = ctx.entries.defaults;
  frame.lineNumber = s.lineNumber;
  frame.lineOffset = s.lineOffset;
  frame.previousLineLength = s.previousLineLength;
  s.lineNumber = 0;
  s.lineOffset = 0;
  s.previousLineLength = 0;
  s.includes.push_back(std::move(frame));
  s.includeCount = s.includes.size();
  s.readFile.file = &s.includes.back().file;
  ++s.includeChanges;
}

void failDirective(Context &ctx, int number) {
  reportError(ctx, number);
  skipLine(ctx);
  ctx.token.currentClass = TK_EOL;
}

// The directive after the word %INCLUDE, up to its full stop.
void readIncludeDirective(Context &ctx) {
  SourceState &s = ctx.source;
  s.includeLock = true;
  nextToken(ctx);
  if (ctx.token.currentClass != TK_STRING) {
    failDirective(ctx, 14);
    s.includeLock = false;
    return;
  }
  const std::string name = ctx.token.stringText.substr(0, INCLUDE_NAME_LIMIT);
  nextToken(ctx);
  if (ctx.token.currentClass == TK_SEMICOLON) readIncludeOptions(ctx);
  if (ctx.token.currentClass != TK_PERIOD) reportError(ctx, 65);

  const std::string key = upperCase(name);
  const std::string path = findExistingFile(ctx.platform, name);
  const IncludeEntry *entry = findRegistryEntry(ctx, key);
  if (path.empty()) {
    if (ctx.passNumber == 2) reportError(ctx, 2);
  } else if (entry != nullptr && entry->includedThisPass) {
    if (ctx.passNumber == 2) reportWarning(ctx, 501);
    finishSourceLine(ctx);
    readNextLine(ctx);
  } else {
    ctx.token.tokenColumn = s.position;
    pushInclude(ctx, name, path);
    markIncluded(ctx, key);
    readNextLine(ctx);
  }
  s.includeLock = false;
}

} // namespace

void includeDirective(Context &ctx) {
  SourceState &s = ctx.source;
  if (s.includeLock) return failDirective(ctx, 170);
  // The directive reads its own tokens up to its full stop, also when the
  // scanner met it while one token of the line was asked for in line mode
  // (the name after %MACRO, the token after %PAGE). In line mode the end of
  // the line would come back for ever and its option parser never end.
  const bool lineMode = s.lineMode();
  s.setReading(READING_LINE_MODE, false);
  readIncludeDirective(ctx);
  s.setReading(READING_LINE_MODE, lineMode);
}

void popInclude(Context &ctx) {
  SourceState &s = ctx.source;
  IncludeFrame &frame = s.includes.back();
  keepLineInHand(s); // which may lie in the buffer of the file
  closeInput(ctx.platform, frame.file);
  s.lineNumber = frame.lineNumber;
  s.lineOffset = frame.lineOffset;
  s.previousLineLength = frame.previousLineLength;
  s.includes.pop_back();
  s.includeCount = s.includes.size();
  s.readFile.file = s.includes.empty() ? &s.mainFile : &s.includes.back().file;
  ++s.includeChanges;
}

void closeAllIncludes(Context &ctx) {
  keepLineInHand(ctx.source); // which may lie in the buffer of one of them
  for (IncludeFrame &frame : ctx.source.includes) closeInput(ctx.platform, frame.file);
  ctx.source.includes.clear();
  ctx.source.includeCount = 0;
  ctx.source.readFile.file = &ctx.source.mainFile;
  ++ctx.source.includeChanges;
}

void clearIncludeMarks(Context &ctx) {
  for (IncludeEntry &entry : ctx.source.registry) entry.includedThisPass = false;
}

} // namespace zelkor
