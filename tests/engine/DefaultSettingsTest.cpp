// Which configuration a newly opened scanner receives. The flag that stops
// the defaults lives as long as the capture object, across finalize.
#include "EngineFixture.h"

namespace {
const std::vector<std::string> kDefaults = {"SetOptions(1,1)", "SetProperty(2,3)", "SetProperty(4,1)",
                                            "SetOptions(64,64)"};
const std::vector<std::string> kOptionOnly = {"SetOptions(64,64)"};

class DefaultSettingsTest : public EngineTest {
protected:
    // Everything logged before the nth plugged event was sent during its open.
    std::vector<std::string> configurationOf(int nth) {
        const std::optional<CallbackRecord> plugged = waitForEvent(Channel::Status, CAP_EVENT_SENSOR_PLUGGED, nth);
        if (!plugged) return {"<no plugged event>"};
        std::vector<std::string> calls = loggedCalls();
        calls.resize(std::min(calls.size(), static_cast<size_t>(plugged->emulatorLogSize)));
        return calls;
    }

    // Unplugs, waits for the unplugged event, clears the log and plugs again.
    void replug(const EmuDevice& device, int unpluggedSoFar) {
        emu.emuDetach();
        ASSERT_TRUE(waitForEvent(Channel::Status, CAP_EVENT_SENSOR_UNPLUGGED, unpluggedSoFar + 1));
        emu.emuClearLog();
        attach(device);
    }
};

TEST_F(DefaultSettingsTest, DefaultsGoToEveryOpenUntilAParameterStringIsFullyAccepted) {
    EmuDevice device = makeDevice(5, "DEFAULT1");
    device.lossError = kDeviceLossErrors[1];
    ASSERT_TRUE(bringUp(device));
    EXPECT_EQ(configurationOf(1), kDefaults);
    const TextResult info = captureInfo(sensorId);
    EXPECT_EQ(info.result, CAP_OK);
    EXPECT_EQ(info.text, "") << "no property has been read yet";

    // A call whose second pair fails is not a full acceptance.
    EXPECT_EQ(capture->setParameters(sensorId.c_str(), "LFD=0&NOPE=1"), CAP_ERR_INVALID_ARGUMENT);
    ASSERT_NO_FATAL_FAILURE(replug(device, 0));
    EXPECT_EQ(configurationOf(2), kDefaults);

    // A call without any pair is.
    EXPECT_EQ(capture->setParameters(sensorId.c_str(), "&&"), CAP_OK);
    ASSERT_NO_FATAL_FAILURE(replug(device, 1));
    EXPECT_EQ(configurationOf(3), kOptionOnly);

    // And it outlives finalize.
    finalize();
    emu.emuClearLog();
    initialize();
    EXPECT_EQ(configurationOf(4), kOptionOnly);
}
}  // namespace
