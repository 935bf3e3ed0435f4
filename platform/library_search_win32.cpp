#include "library_search_win32.h"

#include "wide_text_win32.h"

namespace {

// "X:\..." or "\\server\...": anything else depends on the current folder or
// drive.
bool isAbsoluteFolder(const std::wstring& folder) {
    if (folder.size() >= 3 && folder[1] == L':' && isSeparator(folder[2])) return true;
    return folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1]);
}

// A search for one file name: the library once loaded, else why the last copy
// found could not be. A copy that cannot be loaded, such as one built for the
// other architecture, is passed over.
struct Search {
    const std::wstring& fileName;
    HMODULE module;
    DWORD failure;
};

// Visits the folder, unquoted, when it is absolute.
bool visitIfAbsolute(std::wstring folder, SearchFolderVisitor visit, void* context) {
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = folder.substr(1, folder.size() - 2);
    return isAbsoluteFolder(folder) && visit(folder, context);
}

bool visitProgramFolder(SearchFolderVisitor visit, void* context) {
    std::wstring path = moduleFileName(nullptr);
    while (!path.empty() && !isSeparator(path.back())) path.pop_back();
    return !path.empty() && visitIfAbsolute(path, visit, context);
}

bool visitSystemFolder(UINT(WINAPI* folderOf)(LPWSTR, UINT), SearchFolderVisitor visit, void* context) {
    const UINT size = folderOf(nullptr, 0);
    if (size == 0) return false;
    std::wstring folder(size, L'\0');
    const UINT length = folderOf(folder.data(), size);
    if (length == 0 || length >= size) return false;
    folder.resize(length);
    return visitIfAbsolute(folder, visit, context);
}

bool visitPathFolders(SearchFolderVisitor visit, void* context) {
    const std::wstring path = environmentVariable(L"PATH");
    for (size_t entry = 0; entry < path.size();) {
        size_t end = path.find(L';', entry);
        if (end == std::wstring::npos) end = path.size();
        if (visitIfAbsolute(path.substr(entry, end - entry), visit, context)) return true;
        entry = end + 1;
    }
    return false;
}

bool loadFromFolder(const std::wstring& folder, void* context) {
    Search& search = *static_cast<Search*>(context);
    std::wstring path = folder;
    if (!isSeparator(path.back())) path += L'\\';
    path = systemPath(path + search.fileName);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Its own dependencies are looked for in its folder and the system's,
    // never in the current folder, where anyone may have put a file.
    search.module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!search.module) search.failure = GetLastError();
    return search.module != nullptr;
}

}  // namespace

bool visitLibrarySearchFolders(SearchFolderVisitor visit, void* context) {
    return visitProgramFolder(visit, context) || visitSystemFolder(GetSystemDirectoryW, visit, context) ||
           visitSystemFolder(GetWindowsDirectoryW, visit, context) || visitPathFolders(visit, context);
}

HMODULE loadLibraryFromTrustedFolders(const std::wstring& fileName) {
    HMODULE loaded = nullptr;
    if (GetModuleHandleExW(0, fileName.c_str(), &loaded)) return loaded;
    Search search{fileName, nullptr, ERROR_MOD_NOT_FOUND};
    if (!visitLibrarySearchFolders(loadFromFolder, &search)) SetLastError(search.failure);
    return search.module;
}
