// Playing a scenario: its steps in time order, each due once the scenario has
// run for its time, the frames its touches recorded, and whether the last
// scenario selected could be played. It takes no lock: the device model
// calls it under its own.
#ifndef EMULATOR_SCENARIO_SCENARIOPLAYER_H
#define EMULATOR_SCENARIO_SCENARIOPLAYER_H

#include <cstdint>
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

    // The steps not yet due are dropped.
    void stop();
    // Stopped, with no frames and no scenario selected.
    void clear();
    // 1: the last scenario selected was loaded; 0: none was selected; -1: it
    // could not be read or parsed, and problem says why.
    int32_t state(std::string& problem) const;

private:
    bool refuse(const std::string& problem);
    bool loadFrames(const char* source, const std::string& folder, const std::vector<ScenarioStep>& steps,
                    std::vector<std::shared_ptr<const RecordedFrame>>& frames);

    std::vector<ScenarioStep> steps_;
    std::vector<std::shared_ptr<const RecordedFrame>> frames_;  // by step
    size_t nextStep_ = 0;
    uint32_t start_ = 0;
    int32_t state_ = 0;
    std::string problem_;
};

template <typename Apply>
void ScenarioPlayer::applyDueSteps(Apply apply) {
    if (nextStep_ >= steps_.size()) return;
    uint32_t elapsed = platformTickCount() - start_;
    while (nextStep_ < steps_.size() && steps_[nextStep_].at <= elapsed) apply(steps_[nextStep_++]);
}

}  // namespace emu

#endif
