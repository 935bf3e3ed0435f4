#include "diagnostics.h"

#include <stdlib.h>
#include <windows.h>

#include "library_search_win32.h"
#include "wide_text_win32.h"

uint32_t platformProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

uint64_t platformThreadId() { return static_cast<uint64_t>(GetCurrentThreadId()); }

std::string platformEnvironmentVariable(const char* name) {
    return utf8FromWide(environmentVariable(wideFromUtf8(name).c_str()));
}

std::filesystem::path platformFileSystemPath(const std::string& path) {
    return std::filesystem::path(systemPath(wideFromUtf8(path.c_str(), path.size())));
}

PlatformFile platformOpenForAppend(const char* path) {
    if (!path || !*path) return kPlatformNoFile;
    HANDLE file = CreateFileW(systemPath(wideFromUtf8(path)).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kPlatformNoFile : reinterpret_cast<PlatformFile>(file);
}

// Writers through other handles, in this process (the tracer and the plug-in
// each hold one) or another, take turns on a byte far past any log's end: the
// system appends whole for a handle opened for appending only, and the turn
// keeps that so where appending is emulated (wine interleaves otherwise). A
// lock that cannot be had leaves the write to the system alone.
bool platformAppendToFile(PlatformFile file, const char* bytes, size_t size) {
    if (file == kPlatformNoFile || size > MAXDWORD) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    OVERLAPPED turn{};
    turn.Offset = 0xFFFFFFF0u;
    turn.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    DWORD written = 0;
    BOOL ok = WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr);
    if (locked) UnlockFileEx(handle, 0, 1, 0, &turn);
    return ok && written == size;
}

void platformCloseFile(PlatformFile file) {
    if (file != kPlatformNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

namespace {

// Collects the plug-in's search folders, each once.
bool addFolder(const std::wstring& found, void* context) {
    std::vector<std::wstring>& folders = *static_cast<std::vector<std::wstring>*>(context);
    std::wstring folder = found;
    // The program's folder comes with its trailing separator.
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    for (const std::wstring& known : folders)
        if (lstrcmpiW(known.c_str(), folder.c_str()) == 0) return false;
    folders.push_back(folder);
    return false;
}

}  // namespace

std::string platformModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return std::string();
    return utf8FromWide(moduleFileName(module));
}

bool platformKeepLoadedUntilExit(const void* address) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCWSTR>(address), &module) != 0;
}

std::string platformProgramPath() { return utf8FromWide(moduleFileName(nullptr)); }

std::string platformLoadedLibraryPath(const char* fileName) {
    HMODULE module = fileName ? GetModuleHandleW(systemPath(wideFromUtf8(fileName)).c_str()) : nullptr;
    return module ? utf8FromWide(moduleFileName(module)) : std::string();
}

std::vector<std::string> platformLibrarySearchFolders() {
    std::vector<std::wstring> found;
    visitLibrarySearchFolders(addFolder, &found);
    std::vector<std::string> folders;
    folders.reserve(found.size());
    for (const std::wstring& folder : found) folders.push_back(utf8FromWide(folder));
    return folders;
}

uint64_t platformFileSize(PlatformFile file) {
    LARGE_INTEGER size{};
    if (file == kPlatformNoFile || !GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

bool platformReplaceFile(const char* from, const char* to) {
    return from && to &&
           MoveFileExW(systemPath(wideFromUtf8(from)).c_str(), systemPath(wideFromUtf8(to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

// Both the process's block and the C library's copy, which getenv reads.
void platformSetEnvironment(const char* name, const char* value) {
    if (!name || !value) return;
    const std::wstring wideName = wideFromUtf8(name);
    const std::wstring wideValue = wideFromUtf8(value);
    SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
    _wputenv_s(wideName.c_str(), wideValue.c_str());
}
