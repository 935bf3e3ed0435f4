#include "diagnostics.h"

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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

bool platformKeepLoadedUntilExit(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return false;
    // Not loaded anew: only the one already loaded is marked.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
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
