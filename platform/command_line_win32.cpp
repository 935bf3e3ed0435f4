/*
 * Takes the program's arguments from the system's wide command line and converts each to UTF-8.
 */
#include "diagnostics.h"

#include <windows.h>
#include <shellapi.h>

#include "wide_text_win32.h"

std::vector<std::string> platformCommandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the split fails or its count differs from argc, argv is used as it stands.
    if (!wide || count != argc) {
        if (wide) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}
