// Which scanner library the binding loads when a copy of that name, or a
// library it depends on, has been planted in the current folder. ctest runs each case in its own process with
// the folders arranged for it: the planted copy lacks ftrScanGetLastError, a
// decoy on PATH lacks ftrScanGetSerialNumber, the genuine library has both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "scanner/FutronicInter.h"

namespace {

bool isGenuine(PlatformLibrary library) {
    return platformLookupSymbol(library, "ftrScanGetLastError") &&
           platformLookupSymbol(library, "ftrScanGetSerialNumber");
}

class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override { binding.setLibraryName(FutronicInter::kLibraryFileName); }
    void TearDown() override { binding.releaseLibrary(); }
    FutronicInter binding;
};

// The genuine library on PATH, or in the program's folder ahead of a decoy on
// PATH.
TEST_F(LibrarySearch, TheGenuineLibraryIsLoadedNotThePlantedCopy) {
    ASSERT_TRUE(binding.loadLibrary());
    EXPECT_TRUE(isGenuine(binding.loadedModule())) << "the copy in the current folder was loaded";
}

TEST_F(LibrarySearch, ALibraryAlreadyLoadedByFullPathIsUsedAsItIs) {
    const char* genuinePath = std::getenv("ZOCAP_GENUINE_LIBRARY");
    ASSERT_NE(genuinePath, nullptr);
    PlatformLibrary preloaded = platformLoadLibrary(genuinePath);
    ASSERT_NE(preloaded, nullptr);
    ASSERT_TRUE(binding.loadLibrary());
    EXPECT_EQ(binding.loadedModule(), preloaded);
    EXPECT_TRUE(isGenuine(binding.loadedModule()));
    binding.releaseLibrary();
    EXPECT_NE(platformLookupSymbol(preloaded, "ftrScanOpenDevice"), nullptr) << "the preload still holds it";
    platformFreeLibrary(preloaded);
}

TEST_F(LibrarySearch, ACopyOnlyInTheCurrentFolderIsNeverLoaded) {
    EXPECT_FALSE(binding.loadLibrary());
    EXPECT_EQ(binding.loadedModule(), nullptr);
}

using DependencyAnswer = int32_t (*)();

TEST_F(LibrarySearch, TheDependentLibraryLoadsWithItsDependencyBesideIt) {
    ASSERT_TRUE(binding.loadLibrary());
    auto answer =
        reinterpret_cast<DependencyAnswer>(platformLookupSymbol(binding.loadedModule(), "ftrScanGetLastError"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST_F(LibrarySearch, ADependencyOnlyInTheCurrentFolderIsNeverLoaded) {
    EXPECT_FALSE(binding.loadLibrary()) << "the scanner library's dependency was taken from the current folder";
}

}  // namespace
