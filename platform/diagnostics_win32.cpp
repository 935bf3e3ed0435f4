#include "diagnostics.h"

#include <windows.h>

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

std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string systemFolder(UINT (WINAPI* query)(LPSTR, UINT)) {
    char folder[MAX_PATH + 1];
    UINT length = query(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

// "X:\\..." or "\\\\server\\...", as the plug-in's own search takes them:
// anything else depends on the current folder or drive.
bool isAbsoluteFolder(const std::string& path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

std::string unquoted(const std::string& entry) {
    return entry.size() >= 2 && entry.front() == '"' && entry.back() == '"' ? entry.substr(1, entry.size() - 2) : entry;
}

void addFolder(std::vector<std::string>& folders, const std::string& folder) {
    if (folder.empty()) return;
    for (const std::string& known : folders)
        if (lstrcmpiA(known.c_str(), folder.c_str()) == 0) return;
    folders.push_back(folder);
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
    addFolder(folders, folderOf(platformProgramPath()));
    addFolder(folders, systemFolder(GetSystemDirectoryA));
    addFolder(folders, systemFolder(GetWindowsDirectoryA));
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return folders;
    std::string path(size, '\0');
    DWORD length = GetEnvironmentVariableA("PATH", &path[0], size);
    path.resize(length < size ? length : 0);
    std::string::size_type start = 0;
    while (start < path.size()) {
        std::string::size_type end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = unquoted(path.substr(start, end - start));
        if (isAbsoluteFolder(entry)) addFolder(folders, entry);
        start = end + 1;
    }
    return folders;
}
