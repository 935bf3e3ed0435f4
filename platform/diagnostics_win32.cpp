#include "diagnostics.h"

#include <signal.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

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
    HANDLE file = CreateFileW(systemPath(wideFromUtf8(path)).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // Trimming makes "C:\App\" and "C:\App" compare equal, while the three characters of "C:\"
    // stay whole. The comparison ignores case. The answer is false even for a new folder, because
    // true would end the visit.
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
    // UNCHANGED_REFCOUNT leaves the module's load count alone, so no FreeLibrary is owed.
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
    // Null must not reach moduleFileName, where it stands for the program itself.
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
    // An answer of 0 can mean an empty file or a failed query.
    if (file == kPlatformNoFile || !GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

// Without MOVEFILE_COPY_ALLOWED, a move to another volume fails.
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
    // An empty value removes the variable here instead of storing an empty one.
    _wputenv_s(wideName.c_str(), wideValue.c_str());
}

namespace {

std::string systemReason(DWORD code) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.'))
        --length;
    if (length == 0) return "error " + std::to_string(code);
    return utf8FromWide(text, length);
}

bool writeAll(HANDLE file, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool platformAppendWhole(PlatformFile file, const void* bytes, size_t size, std::string& reason) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    if (file == kPlatformNoFile) {
        reason = systemReason(ERROR_INVALID_HANDLE);
        return false;
    }
    // A handle that may only append cannot be flushed; the bytes are then
    // left to the system's cache, as any append-only log's are.
    if (writeAll(handle, static_cast<const unsigned char*>(bytes), size) &&
        (FlushFileBuffers(handle) || GetLastError() == ERROR_ACCESS_DENIED))
        return true;
    reason = systemReason(GetLastError());
    return false;
}

bool platformWriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string& reason) {
    static volatile LONG serial = 0;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = wideFromUtf8((path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(InterlockedIncrement(&serial)))
                                     .c_str());
        file = CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason(GetLastError());
        return false;
    }
    bool written = writeAll(file, static_cast<const unsigned char*>(bytes), size) && FlushFileBuffers(file);
    DWORD failure = GetLastError();
    CloseHandle(file);
    if (written && !MoveFileExW(systemPath(temporary).c_str(), systemPath(wideFromUtf8(path.c_str())).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        failure = GetLastError();
    }
    if (!written) {
        DeleteFileW(systemPath(temporary).c_str());
        reason = systemReason(failure);
        return false;
    }
    return true;
}

namespace {

void (*stopHandler)() = nullptr;
HANDLE stopHandledEvent = nullptr;
// The system allows a closing console about five seconds.
const DWORD kStopAnswerWaitMs = 4000;

void onStopSignal(int signal) {
    // The C library resets the handler before calling it.
    (void)::signal(signal, onStopSignal);
    if (stopHandler) stopHandler();
}

BOOL WINAPI onConsoleControl(DWORD event) {
    if (stopHandler) stopHandler();
    switch (event) {
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Returning lets the system end the process: not before the capture
            // is finalized and its report written.
            if (stopHandledEvent) WaitForSingleObject(stopHandledEvent, kStopAnswerWaitMs);
            return TRUE;
        default: return TRUE;
    }
}

}  // namespace

void platformInstallStopHandler(void (*stop)()) {
    stopHandler = stop;
    if (!stopHandledEvent) stopHandledEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    (void)::signal(SIGINT, onStopSignal);
    (void)::signal(SIGTERM, onStopSignal);
    (void)SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void platformStopHandled() {
    if (stopHandledEvent) SetEvent(stopHandledEvent);
}

PlatformLoadTrial platformTryLoadInChildProcess(const std::string&, const char*) { return PlatformLoadTrial(); }

namespace {

// The plug-in takes a loaded library by its base name (GetModuleHandle): a
// file of another name is loaded once more as a copy under that name, in a
// private folder of the user's temporary folder. A copy cannot be deleted
// while loaded; those of runs that have ended are swept at the next.
const wchar_t kPreloadPrefix[] = L"zocap-preload-";

std::wstring temporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

void sweepEndedCopies(const std::wstring& temporary) {
    WIN32_FIND_DATAW found{};
    HANDLE folders = FindFirstFileW((temporary + kPreloadPrefix + L"*").c_str(), &found);
    if (folders == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::wstring folder = temporary + found.cFileName;
        WIN32_FIND_DATAW inner{};
        HANDLE files = FindFirstFileW((folder + L"\\*").c_str(), &inner);
        if (files != INVALID_HANDLE_VALUE) {
            do {
                if (!(inner.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    (void)DeleteFileW((folder + L"\\" + inner.cFileName).c_str());
            } while (FindNextFileW(files, &inner));
            FindClose(files);
        }
        (void)RemoveDirectoryW(folder.c_str());
    } while (FindNextFileW(folders, &found));
    FindClose(folders);
}

HMODULE loadCopyNamed(const std::string& path, const std::wstring& name) {
    const std::wstring temporary = temporaryFolder();
    if (temporary.empty()) return nullptr;
    sweepEndedCopies(temporary);
    const std::wstring folder =
        temporary + kPreloadPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return nullptr;
    const std::wstring copy = folder + L"\\" + name;
    HMODULE loaded = nullptr;
    if (CopyFileW(systemPath(wideFromUtf8(path.c_str())).c_str(), copy.c_str(), TRUE))
        loaded = LoadLibraryExW(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loaded) {
        (void)DeleteFileW(copy.c_str());
        (void)RemoveDirectoryW(folder.c_str());
    }
    return loaded;
}

}  // namespace

PlatformLibrary platformLoadLibraryAs(const char* path, const char* fileName) {
    if (!path || !fileName) return nullptr;
    PlatformLibrary given = platformLoadLibrary(path);
    if (!given) return nullptr;
    const std::wstring name = wideFromUtf8(fileName);
    HMODULE byName = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name.c_str(), &byName)) return given;
    // Its imports are loaded already, from its own folder: the copy takes them by name.
    HMODULE copy = loadCopyNamed(path, name);
    if (!copy) return given;
    FreeLibrary(static_cast<HMODULE>(given));
    return copy;
}
