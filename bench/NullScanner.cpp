// Every scanner entry point, doing nothing and answering 0.
#include "scanner/ScanApi.h"

#define NULL_SCANNER_ENTRY(result, name, params, args) \
    extern "C" __attribute__((visibility("default"))) result FTR_API name params { return result(); }
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
FTR_SCAN_ENTRY_POINTS(NULL_SCANNER_ENTRY)
