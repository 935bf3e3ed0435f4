// Scenarios: timed steps that drive the emulated device (format in
// SCENARIO.md).
#ifndef EMULATOR_SCENARIO_H
#define EMULATOR_SCENARIO_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/EmulatorControl.h"
#include "emulator/scenario/ScenarioAnswers.h"
#include "emulator/scenario/ScenarioGrammar.h"
#include "emulator/print/TouchConditions.h"

namespace emu {

struct ScenarioStep {
    // kHost: a step of the host's, which the replay makes and the device ignores.
    enum Action { kAttach, kDetach, kFinger, kFail, kErrors, kSet, kLack, kHost };
    uint32_t at;  // milliseconds after the scenario starts
    Action action;
    EmuDevice device;                     // kAttach
    int32_t value;                        // kFinger: an EmuFinger; kFail: calls to fail, -1 always, 0 none
    int entryPoint;                       // kFail, kLack
    FailAnswer answer;                    // kFail
    AnswerCodes codes;                    // kErrors
    std::vector<DeviceSetting> settings;  // kSet
    std::string image;                    // kFinger: what a real finger gives; empty: a synthetic print
    std::string host;                     // kHost: its words after "host", for the replay
    int line;                             // in the scenario text
    TouchConditions touch;                // kFinger with a real finger
};

struct ScenarioError {
    int line;
    std::string message;
};

// Parses a whole scenario; on the first bad line answers false and says why.
bool parseScenario(const std::string& text, std::vector<ScenarioStep>& steps, ScenarioError& error);

// Reads a scenario file of at most 1 MiB.
bool readScenarioFile(const char* path, std::string& text);

// The built-in demo scenario, the text of scenarios/demo.txt.
extern const char* const kDemoScenario;

}  // namespace emu

#endif
