#include "driver/context.h"

namespace zelkor {

std::string interfaceTableFileName(const Context &ctx) { return ctx.names.baseName + ".TAB"; }

std::string symbolFileName(const Context &ctx) { return ctx.names.baseName + ".SYM"; }

void consoleLine(Context &ctx, std::string_view text) {
  ctx.platform.writeConsole(text);
  ctx.platform.writeConsole("\n");
}

namespace {

void printBanner(Context &ctx) {
  consoleLine(ctx, BANNER);
  consoleLine(ctx, BANNER_SECOND_LINE);
}

void writeListingTables(Context &ctx) {
  writeRomMap(ctx);
  listEntryMap(ctx);
  listLabels(ctx);
  listMacros(ctx);
}

// Output files are buffered; the listing is flushed before the object file's
// fate is decided, so that a full disk is noticed while it still matters.
void flushListing(Context &ctx) {
  OutputFile &listing = ctx.listing.file;
  if (isOpen(listing) && !listing.failed && !flushOutput(ctx.platform, listing))
    reportWriteFailure(ctx, listing.path);
}

// A file of the run failed after the results were written: none of them
// survives. The symbol file an incremental run loaded is its input and stays.
void discardResults(Context &ctx) {
  deleteObjectFile(ctx);
  ctx.platform.files.remove(interfaceTableFileName(ctx));
  if (!ctx.options.incremental) ctx.platform.files.remove(symbolFileName(ctx));
}

void writeResultFiles(Context &ctx) {
  if (ctx.diagnostics.runErrors.any()) {
    deleteObjectFile(ctx);
    return;
  }
  writeInterfaceTable(ctx);
  if (ctx.options.tablesEnabled && !ctx.options.incremental)
    writeSymbolFile(ctx, symbolFileName(ctx));
  if (ctx.diagnostics.runErrors.any()) discardResults(ctx);
}

void closeFileChecked(Context &ctx, OutputFile &file) {
  if (!isOpen(file)) return;
  const bool failedBefore = file.failed;
  if (!closeOutput(ctx.platform, file) && !failedBefore) reportWriteFailure(ctx, file.path);
}

// The summary's last lines go to the listing, and the listing's last bytes
// reach the disk only when it is closed: a listing that fails at its close
// fails the run, so the console verdict waits until then.
void summarizeAndCloseListing(Context &ctx) {
  writeSummary(ctx);
  const bool failedBefore = ctx.writeFailed;
  closeFileChecked(ctx, ctx.listing.file);
  if (ctx.writeFailed && !failedBefore) {
    discardResults(ctx);
    ctx.exitCode = 5;
    return;
  }
  printVerdict(ctx);
}

} // namespace

void runAssembly(Context &ctx, std::span<const std::string> args) {
  initObjectFile(ctx);
  printBanner(ctx);
  if (!readCommandLine(ctx, args)) {
    // Nothing of a refused run may look like a result.
    deleteObjectFile(ctx);
    terminate(ctx, 1);
  }
  resetDiagnostics(ctx);
  // A stale output file that could not be deleted stays an error of the run.
  if (ctx.writeFailed) ctx.diagnostics.runErrors.set(WRITE_FAILED_ERROR);
  restartInput(ctx);
  clearCodeUsed(ctx);
  clearSymbolTable(ctx);
  clearStatementCarry(ctx);
  if (ctx.options.incremental)
    loadSymbolFile(ctx, symbolFileName(ctx));
  else
    runPass(ctx, 1);
  runPass(ctx, 2);
  finishSourceLine(ctx);
  buildEntryTable(ctx);
  if (ctx.options.listingEnabled) writeListingTables(ctx);
  flushListing(ctx);
  finishObjectFile(ctx);
  writeResultFiles(ctx);
  summarizeAndCloseListing(ctx);
  // The run is complete: it ends as terminate ends it, without the throw.
  ctx.exitCode = closeRun(ctx, ctx.exitCode);
}

int runZelkor(Context &ctx, std::span<const std::string> args) {
  try {
    runAssembly(ctx, args);
  } catch (const RunEnded &end) {
    return end.exitCode;
  }
  return ctx.exitCode;
}

void terminate(Context &ctx, int exitCode) { throw RunEnded{closeRun(ctx, exitCode)}; }

int closeRun(Context &ctx, int exitCode) {
  const bool failedBefore = ctx.writeFailed;
  ctx.srecord.writing = false;
  closeFileChecked(ctx, ctx.srecord.file);
  keepLineInHand(ctx.source); // which may lie in the buffer of an input file
  closeInput(ctx.platform, ctx.source.mainFile);
  closeAllIncludes(ctx);
  closeFileChecked(ctx, ctx.listing.file);
  if (ctx.writeFailed && !failedBefore) {
    // A file failed only while it was being closed: the run still fails.
    deleteObjectFile(ctx);
    if (exitCode == 0) exitCode = 5;
  }
  if (ctx.platform.flushConsole) ctx.platform.flushConsole();
  return exitCode;
}

void fatalStop(Context &ctx, bool force) {
  if (!force && !ctx.options.stopOnError) return;
  reportError(ctx, 225);
  finishSourceLine(ctx);
  deleteObjectFile(ctx);
  terminate(ctx, 3);
}

} // namespace zelkor
