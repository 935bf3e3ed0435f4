// Where a Windows program looks for a library named without a folder.
#ifndef PLATFORM_LIBRARY_SEARCH_WIN32_H
#define PLATFORM_LIBRARY_SEARCH_WIN32_H

#include <windows.h>

#include <string>

// Told of one folder (absolute, unquoted); true ends the search.
typedef bool (*SearchFolderVisitor)(const std::wstring& folder, void* context);

// The folders searched, in order, until the visitor answers true: the
// program's folder, the system folder, the Windows folder, then each absolute
// PATH entry. True when the visitor ended the search.
bool visitLibrarySearchFolders(SearchFolderVisitor visit, void* context);

// Loads fileName (no folder in it), or null. Windows' own search includes the
// current folder, which whoever starts the host may choose, so the folders
// are searched here instead: a library of that name already loaded in the
// process is used as it is, else the first that loads from the program's
// folder, the system folder, the Windows folder, then each absolute PATH entry
// in order.
HMODULE loadLibraryFromTrustedFolders(const std::wstring& fileName);

#endif
