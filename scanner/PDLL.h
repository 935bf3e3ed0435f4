// A library loaded by file name, with a load count.
#ifndef SCANNER_PDLL_H
#define SCANNER_PDLL_H

#include <cstdint>

#include "platform/platform.h"

class PDLL {
public:
    PDLL() = default;
    // Loads the library when the count goes from 0 to 1 and a name is stored;
    // true only for the call that actually got a handle.
    virtual bool loadLibrary();
    // Lowers the count; at 0 frees the library and the stored name.
    virtual void releaseLibrary();
    virtual ~PDLL();

    PDLL(const PDLL&) = delete;
    PDLL& operator=(const PDLL&) = delete;

    // Refused (false) while loaded. A name that cannot be copied leaves the
    // object unnamed and answers false.
    bool setLibraryName(const char* name);

    PlatformLibrary loadedModule() const { return moduleHandle; }
    const char* storedName() const { return libraryName; }
    int32_t currentLoadCount() const { return loadCount; }
    // Renewed by every load that gets a handle, and never 0 after one: what
    // was looked up under one stamp belongs to that load of the library only.
    uint64_t stamp() const { return loadStamp; }

protected:
    PlatformLibrary moduleHandle = nullptr;
    char* libraryName = nullptr;
    int32_t loadCount = 0;
    // The number of loads that got a handle: 0 until the first, and too wide
    // to wrap in the life of a process.
    uint64_t loadStamp = 0;

private:
    void freeName();
};

#endif
