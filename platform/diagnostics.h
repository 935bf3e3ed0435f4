// Operating-system services for the diagnostics that live beside the
// plug-in (the tracing scanner library and the tool's doctor). The plug-in
// itself uses only what its trace log writer needs (file appends, ids, the
// environment), and only while ZOCAP_TRACE_LOG asks it to log.
#ifndef PLATFORM_DIAGNOSTICS_H
#define PLATFORM_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"

typedef intptr_t PlatformFile;
const PlatformFile kPlatformNoFile = -1;

// The calling process's and thread's ids as the system's tools show them.
uint32_t platformProcessId();
uint64_t platformThreadId();

// Text the diagnostics take from the system, such as paths, is UTF-8 on
// every system; Windows' wide functions serve it whatever the ANSI code page.

// The environment variable's value; empty when it is unset.
std::string platformEnvironmentVariable(const char* name);

// The program's arguments, argv[0] first: on Windows as the system holds
// them (argv is in the ANSI code page, which cannot spell every name).
std::vector<std::string> platformCommandLineArguments(int argc, char** argv);

// A UTF-8 path as the standard library's file functions take it; on
// Windows a long one is given in the form that has no length limit.
std::filesystem::path platformFileSystemPath(const std::string& path);

// Opens (creating it when absent) a file that every write appends to, in one
// piece, whatever other threads or processes append at the same time;
// kPlatformNoFile when it cannot be opened. On POSIX the path's last step
// may not be a symbolic link.
PlatformFile platformOpenForAppend(const char* path);
// Appends all the bytes in one write; false when that write fails or is
// short (the caller drops what it wrote). Safe from any thread, no lock.
bool platformAppendToFile(PlatformFile file, const char* bytes, size_t size);
void platformCloseFile(PlatformFile file);

// The full path of the loaded library (or program) that holds the address;
// empty when there is none.
std::string platformModulePathOf(const void* address);
// Keeps the loaded library (or program) that holds the address loaded until
// the process ends, however often it is unloaded later; false when it cannot.
bool platformKeepLoadedUntilExit(const void* address);
// The full path of the running program.
std::string platformProgramPath();

// The full path of a library already loaded in this process under the
// given file name; empty when none is.
std::string platformLoadedLibraryPath(const char* fileName);

// The folders a library given by bare file name is looked for in, in order,
// after the libraries already loaded in the process: on Windows the
// program's folder, the system and Windows folders, then each absolute PATH
// entry, as the plug-in searches; on POSIX as dlopen does, LD_LIBRARY_PATH's
// folders, then the run path and the system's default folders, as the
// loader lists them (the ld.so.cache is no folder: it finds lib*.so* names
// only, and none of the folders ld.so.conf names by any other name).
std::vector<std::string> platformLibrarySearchFolders();

// Loads the library at `path` so that a later load by the bare `fileName`
// in this process gets this copy, whatever the file's own name: Windows
// and the ELF loader take a loaded library by its file name or its SONAME
// only. For a file known by another name, on Linux the program starts
// itself again (same process, same arguments) with a private folder that
// holds a link of that name first on its library path, takes the library
// through it, and removes the folder at once; on Windows a copy of that
// name in a private folder of the user's temporary folder is loaded
// instead (swept by a later run once no process holds it). Null when it
// cannot be loaded (platformLastLoadErrorText tells why).
PlatformLibrary platformLoadLibraryAs(const char* path, const char* fileName);

// What the system's loader does with a load by this file name, tried in a
// child process so that nothing the library runs at load reaches this one;
// `preload`, when not empty, is loaded by path first, as the tool does for
// --scanner-lib. Not tried (tried false) where the system offers no such
// trial (Windows, whose plug-in searches on its own).
struct PlatformLoadTrial {
    bool tried = false;
    bool loaded = false;
    std::string path;     // the file the loader took
    std::string message;  // the loader's own words when it failed
};
PlatformLoadTrial platformTryLoadInChildProcess(const std::string& preload, const char* fileName);

// The size of an open file in bytes; 0 when it cannot be told.
uint64_t platformFileSize(PlatformFile file);
// Renames a file, replacing one of the new name; the file may be open
// (files opened for appending above allow it).
bool platformReplaceFile(const char* from, const char* to);

// Writes a whole file through a temporary file in the same folder, flushed
// to the disk and renamed over the target only once complete: the target
// holds either all it held before or all the new bytes, never a part. False
// with the system's reason ("No space left on device"), and then no
// temporary file is left.
bool platformWriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string& reason);
// Appends every byte to a file opened with platformOpenForAppend and flushes
// it to the disk. False with the system's reason; part of the bytes may then
// be there, which the caller cuts off.
bool platformAppendWhole(PlatformFile file, const void* bytes, size_t size, std::string& reason);

// Calls `stop`, which may only set a lock-free flag, whenever the user or
// the system asks the program to end: SIGINT, SIGTERM, SIGHUP (the terminal
// closed) and SIGPIPE (the reader of its output gone) on POSIX; Ctrl-C,
// Ctrl-Break, the console window closed, logoff and shutdown on Windows.
// Where the system ends the process as soon as the request has been
// answered (a closed console, logoff, shutdown), the answer waits until
// platformStopHandled() is called, or for at most four seconds.
void platformInstallStopHandler(void (*stop)());
void platformStopHandled();

// Sets a variable of this process's environment, as getenv reads it in
// every library the process has loaded.
void platformSetEnvironment(const char* name, const char* value);

#endif
