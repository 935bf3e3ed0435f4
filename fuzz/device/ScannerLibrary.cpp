// The scanner library of the fuzz build: every entry point asks the table
// that the fuzz target connected; unconnected, every call fails.
#include "ScannerTable.h"

namespace {
const FuzzScannerTable* connected = nullptr;
}

extern "C" void fuzzScannerConnect(const FuzzScannerTable* table) { connected = table; }

#define FUZZ_FORWARD(result, name, params, args) \
    extern "C" result FTR_API name params { return connected ? connected->name args : result(); }
FTR_SCAN_ENTRY_POINTS(FUZZ_FORWARD)
#undef FUZZ_FORWARD
