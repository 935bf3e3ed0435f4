// The tracing library over a long life: unloaded and loaded again by a host
// that reloads plug-ins, and logging far past its size cap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "emulator/EmulatorControl.h"
#include "emulator/ScanCalls.h"
#include "platform/platform.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The genuine library's state outlives the tracer only if the tracer left
// it loaded when it was unloaded itself (freeing it there is loader work
// inside process detach).
TEST(TracerLifetime, UnloadingTheTracerLeavesTheGenuineLibraryLoaded) {
    for (int load = 0; load < 2; ++load) {
        PlatformLibrary tracer = platformLoadLibrary(ZOCAP_TEST_TRACER);
        ASSERT_NE(tracer, nullptr) << ZOCAP_TEST_TRACER;
        ScanCalls scan{tracer};
        ASSERT_TRUE(scan.complete());
        EXPECT_EQ(scan.ftrScanOpenDevice(), nullptr) << "the emulator starts with no scanner";
        platformFreeLibrary(tracer);
    }
    PlatformLibrary emulator = platformLoadLibrary(environment("ZOCAP_TRACE_LIBRARY").c_str());
    ASSERT_NE(emulator, nullptr);
    auto callCount = reinterpret_cast<int32_t (*)(const char*)>(platformLookupSymbol(emulator, "emuCallCount"));
    ASSERT_NE(callCount, nullptr);
    EXPECT_EQ(callCount("ftrScanOpenDevice"), 2) << "the genuine library was unloaded with the tracer";
    platformFreeLibrary(emulator);
}

uintmax_t sizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// ZOCAP_TRACE_MAX_MB=1: three megabytes of lines leave the log and one
// older file, each within the cap, the oldest lines gone.
TEST(TracerLifetime, LogPastItsCapKeepsOneOlderFileAndStartsAfresh) {
    const std::string log = environment("ZOCAP_TRACE_LOG");
    const uintmax_t cap = 1024 * 1024;
    ASSERT_EQ(environment("ZOCAP_TRACE_MAX_MB"), "1");
    PlatformLibrary tracer = platformLoadLibrary(ZOCAP_TEST_TRACER);
    ASSERT_NE(tracer, nullptr);
    ScanCalls scan{tracer};
    ASSERT_TRUE(scan.complete());
    scan.ftrScanGetLastError();
    const std::string first = firstLine(log);
    ASSERT_FALSE(first.empty());
    uintmax_t written = 0;
    while (written < 3 * cap) {
        const uintmax_t before = sizeOf(log);
        scan.ftrScanGetLastError();
        const uintmax_t after = sizeOf(log);
        written += after > before ? after - before : after;
    }
    EXPECT_LE(sizeOf(log), cap);
    EXPECT_GT(sizeOf(log + ".1"), cap / 2);
    EXPECT_LE(sizeOf(log + ".1"), cap);
    EXPECT_FALSE(std::filesystem::exists(log + ".2"));
    EXPECT_NE(firstLine(log + ".1"), first);
    EXPECT_NE(firstLine(log), first);
}

}  // namespace
