/*
 * Maps entry point names to indexes by exact, case-sensitive search, and indexes back to names.
 */
#include "EntryPointTable.h"

#include <cstring>

namespace emu {
namespace {

// Expands the same list as the EntryPoint enum, so each name sits at its own index.
const char* const kNames[kEntryPointCount] = {
#define EMU_ENTRY_NAME(result, name, params, args) #name,
    FTR_SCAN_ENTRY_POINTS(EMU_ENTRY_NAME)
#undef EMU_ENTRY_NAME
};

}  // namespace

int entryPointIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kEntryPointCount; ++i)
        if (std::strcmp(kNames[i], name) == 0) return i;
    return -1;
}

const char* entryPointName(int index) { return index >= 0 && index < kEntryPointCount ? kNames[index] : ""; }

}  // namespace emu
