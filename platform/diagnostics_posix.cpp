#include "diagnostics.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

uint32_t platformProcessId() { return static_cast<uint32_t>(getpid()); }

uint64_t platformThreadId() {
#ifdef SYS_gettid
    return static_cast<uint64_t>(syscall(SYS_gettid));
#else
    // pthread_self tells threads apart only within this process.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pthread_self()));
#endif
}

std::string platformEnvironmentVariable(const char* name) {
    const char* value = name ? std::getenv(name) : nullptr;
    return value ? std::string(value) : std::string();
}

std::vector<std::string> platformCommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path platformFileSystemPath(const std::string& path) { return std::filesystem::u8path(path); }

PlatformFile platformOpenForAppend(const char* path) {
    if (!path || !*path) return kPlatformNoFile;
    // No symbolic link as the last step: a log in a shared temporary folder
    // must not be turned into a write to someone else's file.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    return fd < 0 ? kPlatformNoFile : static_cast<PlatformFile>(fd);
}

bool platformAppendToFile(PlatformFile file, const char* bytes, size_t size) {
    if (file == kPlatformNoFile) return false;
    // O_APPEND puts each write at the end of the file. A short write is not continued, since
    // another writer's bytes may already follow it.
    ssize_t written = write(static_cast<int>(file), bytes, size);
    return written >= 0 && static_cast<size_t>(written) == size;
}

void platformCloseFile(PlatformFile file) {
    if (file != kPlatformNoFile) close(static_cast<int>(file));
}

namespace {

std::string absolutePath(const char* path) {
    if (!path || !*path) return std::string();
    char resolved[PATH_MAX];
    // realpath fails for a path that does not exist, among others; the path is then given back as
    // it came.
    return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

void addFolder(std::vector<std::string>& folders, const std::string& folder) {
    for (const std::string& known : folders)
        if (known == folder) return;
    folders.push_back(folder);
}

// An empty entry of LD_LIBRARY_PATH is the current directory, as for ld.so.
void addEnvironmentFolders(std::vector<std::string>& folders, const char* list) {
    if (!list) return;
    std::string entries = list;
    std::string::size_type start = 0;
    // The bound includes size() so that an entry after a closing separator counts: "/a:" gives /a,
    // then the current directory.
    while (start <= entries.size()) {
        std::string::size_type end = entries.find_first_of(":;", start);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(start, end - start);
        addFolder(folders, entry.empty() ? std::string(".") : entry);
        start = end + 1;
    }
}

}  // namespace

std::string platformModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return std::string();
    return absolutePath(info.dli_fname);
}

bool platformKeepLoadedUntilExit(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    // Not loaded anew: only the one already loaded is marked.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

std::string platformProgramPath() { return absolutePath("/proc/self/exe"); }

std::string platformLoadedLibraryPath(const char* fileName) {
    if (!fileName) return std::string();
    // RTLD_NOLOAD loads nothing but still adds a reference to a library it finds; dlclose below
    // gives it back.
    void* handle = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return std::string();
    std::string path;
    struct link_map* map = nullptr;
    // The link map belongs to the loaded library, so its name is copied before dlclose.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = absolutePath(map->l_name);
    dlclose(handle);
    return path;
}

// The loader's own list for a load made from the program: LD_LIBRARY_PATH's
// folders, the program's run path, and the system's default folders. The
// cache is no list of folders: it holds lib*.so* names only.
std::vector<std::string> platformLibrarySearchFolders() {
    std::vector<std::string> folders;
    addEnvironmentFolders(folders, std::getenv("LD_LIBRARY_PATH"));
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (program && dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<unsigned char> storage(size.dls_size);
        Dl_serinfo* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                if (info->dls_serpath[i].dls_name && *info->dls_serpath[i].dls_name)
                    addFolder(folders, info->dls_serpath[i].dls_name);
    }
    if (program) dlclose(program);
    return folders;
}

namespace {

bool readAll(int fd, std::string& text) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (text.size() < 65536) text.append(chunk, static_cast<size_t>(got));
    }
}

// In the child: only async-signal-safe calls after the fork but for the
// loader's, which the child has to itself (the doctor runs no other thread).
[[noreturn]] void tryLoad(int out, const std::string& preload, const char* fileName) {
    std::string answer;
    void* first = preload.empty() ? nullptr : dlopen(preload.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!preload.empty() && !first) {
        const char* why = dlerror();
        answer = std::string("E") + (why ? why : "");
    } else {
        void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        const char* why = library ? nullptr : dlerror();
        struct link_map* map = nullptr;
        if (library && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            answer = std::string("L") + absolutePath(map->l_name);
        else answer = std::string("E") + (why ? why : "");
    }
    const char* at = answer.data();
    size_t left = answer.size();
    while (left > 0) {
        const ssize_t put = write(out, at, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        at += put;
        left -= static_cast<size_t>(put);
    }
    _exit(0);
}

}  // namespace

PlatformLoadTrial platformTryLoadInChildProcess(const std::string& preload, const char* fileName) {
    PlatformLoadTrial trial;
    int ends[2];
    if (!fileName || pipe2(ends, O_CLOEXEC) != 0) return trial;
    (void)std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return trial;
    }
    if (child == 0) {
        close(ends[0]);
        tryLoad(ends[1], preload, fileName);
    }
    close(ends[1]);
    std::string answer;
    readAll(ends[0], answer);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer.empty()) {
        trial.tried = true;
        trial.message = WIFSIGNALED(status)
                            ? "the load ended the process with signal " + std::to_string(WTERMSIG(status))
                            : "the load ended the process";
        return trial;
    }
    trial.tried = true;
    trial.loaded = answer[0] == 'L';
    (trial.loaded ? trial.path : trial.message) = answer.substr(1);
    return trial;
}

uint64_t platformFileSize(PlatformFile file) {
    struct stat status {};
    // An empty file also answers 0, so a caller cannot tell it from a failure.
    if (file == kPlatformNoFile || fstat(static_cast<int>(file), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

// rename replaces an existing target in one step, and fails when the two names lie on different
// file systems.
bool platformReplaceFile(const char* from, const char* to) { return from && to && rename(from, to) == 0; }

void platformSetEnvironment(const char* name, const char* value) {
    // The tool and the tests set their variables before they start a thread.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    if (name && value) setenv(name, value, 1);
}

namespace {

bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Unique to the process and the call, so that two writers never share one.
int createTemporaryBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The rename is lasting only once the folder's entry is on the disk too.
void flushFolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool platformAppendWhole(PlatformFile file, const void* bytes, size_t size, std::string& reason) {
    const int fd = static_cast<int>(file);
    if (file != kPlatformNoFile && writeAll(fd, static_cast<const unsigned char*>(bytes), size) && fsync(fd) == 0)
        return true;
    reason = std::generic_category().message(file == kPlatformNoFile ? EBADF : errno);
    return false;
}

bool platformWriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string& reason) {
    std::string temporary;
    const int fd = createTemporaryBeside(path, temporary);
    if (fd < 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    bool written = writeAll(fd, static_cast<const unsigned char*>(bytes), size) && fsync(fd) == 0;
    int failure = errno;
    if (close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        reason = std::generic_category().message(failure);
        return false;
    }
    flushFolderOf(path);
    return true;
}

namespace {
void (*stopHandler)() = nullptr;
extern "C" void onStopSignal(int) {
    if (stopHandler) stopHandler();
}
}  // namespace

void platformInstallStopHandler(void (*stop)()) {
    stopHandler = stop;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns, and the loop sees the flag.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

// Nothing waits on POSIX: a signal handler returns at once.
void platformStopHandled() {}

namespace {

const char* const kPreloadFolderVariable = "ZOCAP_PRELOAD_FOLDER";
const char* const kSavedLibraryPathVariable = "ZOCAP_PRELOAD_SAVED_LD_LIBRARY_PATH";
const char* const kNoLibraryPath = "\x01unset";

// NOLINTBEGIN(concurrency-mt-unsafe): the tool sets its environment before it starts a thread.
void restoreLibraryPath() {
    const char* saved = std::getenv(kSavedLibraryPathVariable);
    if (saved && std::strcmp(saved, kNoLibraryPath) == 0) unsetenv("LD_LIBRARY_PATH");
    else if (saved) setenv("LD_LIBRARY_PATH", saved, 1);
    unsetenv(kSavedLibraryPathVariable);
    unsetenv(kPreloadFolderVariable);
}

// The run started again for a preload: the link made the library known by
// the name; it is taken through it, and the folder goes.
void* takePreloaded(const std::string& folder, const char* fileName) {
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    const std::string link = folder + "/" + fileName;
    unlink(link.c_str());
    rmdir(folder.c_str());
    restoreLibraryPath();
    return library;
}

std::vector<std::string> ownArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
    return arguments;
}

void startAgainWithLink(const char* path, const char* fileName) {
    const std::vector<std::string> arguments = ownArguments();
    char resolved[PATH_MAX];
    if (arguments.empty() || !realpath(path, resolved)) return;
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/zocap-preload-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    const std::string link = pattern + "/" + fileName;
    if (symlink(resolved, link.c_str()) != 0) {
        rmdir(pattern.c_str());
        return;
    }
    const char* before = std::getenv("LD_LIBRARY_PATH");
    setenv(kSavedLibraryPathVariable, before ? before : kNoLibraryPath, 1);
    setenv(kPreloadFolderVariable, pattern.c_str(), 1);
    setenv("LD_LIBRARY_PATH", (pattern + (before && *before ? ":" + std::string(before) : std::string())).c_str(), 1);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    (void)std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    // Not started again: as before, the copy is loaded by its path only.
    unlink(link.c_str());
    rmdir(pattern.c_str());
    restoreLibraryPath();
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace

PlatformLibrary platformLoadLibraryAs(const char* path, const char* fileName) {
    if (!path || !fileName) return nullptr;
    const char* folder = std::getenv(kPreloadFolderVariable);
    // Started again already: whatever that gave, never a second time.
    const bool restarted = folder && *folder;
    if (restarted) {
        void* library = takePreloaded(folder, fileName);
        if (library) return library;
    }
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    void* byName = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (byName) dlclose(byName);
    if (byName == library || restarted) return library;
    startAgainWithLink(path, fileName);
    return library;
}
