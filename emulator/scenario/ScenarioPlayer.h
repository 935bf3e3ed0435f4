// Playing a scenario: its steps in time order, each due once the scenario has
// run for its time, the frames its touches recorded, and whether the last
// scenario selected could be played. It takes no lock: the device model
// calls it under its own.
//
// A replay that makes the scenario's host steps asks the player to await
// them: a step after a host step is then not due before that host step has
// begun, and keeps its distance from it. Otherwise a host that runs late
// under load would see the finger lifted before its own stop, which in the
// field came first.
#ifndef EMULATOR_SCENARIO_SCENARIOPLAYER_H
#define EMULATOR_SCENARIO_SCENARIOPLAYER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/scenario/Scenario.h"
#include "emulator/scenario/ScenarioAnswers.h"
#include "platform/platform.h"

namespace emu {

class ScenarioPlayer {
public:
    // Reads and parses a scenario file (null: the built-in demo) and loads
    // the frames its steps name, then starts its clock. One that cannot be
    // played leaves the scenario under way as it was, and says why on
    // standard error and through state().
    bool playFile(const char* path);
    bool play(const char* source, const std::string& text, const std::string& folder = std::string());

    // Hands each step whose time has come to apply, once, in order.
    template <typename Apply>
    void applyDueSteps(Apply apply);
    // The frame recorded for a step handed out, or null for a synthetic print.
    std::shared_ptr<const RecordedFrame> frameOf(const ScenarioStep& step) const;

    // From now on (or no longer) each host step waits until hostStepBegun
    // names its scenario line, for at most kHostStepPatienceMs past its time.
    // Begun, not returned: the plug-in's first scanner call can come while
    // initialize is still under way.
    void awaitHostSteps(bool on);
    void hostStepBegun(int scenarioLine);

    // The steps not yet due are dropped.
    void stop();
    // Stopped, with no frames and no scenario selected.
    void clear();
    // 1: the last scenario selected was loaded; 0: none was selected; -1: it
    // could not be read or parsed, and problem says why.
    int32_t state(std::string& problem) const;

private:
    bool refuse(const std::string& problem);
    // Whether the step's time has come, counted from the host step before it
    // when host steps are awaited; a host step also needs to have been made.
    bool isDue(const ScenarioStep& step, uint32_t now);
    bool loadFrames(const char* source, const std::string& folder, const std::vector<ScenarioStep>& steps,
                    std::vector<std::shared_ptr<const RecordedFrame>>& frames);

    std::vector<ScenarioStep> steps_;
    std::vector<std::shared_ptr<const RecordedFrame>> frames_;  // by step
    size_t nextStep_ = 0;
    uint32_t start_ = 0;
    // The last host step passed: when it was made and its time in the scenario.
    uint32_t anchorTick_ = 0;
    uint32_t anchorAt_ = 0;
    bool anchoredToHost_ = false;
    bool awaitingHost_ = false;
    std::map<int, uint32_t> hostStepsBegun_;  // scenario line: tick
    int32_t state_ = 0;
    std::string problem_;
};

// A replay that gives up waiting for a callback makes its call all the same
// after this long; the device stops waiting for it then too.
const uint32_t kHostStepPatienceMs = 10000;

template <typename Apply>
void ScenarioPlayer::applyDueSteps(Apply apply) {
    if (nextStep_ >= steps_.size()) return;
    const uint32_t now = platformTickCount();
    while (nextStep_ < steps_.size() && isDue(steps_[nextStep_], now)) apply(steps_[nextStep_++]);
}

}  // namespace emu

#endif
