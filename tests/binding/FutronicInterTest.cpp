// Each entry point is looked up by name on its first call and never again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EntryPointCalls.h"
#include "ScannerEmulator.h"

namespace {

// These tests run a FutronicInter binding against the emulated scanner library and judge it by two
// counters: the symbol lookups made through the platform layer and the calls that reached the
// emulator under an entry's name. The fixture attaches a device with a real finger and names the
// library, but leaves loading it to the tests. The table from entryPointCalls() wraps the
// binding's calls behind one signature, so a single loop can put them through the same checks.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.loaded());
        EmuDevice device = emu.defaultDevice();
        emu.emuAttach(&device);
        emu.emuSetFinger(EMU_FINGER_REAL);
        binding.setLibraryName(FutronicInter::kLibraryFileName);
    }
    ScannerEmulator emu;
    FutronicInter binding;
};

TEST_F(BindingTest, EveryEntryPointIsLookedUpOnceAndThenCalledDirectly) {
    ASSERT_TRUE(binding.loadLibrary());
    FtrHandle device = binding.ftrScanOpenDevice();
    ASSERT_NE(device, nullptr);
    for (int round = 0; round < 3; ++round) {
        for (const EntryPointCall& entry : entryPointCalls()) {
            // Open has already used up its lookup above, so the count of one expected in round 0
            // would fail for it. Close would end the handle that the remaining entries and rounds
            // still need.
            if (std::strcmp(entry.name, "ftrScanCloseDevice") == 0 || std::strcmp(entry.name, "ftrScanOpenDevice") == 0)
                continue;
            uint64_t lookups = platformSymbolLookupCount();
            int32_t calls = emu.emuCallCount(entry.name);
            entry.call(binding, device);
            EXPECT_EQ(emu.emuCallCount(entry.name), calls + 1) << entry.name;
            // The first round must add exactly one lookup and rounds 1 and 2 none, while the
            // emulator's count rises by one in all three.
            EXPECT_EQ(platformSymbolLookupCount() - lookups, round == 0 ? 1u : 0u) << entry.name;
        }
    }
    EXPECT_NE(binding.ftrScanCloseDevice(device), 0);
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
    binding.releaseLibrary();
}

TEST_F(BindingTest, ResultsArePassedThroughUnchanged) {
    ASSERT_TRUE(binding.loadLibrary());
    FtrHandle device = binding.ftrScanOpenDevice();
    ASSERT_NE(device, nullptr);
    ScanImageSize size{};
    ASSERT_NE(binding.ftrScanGetImageSize(device, &size), 0);
    EmuDevice expected = emu.defaultDevice();
    EXPECT_EQ(size.width, expected.width);
    EXPECT_EQ(size.height, expected.height);
    EXPECT_EQ(size.imageSize, expected.imageSize);
    // A fake finger makes the frame call fail, so a zero result and its error code are seen to
    // pass through as well as the sizes above.
    emu.emuSetFinger(EMU_FINGER_FAKE);
    std::vector<unsigned char> frame(static_cast<size_t>(size.imageSize));
    EXPECT_EQ(binding.ftrScanGetFrame(device, frame.data(), nullptr), 0);
    EXPECT_EQ(binding.ftrScanGetLastError(), kScanErrorFakeFinger);
    binding.ftrScanCloseDevice(device);
    binding.releaseLibrary();
}

TEST_F(BindingTest, WithoutALoadedLibraryNothingIsLookedUpOrCalled) {
    FutronicInter unloaded;
    // One baseline serves both objects below: neither an object that was never loaded nor one
    // whose load failed may add a lookup.
    uint64_t lookups = platformSymbolLookupCount();
    int32_t opens = emu.emuCallCount("ftrScanOpenDevice");
    for (const EntryPointCall& entry : entryPointCalls()) EXPECT_EQ(entry.call(unloaded, nullptr), 0) << entry.name;
    EXPECT_EQ(platformSymbolLookupCount(), lookups);
    EXPECT_EQ(emu.emuCallCount("ftrScanOpenDevice"), opens);

    FutronicInter failedLoad;
    failedLoad.setLibraryName("no-such-library.dll");
    EXPECT_FALSE(failedLoad.loadLibrary());
    for (const EntryPointCall& entry : entryPointCalls()) EXPECT_EQ(entry.call(failedLoad, nullptr), 0) << entry.name;
    EXPECT_EQ(platformSymbolLookupCount(), lookups);
}

// Symbol look-ups made by one call of every entry point, on a device
// opened through the binding itself.
uint64_t lookUpsOfOneCallOfEach(FutronicInter& binding) {
    const uint64_t before = platformSymbolLookupCount();
    FtrHandle device = binding.ftrScanOpenDevice();
    for (const EntryPointCall& entry : entryPointCalls()) {
        if (std::strcmp(entry.name, "ftrScanOpenDevice") != 0 && std::strcmp(entry.name, "ftrScanCloseDevice") != 0)
            entry.call(binding, device);
    }
    binding.ftrScanCloseDevice(device);
    return platformSymbolLookupCount() - before;
}

// The control exports of an emulator other than the one on the search path:
// it keeps a device and counts of its own.
struct OtherEmulator {
    explicit OtherEmulator(PlatformLibrary library)
        : attach(reinterpret_cast<void (*)(const EmuDevice*)>(platformLookupSymbol(library, "emuAttach"))),
          defaultDevice(reinterpret_cast<void (*)(EmuDevice*)>(platformLookupSymbol(library, "emuDefaultDevice"))),
          callCount(reinterpret_cast<int32_t (*)(const char*)>(platformLookupSymbol(library, "emuCallCount"))) {}
    bool complete() const { return attach && defaultDevice && callCount; }
    void (*attach)(const EmuDevice*);
    void (*defaultDevice)(EmuDevice*);
    int32_t (*callCount)(const char*);
};

// Released and loaded again, the binding must not call through what it
// looked up before: the library may be another one by then, or the same at
// another address.
TEST_F(BindingTest, EachLoadLooksTheEntryPointsUpAfreshAlsoInAnotherLibrary) {
    ASSERT_TRUE(binding.loadLibrary());
    EXPECT_EQ(lookUpsOfOneCallOfEach(binding), uint64_t{kScanEntryPointCount});
    EXPECT_EQ(lookUpsOfOneCallOfEach(binding), 0u) << "within one load each is looked up once";
    binding.releaseLibrary();

    ASSERT_TRUE(binding.setLibraryName(FutronicInter::kLibraryFileName));
    ASSERT_TRUE(binding.loadLibrary());
    EXPECT_EQ(lookUpsOfOneCallOfEach(binding), uint64_t{kScanEntryPointCount}) << "the same library, loaded again";
    binding.releaseLibrary();

    ASSERT_TRUE(binding.setLibraryName(ZOCAP_TEST_LIBRARY_WITHOUT_GET_VERSION));
    ASSERT_TRUE(binding.loadLibrary());
    ASSERT_NE(binding.loadedModule(), emu.library()) << "another library, loaded beside the first";
    OtherEmulator other(binding.loadedModule());
    ASSERT_TRUE(other.complete());
    EmuDevice device{};
    other.defaultDevice(&device);
    other.attach(&device);
    std::vector<int32_t> firstLibraryCalls;
    for (const EntryPointCall& entry : entryPointCalls()) firstLibraryCalls.push_back(emu.emuCallCount(entry.name));

    EXPECT_EQ(lookUpsOfOneCallOfEach(binding), uint64_t{kScanEntryPointCount});
    ScanVersionInfo version{};
    EXPECT_EQ(binding.ftrScanGetVersion(nullptr, &version), 0) << "the entry point the other library lacks";
    for (size_t i = 0; i < entryPointCalls().size(); ++i) {
        const char* name = entryPointCalls()[i].name;
        const int32_t expected = std::strcmp(name, "ftrScanGetVersion") == 0 ? 0 : 1;
        EXPECT_EQ(other.callCount(name), expected) << name << " reaches the library now loaded";
        EXPECT_EQ(emu.emuCallCount(name), firstLibraryCalls[i]) << name << " reaches the library released";
    }
    binding.releaseLibrary();
}

// Run once per emulator variant, with ZOCAP_MISSING_ENTRY naming the entry
// point that variant lacks.
TEST_F(BindingTest, OnlyTheMissingEntryPointAnswersZeroAndItIsLookedUpOnce) {
    const char* missing = std::getenv("ZOCAP_MISSING_ENTRY");
    ASSERT_NE(missing, nullptr) << "names the entry point that the emulator variant lacks";
    ASSERT_TRUE(binding.loadLibrary());
    // The handle is not asserted here, because in the variant that lacks ftrScanOpenDevice this
    // call itself answers zero.
    FtrHandle device = binding.ftrScanOpenDevice();
    for (const EntryPointCall& entry : entryPointCalls()) {
        bool isMissing = std::strcmp(entry.name, missing) == 0;
        // The call above has already spent the lookup of ftrScanOpenDevice, even where that entry
        // is the missing one.
        bool lookedUpAlready = std::strcmp(entry.name, "ftrScanOpenDevice") == 0;
        uint64_t lookups = platformSymbolLookupCount();
        int32_t calls = emu.emuCallCount(entry.name);
        int64_t first = entry.call(binding, device);
        int64_t second = entry.call(binding, device);
        // Two calls share one lookup. For the missing entry this shows that a failed lookup is
        // remembered too, and not tried again on the second call.
        EXPECT_EQ(platformSymbolLookupCount() - lookups, lookedUpAlready ? 0u : 1u) << entry.name;
        if (isMissing) {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(second, 0);
            EXPECT_EQ(emu.emuCallCount(entry.name), calls);
        } else {
            EXPECT_EQ(emu.emuCallCount(entry.name), calls + 2) << entry.name;
        }
    }
}

}  // namespace
