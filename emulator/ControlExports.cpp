// The control exports: what tests and developers drive the device with.
#include <cstdio>
#include <string>

#include "CallGate.h"
#include "DeviceModel.h"

namespace {

emu::DeviceModel& model() { return emu::DeviceModel::instance(); }

}  // namespace

extern "C" {

// Both singletons are cleared, because planned failures and the log live in the model while holds
// and overlaps live in the gate.
EMU_EXPORT void emuReset(void) {
    model().reset();
    emu::CallGate::instance().reset();
}

EMU_EXPORT void emuDefaultDevice(EmuDevice* device) { emu::defaultDevice(device); }

// A null device is ignored and leaves whatever is attached in place.
EMU_EXPORT void emuAttach(const EmuDevice* device) {
    if (device) model().attach(*device);
}

EMU_EXPORT void emuDetach(void) { model().detach(); }

EMU_EXPORT void emuSetFinger(int32_t finger) { model().setFinger(finger); }

// The model works by index, so the name is looked up first. An index outside its table changes
// nothing; a negative count fails calls until it is changed, and 0 cancels.
EMU_EXPORT void emuFailCall(const char* entryPoint, int32_t count) {
    model().failCall(emu::entryPointIndex(entryPoint), count);
}

EMU_EXPORT int32_t emuCallCount(const char* entryPoint) { return model().callCount(emu::entryPointIndex(entryPoint)); }

EMU_EXPORT int32_t emuBadHandleCalls(void) { return model().badHandleCalls(); }

EMU_EXPORT int32_t emuOpenHandles(void) { return model().openHandles(); }

EMU_EXPORT int32_t emuLogSize(void) { return model().logSize(); }

// The null test comes first, so the entry is dereferenced only when there is one. An index out of
// range gives 0 and leaves it unwritten.
EMU_EXPORT int32_t emuLogEntry(int32_t index, EmuLogEntry* entry) {
    return entry && model().logEntry(index, *entry) ? 1 : 0;
}

EMU_EXPORT void emuClearLog(void) { model().clearLog(); }

// A null path plays the built-in demo.
EMU_EXPORT int32_t emuPlayScenario(const char* path) { return model().playScenario(path) ? 1 : 0; }

EMU_EXPORT void emuStopScenario(void) { model().stopScenario(); }

EMU_EXPORT int32_t emuScenarioState(char* message, int32_t size) {
    std::string problem;
    int32_t state = model().scenarioState(problem);
    // The text is cut to size - 1 characters and terminated. A null message or a size of 0 asks
    // for the state alone.
    if (message && size > 0) std::snprintf(message, static_cast<size_t>(size), "%s", problem.c_str());
    return state;
}


// Only arms the gate and returns at once; it is the next matching scanner call that blocks.
EMU_EXPORT void emuHoldCall(const char* entryPoint) {
    emu::CallGate::instance().hold(emu::entryPointIndex(entryPoint));
}

EMU_EXPORT void emuReleaseCall(void) { emu::CallGate::instance().release(); }

EMU_EXPORT int32_t emuHeldCalls(void) { return emu::CallGate::instance().heldCalls(); }

EMU_EXPORT int32_t emuOverlappingCalls(void) { return emu::CallGate::instance().overlappingCalls(); }

EMU_EXPORT int32_t emuLacks(const char* entryPoint) { return model().lacks(emu::entryPointIndex(entryPoint)) ? 1 : 0; }

EMU_EXPORT void emuAwaitHostSteps(int32_t on) { model().awaitHostSteps(on != 0); }

EMU_EXPORT void emuHostStepBegun(int32_t scenarioLine) { model().hostStepBegun(scenarioLine); }
}
