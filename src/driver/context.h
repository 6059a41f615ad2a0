// All state of one run. A run (or a test) creates one Context and every
// operation receives it by reference; nothing lives in globals.
#pragma once

#include "assembler/assembler.h"
#include "diagnostics/diagnostics.h"
#include "directives/directives.h"
#include "driver/driver.h"
#include "output/output.h"
#include "platform/platform.h"
#include "source/keyword_tables.h"
#include "source/source.h"
#include "symbols/symbols.h"

namespace zelkor {

struct Context {
  Platform platform;
  Options options;
  FileNames names;
  SourceState source;
  CurrentToken token;
  ScannerState scanner;
  SymbolTable symbols;
  MacroState macros;
  AssemblerState store;
  DirectiveState directives;
  EntryState entries;
  DiagnosticsState diagnostics;
  ListingState listing;
  SrecordState srecord;
  InterfaceTableState interfaceTable;
  int passNumber = 1;
  int exitCode = 0;
  bool writeFailed = false; // an output file could not be written or closed
};

} // namespace zelkor
