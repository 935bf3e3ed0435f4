#include "library_search_win32.h"

#include <cstring>
#include <new>

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "X:\..." or "\\server\...": anything else depends on the current folder or
// drive.
bool isAbsoluteFolder(const char* folder, size_t length) {
    if (length >= 3 && folder[1] == ':' && isSeparator(folder[2])) return true;
    return length >= 2 && isSeparator(folder[0]) && isSeparator(folder[1]);
}

HMODULE loadFromFolder(const char* folder, size_t length, const char* fileName) {
    if (length >= 2 && folder[0] == '"' && folder[length - 1] == '"') {
        ++folder;
        length -= 2;
    }
    if (!isAbsoluteFolder(folder, length)) return nullptr;
    char path[MAX_PATH];
    size_t nameLength = std::strlen(fileName);
    bool needsSeparator = !isSeparator(folder[length - 1]);
    if (length + needsSeparator + nameLength >= sizeof path) return nullptr;
    std::memcpy(path, folder, length);
    if (needsSeparator) path[length++] = '\\';
    std::memcpy(path + length, fileName, nameLength + 1);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
    // Its own dependencies are looked for in its folder first.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE loadFromProgramFolder(const char* fileName) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    while (length > 0 && !isSeparator(path[length - 1])) --length;
    return length > 0 ? loadFromFolder(path, length, fileName) : nullptr;
}

HMODULE loadFromSystemFolder(UINT(WINAPI* folderOf)(LPSTR, UINT), const char* fileName) {
    char folder[MAX_PATH];
    UINT length = folderOf(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return loadFromFolder(folder, length, fileName);
}

HMODULE loadFromPathFolders(const char* fileName) {
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return nullptr;
    char* path = new (std::nothrow) char[size];
    if (!path) return nullptr;
    HMODULE module = nullptr;
    DWORD length = GetEnvironmentVariableA("PATH", path, size);
    if (length > 0 && length < size) {
        for (const char* entry = path; !module && *entry;) {
            const char* end = std::strchr(entry, ';');
            size_t entryLength = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
            module = loadFromFolder(entry, entryLength, fileName);
            entry += entryLength + (end ? 1 : 0);
        }
    }
    delete[] path;
    return module;
}

}  // namespace

HMODULE loadLibraryFromTrustedFolders(const char* fileName) {
    HMODULE module = nullptr;
    if (GetModuleHandleExA(0, fileName, &module)) return module;
    module = loadFromProgramFolder(fileName);
    if (!module) module = loadFromSystemFolder(GetSystemDirectoryA, fileName);
    if (!module) module = loadFromSystemFolder(GetWindowsDirectoryA, fileName);
    if (!module) module = loadFromPathFolders(fileName);
    return module;
}
