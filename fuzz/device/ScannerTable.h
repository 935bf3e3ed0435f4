// The fuzz build's ftrScanAPI.dll forwards each entry point through this
// table, which the fuzz target installs; its answers so come from the input.
#ifndef FUZZ_DEVICE_SCANNERTABLE_H
#define FUZZ_DEVICE_SCANNERTABLE_H

#include "scanner/ScanApi.h"

struct FuzzScannerTable {
#define FUZZ_TABLE_ENTRY(result, name, params, args) result(FTR_API* name) params;
    FTR_SCAN_ENTRY_POINTS(FUZZ_TABLE_ENTRY)
#undef FUZZ_TABLE_ENTRY
};

extern "C" typedef void (*FuzzScannerConnectFunction)(const FuzzScannerTable* table);
const char* const kFuzzScannerConnectName = "fuzzScannerConnect";

#endif
