// The edge between the UTF-8 text the rest of the system passes around and
// the UTF-16 that Windows' wide functions take, where names in any language
// and paths of any length work.
#ifndef PLATFORM_WIDE_TEXT_WIN32_H
#define PLATFORM_WIDE_TEXT_WIN32_H

#include <windows.h>

#include <cstddef>
#include <string>

// Text that is not valid UTF-8 is read in the ANSI code page, as the narrow
// functions would have read it.
std::wstring wideFromUtf8(const char* text, size_t length);
std::wstring wideFromUtf8(const char* text);
std::string utf8FromWide(const wchar_t* text, size_t length);
std::string utf8FromWide(const std::wstring& text);

// The path as the wide file functions take it: as given while it is shorter
// than MAX_PATH, else absolute in the extended-length form ("\\?\C:\...",
// "\\?\UNC\server\..."), which has no such limit.
std::wstring systemPath(const std::wstring& path);

bool isSeparator(wchar_t c);

// The variable's value; empty when it is unset or empty.
std::wstring environmentVariable(const wchar_t* name);

// The full path of a loaded module (null: the program), however long; empty
// when the system does not tell.
std::wstring moduleFileName(HMODULE module);

#endif
