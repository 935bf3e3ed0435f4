#include "tools/trace/HostReplay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "imaging/PngCodec.h"
#include "platform/diagnostics.h"
#include "tools/cli/ExitStatus.h"
#include "tools/files/WholeFile.h"
#include "tools/trace/EmulatorPacing.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a call waits for what it followed in the log before it is made.
const int64_t kPatienceMs = 10000;

int32_t numberOf(const std::map<std::string, std::string>& keys, const char* key) {
    auto found = keys.find(key);
    return found == keys.end() ? 0 : static_cast<int32_t>(std::strtol(found->second.c_str(), nullptr, 10));
}

class Replay {
public:
    Replay(ZoCaptureBase* capture, PlatformLibrary scannerLibrary, const std::vector<HostStep>& steps,
           const std::string& imageFolder)
        : capture_(capture), pacing_(scannerLibrary), steps_(steps), imageFolder_(imageFolder) {
        current_.store(this);
    }
    ~Replay() { current_.store(nullptr); }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    int run(int64_t durationMs) {
        start_ = Clock::now();
        made_.assign(steps_.size(), false);
        std::map<std::string, std::vector<const HostStep*>> threads;
        for (const HostStep& step : steps_) {
            if (step.thread == "callback") inCallbacks_[hostStepKeys(step)["on"]].push_back(&step);
            else threads[step.thread].push_back(&step);
        }
        std::vector<std::thread> others;
        for (const auto& thread : threads)
            if (thread.first != "h1") others.emplace_back([this, &thread] { runThread(thread.second); });
        if (threads.count("h1")) runThread(threads["h1"]);
        for (std::thread& other : others) other.join();
        waitUntil(durationMs);
        pacing_.disconnect();
        ZoCaptureBase* capture = capture_.load();
        if (initialized_ && capture) {
            std::cout
                << "the log shows no finalize at its end: the replay finalizes, a call the traced host did not make"
                << std::endl;
            capture->finalize();
        }
        return failed_ ? kExitError : kExitDone;
    }

    static void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event) {
        Replay* replay = current_.load();
        if (replay) replay->callback("status" + std::to_string(event), sensorId);
    }
    static void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                                       int32_t, int32_t) {
        Replay* replay = current_.load();
        if (!replay) return;
        const std::string saved = replay->save(width, height, pixels);
        replay->callback("image", sensorId, " " + std::to_string(width) + "x" + std::to_string(height) + saved);
    }

private:
    // Nothing may unwind into the plug-in: an image that cannot be saved is said so.
    std::string save(int32_t width, int32_t height, const unsigned char* pixels) {
        const int64_t bytes = int64_t(width) * height;
        if (!pixels || width <= 0 || height <= 0 || bytes > (int64_t(64) << 20)) return ", not saved: no usable image";
        try {
            GreyImage image;
            image.width = width;
            image.height = height;
            image.xResolution = image.yResolution = 500;
            image.pixels.assign(pixels, pixels + bytes);
            std::vector<unsigned char> png;
            std::string error;
            const std::string path =
                (std::filesystem::u8path(imageFolder_) / ("image-" + std::to_string(++imagesSaved_) + ".png"))
                    .u8string();
            if (!encodeGreyPng(image, png, error) || !writeWholeFile(path, png, error)) return ", not saved: " + error;
            return ", saved " + path;
        } catch (...) {
            return ", not saved";
        }
    }

    void waitUntil(int64_t ms) { std::this_thread::sleep_until(start_ + std::chrono::milliseconds(ms)); }

    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void say(const std::string& line) {
        std::lock_guard<std::mutex> lock(outputMutex_);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%8.3f] ", seconds());
        std::cout << stamp << line << std::endl;
    }

    // A call waits for what it followed in the log, then keeps its distance
    // from the callback before it; one that follows nothing keeps its time.
    // A wait that the replay never ends (a callback that does not come) gives
    // up after kPatienceMs and the call is made all the same.
    void runThread(const std::vector<const HostStep*>& steps) {
        for (const HostStep* step : steps) {
            const size_t index = static_cast<size_t>(step - steps_.data());
            std::unique_lock<std::mutex> lock(progressMutex_);
            const auto patience = Clock::now() + std::chrono::milliseconds(kPatienceMs);
            progressed_.wait_until(lock, patience, [&] {
                return (step->afterStep < 0 || made_[static_cast<size_t>(step->afterStep)]) &&
                       (step->afterCallback.empty() || callbackEnded_.count(step->afterCallback));
            });
            const auto anchored =
                step->afterCallback.empty() || !callbackEnded_.count(step->afterCallback)
                    ? start_ + std::chrono::milliseconds(step->at)
                    : callbackEnded_[step->afterCallback] + std::chrono::milliseconds(step->afterCallbackMs);
            lock.unlock();
            std::this_thread::sleep_until(anchored);
            make(*step);
            lock.lock();
            made_[index] = true;
            progressed_.notify_all();
        }
    }

    // The callback's own steps, made in it, in order.
    void callback(const std::string& kind, const char* sensorId, const std::string& detail = "") {
        std::vector<const HostStep*> due;
        {
            std::lock_guard<std::mutex> lock(callbackMutex_);
            const std::string name = kind + ":" + std::to_string(++callbacksSeen_[kind]);
            auto found = inCallbacks_.find(name);
            if (found != inCallbacks_.end()) due = found->second;
            say(std::string(sensorId ? sensorId : "(null)") + " callback " + name + detail);
        }
        for (const HostStep* step : due) {
            make(*step);
            std::lock_guard<std::mutex> lock(progressMutex_);
            made_[static_cast<size_t>(step - steps_.data())] = true;
        }
        std::lock_guard<std::mutex> lock(progressMutex_);
        callbackEnded_.emplace(nameOf(kind), Clock::now());
        progressed_.notify_all();
    }

    std::string nameOf(const std::string& kind) {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        return kind + ":" + std::to_string(callbacksSeen_[kind]);
    }

    static std::string placeOf(const HostStep& step) {
        if (step.line) return "line " + std::to_string(step.line);
        return "scenario line " + std::to_string(step.scenarioLine);
    }

    void make(const HostStep& step) {
        pacing_.hostStepBegun(step.scenarioLine);
        ZoCaptureBase* const capture = capture_.load();
        if (!capture) {
            say(step.thread + " " + step.operation + ": not made, the host destroyed the object before (" +
                placeOf(step) + ")");
            failed_ = true;
            return;
        }
        const std::map<std::string, std::string> keys = hostStepKeys(step);
        std::string sensor, parameters;
        const bool hasSensor = hostStepText(keys, "sensor", sensor);
        const char* id = hasSensor ? sensor.c_str() : nullptr;
        char buffer[128] = {};
        char* out = buffer;
        int32_t result = 0;
        bool answered = true;
        const std::string& op = step.operation;
        if (op == "initialize") {
            result = capture->initialize(keys.count("status") ? nullptr : &Replay::onStatus);
            if (result == CAP_OK) initialized_ = true;
            if (result == CAP_OK && !pacing_.connect() && !saidUnpaced_.exchange(true))
                say("the scanner emulator cannot be told when the host's calls begin: its steps keep their times");
        } else if (op == "finalize") {
            result = capture->finalize();
            if (result == CAP_OK) initialized_ = false;
        } else if (op == "startCapture") {
            result = capture->startCapture(id, keys.count("status") ? nullptr : &Replay::onStatus,
                                           keys.count("image") ? nullptr : &Replay::onImage, numberOf(keys, "context"));
        } else if (op == "stopCapture") {
            result = capture->stopCapture(id);
        } else if (op == "setParameters") {
            const bool given = hostStepText(keys, "parameters", parameters);
            result = capture->setParameters(id, given ? parameters.c_str() : nullptr);
        } else if (op == "getSerialNumber") {
            result = capture->getSerialNumber(id, &out);
        } else if (op == "getVersionInfo") {
            result = capture->getVersionInfo(id, &out);
        } else if (op == "getCaptureInfo") {
            result = capture->getCaptureInfo(id, &out);
        } else if (op == "getIdPrefix") {
            capture->getIdPrefix();
            answered = false;
        } else if (op == "getReservedValue") {
            int32_t value = 0;
            result = capture->getReservedValue(numberOf(keys, "word"), &value);
        } else if (op == "destroy") {
            capture_ = nullptr;
            initialized_ = false;
            zoCaptureDestroy(capture);
            answered = false;
        } else {
            say(step.thread + " " + op + ": not an operation the replay makes (" + placeOf(step) + ")");
            return;
        }
        // A step written by hand, with no traced answer, is made and not compared.
        const std::string& traced = step.note;
        const std::string mine = answered ? "answered " + std::to_string(result) : std::string();
        const bool same =
            !answered || traced.empty() ||
            (traced.compare(0, mine.size(), mine) == 0 && (traced.size() == mine.size() || traced[mine.size()] == ' '));
        say(step.thread + " " + op + (mine.empty() ? std::string() : " " + mine) +
            (same ? std::string() : ", traced " + traced) + " (" + placeOf(step) + ")");
        if (!same) failed_ = true;
    }

    static std::atomic<Replay*> current_;
    std::atomic<ZoCaptureBase*> capture_;
    EmulatorPacing pacing_;
    const std::vector<HostStep>& steps_;
    const std::string imageFolder_;
    std::atomic<int> imagesSaved_{0};
    Clock::time_point start_;
    std::map<std::string, std::vector<const HostStep*>> inCallbacks_;
    std::mutex callbackMutex_, outputMutex_;
    std::map<std::string, int> callbacksSeen_;
    std::mutex progressMutex_;
    std::condition_variable progressed_;
    std::vector<bool> made_;
    std::map<std::string, Clock::time_point> callbackEnded_;
    std::atomic<bool> initialized_{false}, failed_{false}, saidUnpaced_{false};
};

std::atomic<Replay*> Replay::current_{nullptr};

}  // namespace

int replayHost(ZoCaptureBase* capture, PlatformLibrary scannerLibrary, const std::vector<HostStep>& steps,
               int64_t durationMs, const std::string& imageFolder) {
    Replay replay(capture, scannerLibrary, steps, imageFolder);
    return replay.run(durationMs);
}
