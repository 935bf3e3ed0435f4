// The tracing library loaded by path in front of the emulator, called the
// way the plug-in calls it: what it forwards, what it logs, and that the
// caller finds the thread's error codes as the genuine library left them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "TraceLogReader.h"
#include "emulator/EmulatorControl.h"
#include "emulator/ScanCalls.h"
#include "platform/platform.h"

#ifndef ZOCAP_TEST_TRACER
#error "the build names the tracer under test (ZOCAP_TEST_TRACER)"
#endif

namespace {

const uint32_t kStaleError = 4321;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The tracer under test, unless the environment names a copy of it.
std::string tracerPath() {
    const std::string chosen = environment("ZOCAP_TEST_TRACER");
    return chosen.empty() ? std::string(ZOCAP_TEST_TRACER) : chosen;
}

// The emulator as the tracer finds it, for its control exports.
std::string emulatorPath() {
    const std::string chosen = environment("ZOCAP_TEST_EMULATOR");
    return chosen.empty() ? environment("ZOCAP_TRACE_LIBRARY") : chosen;
}

struct Emulator {
    PlatformLibrary library = platformLoadLibrary(emulatorPath().c_str());
#define EMU_MEMBER(result, name, params) \
    result(*name) params = reinterpret_cast<result(*) params>(platformLookupSymbol(library, #name));
    EMU_CONTROL_EXPORTS(EMU_MEMBER)
#undef EMU_MEMBER
};

class TracerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(tracer_, nullptr) << tracerPath();
        ASSERT_TRUE(scan.complete());
    }

    PlatformLibrary tracer_ = platformLoadLibrary(tracerPath().c_str());
    ScanCalls scan{tracer_};
};

class TracerInFrontOfEmulator : public TracerTest {
protected:
    void SetUp() override {
        TracerTest::SetUp();
        ASSERT_NE(emu.emuReset, nullptr) << emulatorPath() << " is no emulator";
        emu.emuReset();
        emu.emuDefaultDevice(&device);
        emu.emuAttach(&device);
    }
    void TearDown() override { emu.emuReset(); }

    Emulator emu;
    EmuDevice device{};
};

// Pass through the log's lines: each call of the table, in order, shows
// its arguments, the records as the library filled them, and its result.
TEST_F(TracerInFrontOfEmulator, LogsEachCallWithItsArgumentsRecordsAndResult) {
    const TraceLogContents before = readTraceLog(environment("ZOCAP_TRACE_LOG"));
    FtrHandle handle = scan.ftrScanOpenDevice();
    ASSERT_NE(handle, nullptr);
    ScanImageSize size{};
    EXPECT_NE(scan.ftrScanGetImageSize(handle, &size), 0);
    EXPECT_EQ(size.width, 320);
    unsigned char area[kFingerPresenceAreaSize] = {};
    emu.emuSetFinger(EMU_FINGER_REAL);
    EXPECT_NE(scan.ftrScanIsFingerPresent(handle, area), 0);
    char serial[kSerialNumberBufferSize] = {};
    EXPECT_NE(scan.ftrScanGetSerialNumber(handle, serial), 0);
    EXPECT_STREQ(serial, "12345678ABC");
    scan.ftrScanSetOptions(handle, 0x40, 0x40);
    std::vector<unsigned char> frame(static_cast<size_t>(size.imageSize));
    EXPECT_NE(scan.ftrScanGetFrame(handle, frame.data(), nullptr), 0);
    scan.ftrScanSetDiodesStatus(handle, 255, 0);
    ScanVersionInfo version{};
    version.structSize = sizeof version;
    EXPECT_NE(scan.ftrScanGetVersion(handle, &version), 0);
    uint32_t property = 0;
    EXPECT_NE(scan.ftrScanGetProperty(handle, kScanCaptureProperty, &property), 0);
    EXPECT_EQ(property, 42u);
    const uint32_t level = 3;
    scan.ftrScanSetProperty(handle, 4, &level);
    ScanDeviceInfo info{};
    info.structSize = sizeof info;
    EXPECT_NE(scan.ftrScanGetDeviceInfo(handle, &info), 0);
    scan.ftrScanGetLastError();
    scan.ftrScanCloseDevice(handle);

    const std::string h = "device=0x[0-9a-f]+";
    const std::string address = "0x[0-9a-f]+";
    const struct {
        const char* entryPoint;
        std::string arguments;
        std::string result;
    } expected[] = {
        {"ftrScanOpenDevice", "", address},
        {"ftrScanGetImageSize", h + ", size=" + address + " \\{width=320 height=480 imageSize=153600\\}", "1"},
        {"ftrScanIsFingerPresent", h + ", area92=" + address, "1"},
        {"ftrScanGetSerialNumber", h + ", buffer50=" + address + " \"12345678ABC\"", "1"},
        {"ftrScanSetOptions", h + ", mask=0x40, flags=0x40", "1"},
        // The frame by its address only: no pixel reaches the log.
        {"ftrScanGetFrame", h + ", buffer=" + address + ", reserved=0x0", "1"},
        {"ftrScanSetDiodesStatus", h + ", green=255, red=0", "1"},
        {"ftrScanGetVersion",
         h + ", version=" + address + " \\{structSize=28 hardware=3.4.5.65535 firmware=1.2.65535.65535\\}", "1"},
        {"ftrScanGetProperty", h + ", property=0x3, value=" + address + " \\{42\\}", "1"},
        {"ftrScanSetProperty", h + ", property=0x4, value=" + address + " \\{3\\}", "1"},
        {"ftrScanGetDeviceInfo", h + ", info=" + address + " \\{structSize=9 compatibility=5\\}", "1"},
        {"ftrScanGetLastError", "", "0x0"},
        {"ftrScanCloseDevice", h, "1"},
    };
    const TraceLogContents log = readTraceLog(environment("ZOCAP_TRACE_LOG"));
    EXPECT_TRUE(log.unreadable.empty()) << log.unreadable.front();
    ASSERT_EQ(log.calls.size(), before.calls.size() + std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TracedCallLine& line = log.calls[before.calls.size() + i];
        SCOPED_TRACE(line.text);
        EXPECT_EQ(line.entryPoint, expected[i].entryPoint);
        EXPECT_TRUE(std::regex_match(line.arguments, std::regex(expected[i].arguments))) << line.arguments;
        EXPECT_TRUE(std::regex_match(line.result, std::regex(expected[i].result))) << line.result;
        EXPECT_FALSE(line.error.empty());
    }
    // Named by the variable, or found beside the tracer: the path as the
    // system spells it.
    ASSERT_EQ(log.tracerLines.size(), 1u);
    EXPECT_TRUE(std::regex_match(log.tracerLines[0], std::regex("tracer: genuine library .+ftrScanAPI\\.dll loaded")))
        << log.tracerLines[0];
}

// Also run with a log that cannot be written: a failed log write must not
// change the codes either.
TEST_F(TracerInFrontOfEmulator, CallerSeesTheErrorCodesTheLibraryLeft) {
    FtrHandle handle = scan.ftrScanOpenDevice();
    ASSERT_NE(handle, nullptr);
    // A call that succeeds leaves the thread's code as it was before.
    platformSetLastError(kStaleError);
    ScanImageSize size{};
    EXPECT_NE(scan.ftrScanGetImageSize(handle, &size), 0);
    EXPECT_EQ(platformLastError(), kStaleError);

    // A scanner that is gone: the frame read fails with the device's loss code.
    emu.emuDetach();
    std::vector<unsigned char> frame(static_cast<size_t>(size.imageSize));
    platformSetLastError(kStaleError);
    EXPECT_EQ(scan.ftrScanGetFrame(handle, frame.data(), nullptr), 0);
    EXPECT_EQ(platformLastError(), device.lossError);
    EXPECT_EQ(scan.ftrScanIsFingerPresent(handle, frame.data()), 0);
    EXPECT_EQ(platformLastError(), device.lossError);
    scan.ftrScanCloseDevice(handle);
}

// The library's own last error is read only when the caller asks for it.
TEST_F(TracerInFrontOfEmulator, AsksTheLibraryForItsLastErrorOnlyWhenTheCallerDoes) {
    FtrHandle handle = scan.ftrScanOpenDevice();
    ASSERT_NE(handle, nullptr);
    emu.emuFailCall("ftrScanGetFrame", 1);
    unsigned char pixel[320 * 480];
    EXPECT_EQ(scan.ftrScanGetFrame(handle, pixel, nullptr), 0);
    EXPECT_EQ(emu.emuCallCount("ftrScanGetLastError"), 0);
    const uint32_t reported = scan.ftrScanGetLastError();
    EXPECT_NE(reported, 0u);
    EXPECT_EQ(scan.ftrScanGetLastError(), reported);
    EXPECT_EQ(emu.emuCallCount("ftrScanGetLastError"), 2);
    scan.ftrScanCloseDevice(handle);
}

// With no genuine library (a wrong path, or the tracer named as its own
// genuine library) every call answers 0 without touching the error codes.
TEST_F(TracerTest, WithoutGenuineLibraryCallsAnswerZeroAndSayWhy) {
    platformSetLastError(kStaleError);
    EXPECT_EQ(scan.ftrScanOpenDevice(), nullptr);
    EXPECT_EQ(platformLastError(), kStaleError);
    uint32_t value = 7;
    EXPECT_EQ(scan.ftrScanGetProperty(reinterpret_cast<FtrHandle>(1), 3, &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(platformLastError(), kStaleError);
    EXPECT_EQ(scan.ftrScanGetLastError(), 0u);

    const TraceLogContents log = readTraceLog(environment("ZOCAP_TRACE_LOG"));
    ASSERT_EQ(log.tracerLines.size(), 1u);
    const std::string expectedProblem = environment("ZOCAP_TRACER_EXPECTED_PROBLEM");
    ASSERT_FALSE(expectedProblem.empty()) << "ZOCAP_TRACER_EXPECTED_PROBLEM names no problem to look for";
    EXPECT_NE(log.tracerLines[0].find(expectedProblem), std::string::npos) << log.tracerLines[0];
    ASSERT_EQ(log.calls.size(), 3u);
    for (const TracedCallLine& line : log.calls) {
        EXPECT_TRUE(line.error.empty()) << line.text;
        EXPECT_NE(line.text.find("(not called: no genuine library)"), std::string::npos) << line.text;
    }
}

}  // namespace
