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

// A search for one file name: the library once loaded, else why the last copy
// found could not be. A copy that cannot be loaded, such as one built for the
// other architecture, is passed over.
struct Search {
    const char* fileName;
    HMODULE module;
    DWORD failure;
};

// A folder given by its first `length` characters, unquoted, when it is
// absolute; anything else depends on the current folder or drive.
bool visitIfAbsolute(const char* folder, size_t length, SearchFolderVisitor visit, void* context) {
    if (length >= 2 && folder[0] == '"' && folder[length - 1] == '"') {
        ++folder;
        length -= 2;
    }
    return isAbsoluteFolder(folder, length) && visit(folder, length, context);
}

bool visitProgramFolder(SearchFolderVisitor visit, void* context) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    while (length > 0 && !isSeparator(path[length - 1])) --length;
    return length > 0 && visitIfAbsolute(path, length, visit, context);
}

bool visitSystemFolder(UINT(WINAPI* folderOf)(LPSTR, UINT), SearchFolderVisitor visit, void* context) {
    char folder[MAX_PATH];
    UINT length = folderOf(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    return visitIfAbsolute(folder, length, visit, context);
}

bool visitPathFolders(SearchFolderVisitor visit, void* context) {
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return false;
    char* path = new (std::nothrow) char[size];
    if (!path) return false;
    bool found = false;
    DWORD length = GetEnvironmentVariableA("PATH", path, size);
    if (length > 0 && length < size) {
        for (const char* entry = path; !found && *entry;) {
            const char* end = std::strchr(entry, ';');
            size_t entryLength = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
            found = visitIfAbsolute(entry, entryLength, visit, context);
            entry += entryLength + (end ? 1 : 0);
        }
    }
    delete[] path;
    return found;
}

bool loadFromFolder(const char* folder, size_t length, void* context) {
    Search& search = *static_cast<Search*>(context);
    char path[MAX_PATH];
    size_t nameLength = std::strlen(search.fileName);
    bool needsSeparator = !isSeparator(folder[length - 1]);
    if (length + needsSeparator + nameLength >= sizeof path) return false;
    std::memcpy(path, folder, length);
    if (needsSeparator) path[length++] = '\\';
    std::memcpy(path + length, search.fileName, nameLength + 1);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Its own dependencies are looked for in its folder and the system's,
    // never in the current folder, where anyone may have put a file.
    search.module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!search.module) search.failure = GetLastError();
    return search.module != nullptr;
}

}  // namespace

bool visitLibrarySearchFolders(SearchFolderVisitor visit, void* context) {
    return visitProgramFolder(visit, context) || visitSystemFolder(GetSystemDirectoryA, visit, context) ||
           visitSystemFolder(GetWindowsDirectoryA, visit, context) || visitPathFolders(visit, context);
}

HMODULE loadLibraryFromTrustedFolders(const char* fileName) {
    HMODULE loaded = nullptr;
    if (GetModuleHandleExA(0, fileName, &loaded)) return loaded;
    Search search{fileName, nullptr, ERROR_MOD_NOT_FOUND};
    if (!visitLibrarySearchFolders(loadFromFolder, &search)) SetLastError(search.failure);
    return search.module;
}
