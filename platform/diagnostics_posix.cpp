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
#include <glob.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

uint32_t platformProcessId() { return static_cast<uint32_t>(getpid()); }

uint64_t platformThreadId() {
#ifdef SYS_gettid
    return static_cast<uint64_t>(syscall(SYS_gettid));
#else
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
    while (start <= entries.size()) {
        std::string::size_type end = entries.find_first_of(":;", start);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(start, end - start);
        addFolder(folders, entry.empty() ? std::string(".") : entry);
        start = end + 1;
    }
}

// The folders ldconfig caches: the absolute lines of ld.so.conf and of the
// files it includes, one level deep.
void addConfiguredFolders(std::vector<std::string>& folders, const char* file, int depth) {
    std::ifstream conf(file);
    for (std::string line; std::getline(conf, line);) {
        std::string::size_type hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        std::string::size_type first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        if (line.compare(0, 8, "include ") == 0 && depth == 0) {
            std::string pattern = line.substr(8);
            pattern.erase(0, pattern.find_first_not_of(" \t"));
            if (!pattern.empty() && pattern[0] != '/') pattern.insert(0, "/etc/");  // relative to ld.so.conf
            glob_t matches{};
            // The doctor reads the configuration on its one thread.
            // NOLINTNEXTLINE(concurrency-mt-unsafe)
            if (glob(pattern.c_str(), 0, nullptr, &matches) == 0)
                for (size_t i = 0; i < matches.gl_pathc; ++i) addConfiguredFolders(folders, matches.gl_pathv[i], 1);
            globfree(&matches);
        } else if (line[0] == '/') {
            addFolder(folders, line);
        }
    }
}

}  // namespace

std::string platformModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return std::string();
    return absolutePath(info.dli_fname);
}

std::string platformProgramPath() { return absolutePath("/proc/self/exe"); }

std::string platformLoadedLibraryPath(const char* fileName) {
    if (!fileName) return std::string();
    void* handle = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return std::string();
    std::string path;
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = absolutePath(map->l_name);
    dlclose(handle);
    return path;
}

std::vector<std::string> platformLibrarySearchFolders() {
    std::vector<std::string> folders;
    addEnvironmentFolders(folders, std::getenv("LD_LIBRARY_PATH"));
    addConfiguredFolders(folders, "/etc/ld.so.conf", 0);
    const char* const trusted[] = {"/lib", "/usr/lib", sizeof(void*) == 8 ? "/lib64" : "/lib32",
                                   sizeof(void*) == 8 ? "/usr/lib64" : "/usr/lib32"};
    for (const char* folder : trusted) addFolder(folders, folder);
    return folders;
}

uint64_t platformFileSize(PlatformFile file) {
    struct stat status {};
    if (file == kPlatformNoFile || fstat(static_cast<int>(file), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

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
