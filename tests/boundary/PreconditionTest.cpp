// The order in which operations test their preconditions: sensor id first,
// then the output address, then the object's state.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "DeviceWait.h"
#include "PluginLibrary.h"
#include "ScannerEmulator.h"

namespace {

// One call with the code it must return; the description names the case when the check fails.
struct Case {
    std::string description;
    std::function<int32_t(ZoCaptureBase*)> call;
    int32_t expected;
};

// Cases run in order on the same object, so a case may rely on the state left by those before it.
// A mismatch does not stop the rest.
void expectAll(ZoCaptureBase* capture, const std::vector<Case>& cases) {
    for (const Case& each : cases) EXPECT_EQ(each.call(capture), each.expected) << each.description;
}

// These stand at file scope so that the lambdas in the case tables can use them without capturing
// anything.
char buffer[128];
char* bufferAddress = buffer;
// Its address is valid but the pointer held there is null, which separates a missing buffer from a
// missing output address.
char* absentBuffer = nullptr;
// Filled in by getSerialNumber and keeps its value between cases, so a test can read the string
// after its table has run.
char* serialAddress = nullptr;

// The six operations that check a sensor id, given that id.
std::vector<Case> sensorIdOperations(const char* id, int32_t expected) {
    // A null id is handled apart because std::string cannot be built from a null pointer.
    std::string shown = id ? "\"" + std::string(id) + "\"" : "null";
    // The other pointer arguments are null on purpose: getSerialNumber("x", nullptr) must report
    // the wrong sensor, not the invalid argument. The lambdas copy the pointer and not the text,
    // so the id must outlive the cases.
    return {
        {"startCapture " + shown, [=](ZoCaptureBase* c) { return c->startCapture(id, nullptr, nullptr, 0); }, expected},
        {"stopCapture " + shown, [=](ZoCaptureBase* c) { return c->stopCapture(id); }, expected},
        {"getSerialNumber " + shown, [=](ZoCaptureBase* c) { return c->getSerialNumber(id, nullptr); }, expected},
        {"getCaptureInfo " + shown, [=](ZoCaptureBase* c) { return c->getCaptureInfo(id, nullptr); }, expected},
        {"getVersionInfo " + shown, [=](ZoCaptureBase* c) { return c->getVersionInfo(id, nullptr); }, expected},
        {"setParameters " + shown, [=](ZoCaptureBase* c) { return c->setParameters(id, nullptr); }, expected},
    };
}

class PreconditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.loaded());
        capture = plugin.capture();
        ASSERT_NE(capture, nullptr);
    }
    void TearDown() override {
        // The result is ignored because some tests end with a session running and others without
        // one. Finalizing first lets the check below cover the shutdown as well.
        capture->finalize();
        EXPECT_EQ(emu.emuBadHandleCalls(), 0);
    }
    ScannerEmulator emu;
    PluginLibrary plugin;
    ZoCaptureBase* capture = nullptr;
};

// With no sensor identified, the empty id gets past the id test, so the later tests become
// visible.
TEST_F(PreconditionTest, BeforeAnyIdentificationOnlyTheEmptySensorIdPasses) {
    expectAll(capture, sensorIdOperations(nullptr, CAP_ERR_WRONG_SENSOR));
    expectAll(capture, sensorIdOperations("x", CAP_ERR_WRONG_SENSOR));
    // A table of (case, call, result), one a line.
    // clang-format off
    expectAll(capture, {
        {"startCapture uninitialized", [](ZoCaptureBase* c) { return c->startCapture("", nullptr, nullptr, 0); }, CAP_ERR_NOT_READY},
        {"stopCapture uninitialized", [](ZoCaptureBase* c) { return c->stopCapture(""); }, CAP_ERR_NOT_READY},
        {"getSerialNumber no out", [](ZoCaptureBase* c) { return c->getSerialNumber("", nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"getSerialNumber empty", [](ZoCaptureBase* c) { return c->getSerialNumber("", &serialAddress); }, CAP_ERR_NOT_SUPPORTED},
        {"getCaptureInfo no out", [](ZoCaptureBase* c) { return c->getCaptureInfo("", nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"getCaptureInfo no buffer", [](ZoCaptureBase* c) { return c->getCaptureInfo("", &absentBuffer); }, CAP_ERR_INVALID_ARGUMENT},
        {"getCaptureInfo no device", [](ZoCaptureBase* c) { return c->getCaptureInfo("", &bufferAddress); }, CAP_ERR_NOT_READY},
        {"getVersionInfo no out", [](ZoCaptureBase* c) { return c->getVersionInfo("", nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"getVersionInfo no buffer", [](ZoCaptureBase* c) { return c->getVersionInfo("", &absentBuffer); }, CAP_ERR_INVALID_ARGUMENT},
        {"getVersionInfo no device", [](ZoCaptureBase* c) { return c->getVersionInfo("", &bufferAddress); }, CAP_ERR_NOT_READY},
        {"setParameters no string", [](ZoCaptureBase* c) { return c->setParameters("", nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"setParameters no device", [](ZoCaptureBase* c) { return c->setParameters("", ""); }, CAP_ERR_NOT_READY},
        {"finalize uninitialized", [](ZoCaptureBase* c) { return c->finalize(); }, CAP_ERR_NOT_READY},
        {"getReservedValue no out", [](ZoCaptureBase* c) { return c->getReservedValue(0, nullptr); }, CAP_ERR_INVALID_ARGUMENT},
    });
    // clang-format on
}

// No device is attached, so the empty id stays valid throughout and capture can be started and
// stopped without a scanner.
TEST_F(PreconditionTest, InitializedWithoutDeviceTheCaptureStateDecides) {
    ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
    // clang-format off
    expectAll(capture, {
        {"wrong id first", [](ZoCaptureBase* c) { return c->startCapture("x", nullptr, nullptr, 0); }, CAP_ERR_WRONG_SENSOR},
        {"start", [](ZoCaptureBase* c) { return c->startCapture("", nullptr, nullptr, 0); }, CAP_OK},
        {"start again", [](ZoCaptureBase* c) { return c->startCapture("", nullptr, nullptr, 0); }, CAP_ERR_ALREADY_CAPTURING},
        {"stop", [](ZoCaptureBase* c) { return c->stopCapture(""); }, CAP_OK},
        {"stop again", [](ZoCaptureBase* c) { return c->stopCapture(""); }, CAP_ERR_NOT_CAPTURING},
        {"initialize again", [](ZoCaptureBase* c) { return c->initialize(nullptr); }, CAP_ERR_ALREADY_INITIALIZED},
        {"finalize", [](ZoCaptureBase* c) { return c->finalize(); }, CAP_OK},
        {"finalize again", [](ZoCaptureBase* c) { return c->finalize(); }, CAP_ERR_NOT_READY},
        {"start finalized", [](ZoCaptureBase* c) { return c->startCapture("", nullptr, nullptr, 0); }, CAP_ERR_NOT_READY},
    });
    // clang-format on
}

TEST_F(PreconditionTest, TheSensorIdIsComparedExactly) {
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
    ASSERT_TRUE(waitUntilIdentified(emu, capture));
    // Variants in letter case, one digit too few or too many, and a space at either end. The empty
    // id, accepted before identification, is refused now.
    for (const char* wrong : {"futr12345678", "FUTR12345678", "Futr1234567", "Futr123456789", "Futr12345678 ",
                              " Futr12345678", "", "Futronic"})
        expectAll(capture, sensorIdOperations(wrong, CAP_ERR_WRONG_SENSOR));
    // clang-format off
    expectAll(capture, {
        {"right id, no out", [](ZoCaptureBase* c) { return c->getCaptureInfo(kDefaultSensorId, nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"right id, no string", [](ZoCaptureBase* c) { return c->setParameters(kDefaultSensorId, nullptr); }, CAP_ERR_INVALID_ARGUMENT},
        {"right id, empty string", [](ZoCaptureBase* c) { return c->setParameters(kDefaultSensorId, ""); }, CAP_OK},
    });
    // clang-format on
}

TEST_F(PreconditionTest, AfterUnplugTheLostSensorKeepsItsSerialButNotItsDevice) {
    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
    ASSERT_TRUE(waitUntilIdentified(emu, capture));
    emu.emuDetach();
    ASSERT_TRUE(eventually([this] { return capture->getCaptureInfo(kDefaultSensorId, &bufferAddress) != CAP_OK; }))
        << "the unplug is noticed";
    // clang-format off
    expectAll(capture, {
        {"serial number stays", [](ZoCaptureBase* c) { return c->getSerialNumber(kDefaultSensorId, &serialAddress); }, CAP_OK},
        {"capture info", [](ZoCaptureBase* c) { return c->getCaptureInfo(kDefaultSensorId, &bufferAddress); }, CAP_ERR_NOT_READY},
        {"version info", [](ZoCaptureBase* c) { return c->getVersionInfo(kDefaultSensorId, &bufferAddress); }, CAP_ERR_NOT_READY},
        {"parameters", [](ZoCaptureBase* c) { return c->setParameters(kDefaultSensorId, ""); }, CAP_ERR_NOT_READY},
        {"capture may start", [](ZoCaptureBase* c) { return c->startCapture(kDefaultSensorId, nullptr, nullptr, 0); }, CAP_OK},
    });
    // clang-format on
    EXPECT_STREQ(serialAddress, "12345678ABC");
}

}  // namespace
