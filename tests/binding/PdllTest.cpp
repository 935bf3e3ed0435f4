// Loading by name with a load count.
#include <gtest/gtest.h>

#include "ScannerEmulator.h"
#include "scanner/PDLL.h"

namespace {

// A PDLL object is taken through its life: it is given a name, loaded, loaded again and released
// until its count is back at zero. The module and the name last as long as the count is above zero
// and go together with the last release.
TEST(Pdll, LoadsOnFirstLoadAndFreesOnLastRelease) {
    PDLL library;
    EXPECT_EQ(library.currentLoadCount(), 0);
    ASSERT_TRUE(library.setLibraryName("ftrScanAPI.dll"));
    EXPECT_STREQ(library.storedName(), "ftrScanAPI.dll");

    ASSERT_TRUE(library.loadLibrary());
    EXPECT_NE(library.loadedModule(), nullptr);
    EXPECT_FALSE(library.loadLibrary()) << "only the call that loads answers true";
    // The second load answered false but was still counted, so it needs a release of its own.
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

TEST(Pdll, UnnamedOrUnloadableLibraryLoadsNothingAndReleasesToEmpty) {
    PDLL unnamed;
    EXPECT_FALSE(unnamed.loadLibrary());
    // A load that fails is counted as well; the release below brings the count back from 1 to 0.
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

TEST(Pdll, LoadStampIsTakenAtConstructionAndNeverRenewed) {
    PDLL library;
    uint32_t stamp = library.stamp();
    library.setLibraryName("ftrScanAPI.dll");
    // Long enough for a clock that advances in steps of about 16 ms to move on, so a stamp renewed
    // by the load or the release would differ.
    platformSleep(20);
    library.loadLibrary();
    library.releaseLibrary();
    EXPECT_EQ(library.stamp(), stamp);
}

}  // namespace
