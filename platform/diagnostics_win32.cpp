#include "diagnostics.h"

#include <stdlib.h>
#include <windows.h>

#include "library_search_win32.h"

uint32_t platformProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

uint64_t platformThreadId() { return static_cast<uint64_t>(GetCurrentThreadId()); }

PlatformFile platformOpenForAppend(const char* path) {
    if (!path || !*path) return kPlatformNoFile;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kPlatformNoFile : reinterpret_cast<PlatformFile>(file);
}

bool platformAppendToFile(PlatformFile file, const char* bytes, size_t size) {
    if (file == kPlatformNoFile || size > MAXDWORD) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(reinterpret_cast<HANDLE>(file), bytes, static_cast<DWORD>(size), &written, nullptr);
    return ok && written == size;
}

void platformCloseFile(PlatformFile file) {
    if (file != kPlatformNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

namespace {

std::string moduleFileName(HMODULE module) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

// Collects the plug-in's search folders, each once.
bool addFolder(const char* name, size_t length, void* context) {
    std::vector<std::string>& folders = *static_cast<std::vector<std::string>*>(context);
    std::string folder(name, length);
    // The program's folder comes with its trailing separator.
    if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    for (const std::string& known : folders)
        if (lstrcmpiA(known.c_str(), folder.c_str()) == 0) return false;
    folders.push_back(folder);
    return false;
}

}  // namespace

std::string platformModulePathOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return std::string();
    return moduleFileName(module);
}

std::string platformProgramPath() { return moduleFileName(nullptr); }

std::string platformLoadedLibraryPath(const char* fileName) {
    HMODULE module = fileName ? GetModuleHandleA(fileName) : nullptr;
    return module ? moduleFileName(module) : std::string();
}

std::vector<std::string> platformLibrarySearchFolders() {
    std::vector<std::string> folders;
    visitLibrarySearchFolders(addFolder, &folders);
    return folders;
}

uint64_t platformFileSize(PlatformFile file) {
    LARGE_INTEGER size{};
    if (file == kPlatformNoFile || !GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

bool platformReplaceFile(const char* from, const char* to) {
    return from && to && MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// Both the process's block and the C library's copy, which getenv reads.
void platformSetEnvironment(const char* name, const char* value) {
    if (!name || !value) return;
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value);
}
