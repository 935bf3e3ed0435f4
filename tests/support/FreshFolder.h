// An empty folder for one test's output: what an earlier run left there is
// removed first, so a test reads only what its own run wrote.
#ifndef TESTS_SUPPORT_FRESHFOLDER_H
#define TESTS_SUPPORT_FRESHFOLDER_H

#include <filesystem>
#include <string>

inline std::filesystem::path freshFolder(const std::filesystem::path& root, const std::string& name) {
    const std::filesystem::path folder = root / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

#endif
