// Where a Windows program looks for a library named without a folder.
#ifndef PLATFORM_LIBRARY_SEARCH_WIN32_H
#define PLATFORM_LIBRARY_SEARCH_WIN32_H

#include <windows.h>

// Loads fileName (no folder in it), or null. Windows' own search includes the
// current folder, which whoever starts the host may choose, so the folders
// are searched here instead: a library of that name already loaded in the
// process is used as it is, else the first that loads from the program's
// folder, the system folder, the Windows folder, then each absolute PATH entry
// in order.
HMODULE loadLibraryFromTrustedFolders(const char* fileName);

#endif
