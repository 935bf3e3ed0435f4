// The main interface to the operating system (the other headers of
// platform/ add diagnostics, process figures and the x86 entry call). Each
// area has one implementation file per OS, suffixed _posix or _pthread for
// Linux and _win32 for Windows, and a build compiles one OS's files only;
// nothing outside platform/ includes an OS header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdint>
#include <string>

typedef void* PlatformLibrary;
typedef void (*PlatformProc)();

// Loads a library; null when it cannot be loaded. Safe from any thread. A
// name with a folder in it is loaded as given. On Windows a bare file name is
// never looked for in the current folder: a library of that name already
// loaded in the process is used, else the first found in the program's
// folder, the system folders, then each absolute PATH entry in order, and
// the copy found takes its own dependencies from its folder and the system
// folders only (a copy that does not load is passed over). POSIX
// passes the name to dlopen as given.
PlatformLibrary platformLoadLibrary(const char* fileName);

// The system's reason why the calling thread's last platformLoadLibrary
// failed (dlerror, FormatMessage); empty when the system gives none.
std::string platformLastLoadErrorText();

// Address of an exported symbol, or null when the library lacks it. Safe from
// any thread, concurrently with other look-ups in the same library.
PlatformProc platformLookupSymbol(PlatformLibrary library, const char* name);

// Address of a library entry point taking argumentBytes of stack arguments,
// or null. Where C names can be __stdcall-decorated (32-bit x86 Windows), the
// decorated forms "_name@N" (as MSVC exports them) and "name@N" (as MinGW
// does), N = argumentBytes, are tried when the plain name is absent. Counts as
// one symbol look-up.
PlatformProc platformLookupEntryPoint(PlatformLibrary library, const char* name, uint32_t argumentBytes);

// Drops one load of the library; a null library is ignored.
void platformFreeLibrary(PlatformLibrary library);

// Milliseconds of a monotonic clock, truncated to 32 bits (it wraps).
uint32_t platformTickCount();

// Suspends the calling thread for at least the given milliseconds, resuming
// after signals.
void platformSleep(uint32_t milliseconds);

// The calling thread's last system error code (GetLastError / errno).
uint32_t platformLastError();
void platformSetLastError(uint32_t code);

// ---- Threads (POSIX threads on Linux, the system's own on Windows) ----

typedef struct PlatformThreadRecord* PlatformThread;
typedef int32_t (*PlatformThreadMain)(void* argument);

// Starts a thread with default attributes that runs main(argument); null when
// it cannot be started. The library holding this code stays loaded until the
// thread has left it: on Windows the thread holds a reference to its module
// and gives it up as it exits; elsewhere a joined thread has left it when the
// join returns, and a detached one is covered by platformDetachThread. On
// POSIX the thread blocks every signal but those of faults.
PlatformThread platformStartThread(PlatformThreadMain main, void* argument);

// Waits until the thread has ended and frees its record; main's result.
// Never call it on the thread itself.
int32_t platformJoinThread(PlatformThread thread);

// Lets a running thread free its resources itself when it ends; the record is
// freed. Safe on the thread itself. Where a thread cannot give up the library
// as it exits (POSIX), the library is made to stay loaded until the process
// ends, so that an unload after this call never removes code it still runs.
void platformDetachThread(PlatformThread thread);

// Whether the calling thread is the given one.
bool platformIsCurrentThread(PlatformThread thread);

// The calling thread's id: never 0, and no two running threads share one.
// (Cheaper to unload than a thread_local, which MinGW emulates with records
// that each load of the library leaves behind.)
uint64_t platformCurrentThreadId();

// ---- Stop signals: a pause that another thread can end ----

typedef struct PlatformStopSignalRecord* PlatformStopSignal;

// A lowered signal; null when memory is short.
PlatformStopSignal platformCreateStopSignal();
void platformDestroyStopSignal(PlatformStopSignal signal);

// Raising ends every wait under way and every later one, until lowered.
void platformRaiseStopSignal(PlatformStopSignal signal);
void platformLowerStopSignal(PlatformStopSignal signal);

// Waits until the signal is raised or the milliseconds have passed on a
// monotonic clock, whichever is first; true when raised. Spurious wake-ups
// and wall-clock steps never shorten the wait; on POSIX a signal handler
// that runs on the waiting thread starts the wait over.
bool platformWaitStopSignal(PlatformStopSignal signal, uint32_t milliseconds);

// Number of symbol look-ups made by this process so far: lets tests observe
// that an entry point is looked up once.
uint64_t platformSymbolLookupCount();

// The version a loaded library's file declares, without calling into it: its
// version resource on Windows ("1.2.3.0"), elsewhere the numbers that follow
// ".so." in the name of the file it was loaded from ("1.2.3"). Empty when the
// library declares none.
std::string platformLibraryVersion(PlatformLibrary library);

#endif
