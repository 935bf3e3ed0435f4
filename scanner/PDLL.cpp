#include "PDLL.h"

#include <cstring>
#include <new>

PDLL::~PDLL() {
    // The library is freed here whatever the count, even if some loads were never released.
    loadCount = 0;
    if (moduleHandle) {
        platformFreeLibrary(moduleHandle);
        moduleHandle = nullptr;
    }
    freeName();
}

bool PDLL::setLibraryName(const char* name) {
    if (moduleHandle) return false;
    freeName();
    if (!name) return true;
    size_t length = std::strlen(name);
    libraryName = new (std::nothrow) char[length + 1];
    if (!libraryName) return false;
    std::memcpy(libraryName, name, length + 1);
    return true;
}

// A count rather than the clock: two loads within one tick would share a
// clock reading, and the second would find the first one's addresses valid.
bool PDLL::loadLibrary() {
    ++loadCount;
    if (loadCount != 1 || !libraryName) return false;
    moduleHandle = platformLoadLibrary(libraryName);
    if (!moduleHandle) return false;
    ++loadStamp;
    return true;
}

void PDLL::releaseLibrary() {
    if (loadCount == 0) return;
    --loadCount;
    if (loadCount >= 1) return;
    if (moduleHandle) platformFreeLibrary(moduleHandle);
    moduleHandle = nullptr;
    freeName();
}

void PDLL::freeName() {
    delete[] libraryName;
    libraryName = nullptr;
}
