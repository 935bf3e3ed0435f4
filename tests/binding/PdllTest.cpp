// Loading by name with a load count.
#include <gtest/gtest.h>

#include "ScannerEmulator.h"
#include "scanner/PDLL.h"

namespace {

TEST(PDLL, LoadsOnFirstLoadAndFreesOnLastRelease) {
    PDLL library;
    EXPECT_EQ(library.currentLoadCount(), 0);
    ASSERT_TRUE(library.setLibraryName("ftrScanAPI.dll"));
    EXPECT_STREQ(library.storedName(), "ftrScanAPI.dll");

    ASSERT_TRUE(library.loadLibrary());
    EXPECT_NE(library.loadedModule(), nullptr);
    EXPECT_FALSE(library.loadLibrary()) << "only the call that loads answers true";
    EXPECT_EQ(library.currentLoadCount(), 2);
    EXPECT_FALSE(library.setLibraryName("other.dll")) << "no renaming while loaded";
    EXPECT_STREQ(library.storedName(), "ftrScanAPI.dll");

    library.releaseLibrary();
    EXPECT_NE(library.loadedModule(), nullptr);
    EXPECT_EQ(library.currentLoadCount(), 1);
    library.releaseLibrary();
    EXPECT_EQ(library.loadedModule(), nullptr);
    EXPECT_EQ(library.storedName(), nullptr);
    EXPECT_EQ(library.currentLoadCount(), 0);

    library.releaseLibrary();
    EXPECT_EQ(library.currentLoadCount(), 0) << "releasing at zero changes nothing";
    EXPECT_FALSE(library.loadLibrary()) << "released: the name is gone";
}

TEST(PDLL, UnnamedOrUnloadableLibraryLoadsNothingAndReleasesToEmpty) {
    PDLL unnamed;
    EXPECT_FALSE(unnamed.loadLibrary());
    EXPECT_EQ(unnamed.currentLoadCount(), 1);
    unnamed.releaseLibrary();
    EXPECT_EQ(unnamed.currentLoadCount(), 0);

    PDLL missing;
    ASSERT_TRUE(missing.setLibraryName("no-such-library.dll"));
    EXPECT_FALSE(missing.loadLibrary());
    EXPECT_EQ(missing.loadedModule(), nullptr);
    missing.releaseLibrary();
    EXPECT_EQ(missing.storedName(), nullptr);
    EXPECT_TRUE(missing.setLibraryName(nullptr));
}

// What a binding looked up under one stamp is valid for that load only, so
// the stamp changes exactly when a load gets a handle.
TEST(PDLL, EveryLoadThatGetsAHandleTakesANewStamp) {
    PDLL library;
    EXPECT_EQ(library.stamp(), 0u) << "no load yet";
    ASSERT_TRUE(library.setLibraryName("ftrScanAPI.dll"));
    ASSERT_TRUE(library.loadLibrary());
    const uint64_t first = library.stamp();
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(library.loadLibrary());
    EXPECT_EQ(library.stamp(), first) << "a load that finds the library loaded keeps its stamp";
    library.releaseLibrary();
    library.releaseLibrary();

    ASSERT_TRUE(library.setLibraryName("ftrScanAPI.dll"));
    ASSERT_TRUE(library.loadLibrary());
    const uint64_t second = library.stamp();
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0u);
    library.releaseLibrary();

    ASSERT_TRUE(library.setLibraryName("no-such-library.dll"));
    EXPECT_FALSE(library.loadLibrary());
    EXPECT_EQ(library.stamp(), second) << "a load that got no handle takes no stamp";
    library.releaseLibrary();
}

}  // namespace
