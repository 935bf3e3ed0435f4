#include "emulator/scenario/ScenarioPlayer.h"

#include <cstdio>

namespace emu {
namespace {

std::string folderOf(const char* path) {
    const std::string text = path ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

}  // namespace

bool ScenarioPlayer::play(const char* source, const std::string& text, const std::string& folder) {
    std::vector<ScenarioStep> steps;
    ScenarioError error{};
    if (!parseScenario(text, steps, error))
        return refuse(std::string("scenario ") + source + ", line " + std::to_string(error.line) + ": " +
                      error.message);
    std::vector<std::shared_ptr<const RecordedFrame>> frames;
    if (!loadFrames(source, folder, steps, frames)) return false;
    state_ = 1;
    problem_.clear();
    steps_.swap(steps);
    frames_.swap(frames);
    nextStep_ = 0;
    start_ = anchorTick_ = platformTickCount();
    anchorAt_ = 0;
    anchoredToHost_ = false;
    hostStepsBegun_.clear();
    return true;
}

bool ScenarioPlayer::isDue(const ScenarioStep& step, uint32_t now) {
    const uint32_t sinceAnchor = now - anchorTick_, untilDue = step.at - anchorAt_;
    // A log gives whole milliseconds: a change logged a millisecond after a
    // host call may have come a few microseconds after it, as the scanner
    // calls of one pass do.
    const uint32_t grain = anchoredToHost_ && untilDue > 0 ? 1 : 0;
    if (step.action != ScenarioStep::kHost || !awaitingHost_) return sinceAnchor + grain >= untilDue;
    auto made = hostStepsBegun_.find(step.line);
    if (made == hostStepsBegun_.end()) {
        if (uint64_t(sinceAnchor) < uint64_t(untilDue) + kHostStepPatienceMs) return false;
        anchorTick_ = now;
    } else if (static_cast<int32_t>(made->second - anchorTick_) > 0) {
        // Host threads may make their steps out of the file's order: the
        // anchor never moves back.
        anchorTick_ = made->second;
    }
    anchorAt_ = step.at;
    anchoredToHost_ = true;
    return true;
}

void ScenarioPlayer::awaitHostSteps(bool on) { awaitingHost_ = on; }

void ScenarioPlayer::hostStepBegun(int scenarioLine) { hostStepsBegun_.emplace(scenarioLine, platformTickCount()); }

bool ScenarioPlayer::playFile(const char* path) {
    if (!path) return play("demo", kDemoScenario);
    std::string text;
    if (!readScenarioFile(path, text)) return refuse(std::string("scenario ") + path + ": cannot be read");
    return play(path, text, folderOf(path));
}

std::shared_ptr<const RecordedFrame> ScenarioPlayer::frameOf(const ScenarioStep& step) const {
    const size_t index = static_cast<size_t>(&step - steps_.data());
    return index < frames_.size() ? frames_[index] : nullptr;
}

bool ScenarioPlayer::loadFrames(const char* source, const std::string& folder, const std::vector<ScenarioStep>& steps,
                                std::vector<std::shared_ptr<const RecordedFrame>>& frames) {
    frames.assign(steps.size(), nullptr);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].image.empty()) continue;
        auto frame = std::make_shared<RecordedFrame>();
        std::string why;
        if (!loadRecordedFrame(steps[i].image, folder, *frame, why))
            return refuse(std::string("scenario ") + source + ", line " + std::to_string(steps[i].line) + ": " + why);
        frames[i] = frame;
    }
    return true;
}

bool ScenarioPlayer::refuse(const std::string& problem) {
    std::fprintf(stderr, "ftrScanAPI emulator: %s\n", problem.c_str());
    state_ = -1;
    problem_ = problem;
    return false;
}

void ScenarioPlayer::stop() {
    steps_.clear();
    nextStep_ = 0;
}

void ScenarioPlayer::clear() {
    frames_.clear();
    steps_.clear();
    nextStep_ = 0;
    awaitingHost_ = false;
    hostStepsBegun_.clear();
    state_ = 0;
    problem_.clear();
}

int32_t ScenarioPlayer::state(std::string& problem) const {
    problem = problem_;
    return state_;
}

}  // namespace emu
