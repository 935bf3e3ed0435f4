// Apart from the rest of the platform layer, so that only the programs that
// ask for a library's version link this in, not the plug-in.
#include "platform.h"

#include <cstring>
#include <string>
#include <windows.h>

std::string platformLibraryVersion(PlatformLibrary library) {
    HMODULE module = reinterpret_cast<HMODULE>(library);
    if (!module) return std::string();
    // Read from the loaded image: no version.dll, and no second copy of the file.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    // The fixed part follows the block's header and key, 32-bit aligned.
    for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, bytes + at, sizeof fixed);
        if (fixed.dwSignature != 0xFEEF04BD) continue;
        return std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed.dwFileVersionMS)) +
               "." + std::to_string(HIWORD(fixed.dwFileVersionLS)) + "." +
               std::to_string(LOWORD(fixed.dwFileVersionLS));
    }
    return std::string();
}
