// The language runtime linked into the plug-in's own file, as the Windows
// build links it, so that the DLL needs no runtime DLL beside it.
#ifndef PLATFORM_LINKED_RUNTIME_H
#define PLATFORM_LINKED_RUNTIME_H

// Gives back what that runtime keeps for as long as the library is loaded
// and would otherwise lose at each unload (MinGW's C++ runtime: its
// emergency exception pool, about 73 KiB on x86-64). For the library's last
// moments only, when no code of it runs any more; nothing where the runtime
// is a shared library of the system.
void platformReleaseLinkedRuntime();

#endif
