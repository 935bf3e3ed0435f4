// The entry points by index, for counters, failure injection and scenarios.
#ifndef EMULATOR_ENTRYPOINTTABLE_H
#define EMULATOR_ENTRYPOINTTABLE_H

#include "../scanner/ScanApi.h"

namespace emu {

enum EntryPoint : int {
#define EMU_ENTRY_INDEX(result, name, params, args) k_##name,
    FTR_SCAN_ENTRY_POINTS(EMU_ENTRY_INDEX)
#undef EMU_ENTRY_INDEX
        kEntryPointCount
};

// The index of the named entry point, or -1.
int entryPointIndex(const char* name);
const char* entryPointName(int index);

}  // namespace emu

#endif
