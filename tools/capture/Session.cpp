#include "tools/capture/Session.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "tools/capture/EventPrinter.h"
#include "tools/cli/Interrupt.h"
#include "tools/files/ImageFiles.h"
#include "tools/capture/QualityGate.h"
#include "tools/files/ReportEntry.h"
#include "tools/capture/PluginHost.h"
#include "tools/cli/ResultNames.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"

namespace {

// The plug-in delivers a fake finger's all-zero image at every pass (about
// 250 ms) while it lies there; a longer gap means it was lifted in between.
const uint32_t kFakeTouchGapMs = 750;
const uint32_t kReportPeriodMs = 1000;
const uint32_t kWatchPeriodMs = 1000;
const char* const kScannerLibraryName = "ftrScanAPI.dll";

void say(const std::string& line) { std::cout << line << std::endl; }

std::string count(unsigned n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

std::string fakeTurnedAwayText() { return "fake finger: not counted; touch again with a real finger"; }

std::string reportTitle(const Options& options) {
    std::string title = versionText() + ", folder " + options.outputDirectory;
    if (options.minQuality > 0) title += ", touches below quality " + std::to_string(options.minQuality) + " made again";
    return title;
}

}  // namespace

Session::Session(const Options& options, ZoCaptureBase* capture, std::function<std::string()> startUpProblem)
    : options_(options),
      capture_(capture),
      startUpProblem_(std::move(startUpProblem)),
      report_(options.outputDirectory, reportTitle(options),
              poorPrintFigure(options.minQuality)) {
    context_.capture = capture;
    context_.queue = &queue_;
    context_.applyParameters = options.hasParameters;
    context_.parameters = options.parameters;
    context_.startCapture = options.command == Command::Capture && options.startsCaptures;
}

int Session::run() {
    if (!prepareOutputDirectory()) return kExitError;
    if (!initializePlugin()) return kExitError;
    std::string problem = startUpProblem_ ? startUpProblem_() : std::string();
    if (problem.empty()) problem = whyNoScannerCanCome();
    if (!problem.empty()) {
        fail(problem);
        return finalizePlugin();
    }
    if (watch_->emulatorWithoutScenario())
        say("no scanner will be plugged: the scanner emulator plays no scenario (set ZOCAP_EMULATOR_SCENARIO to a "
            "scenario file)");
    else
        say("waiting for a scanner");
    while (outcome_ == Outcome::Running) {
        ToolEvent event;
        if (queue_.pop(event, std::chrono::milliseconds(100))) handle(event);
        if (outcome_ == Outcome::Running) checkClock();
    }
    return finalizePlugin();
}

bool Session::prepareOutputDirectory() {
    if (options_.command != Command::Capture) return true;
    std::error_code error;
    std::filesystem::create_directories(platformFileSystemPath(options_.outputDirectory), error);
    if (error) {
        std::cerr << "zocap: cannot create the directory '" << options_.outputDirectory << "': " << error.message()
                  << std::endl;
        return false;
    }
    // Found now, not at the first touch, which would be lost.
    const std::string probe =
        (std::filesystem::u8path(options_.outputDirectory) / (".zocap-probe-" + std::to_string(platformProcessId())))
            .u8string();
    std::string why;
    if (!platformWriteWholeFile(probe, "probe", 5, why)) {
        std::cerr << "zocap: cannot save images in the directory '" << options_.outputDirectory << "': " << why
                  << std::endl;
        return false;
    }
    std::filesystem::remove(platformFileSystemPath(probe), error);
    return true;
}

std::string Session::whyNoScannerCanCome() {
    watch_.reset(new ScannerWatch(kScannerLibraryName));
    const std::string missing = watch_->missingEntryPoints();
    if (!missing.empty()) return missing + ", so the plug-in can use no scanner (zocap doctor tells more)";
    if (watch_->emulatorWithoutScenario() && options_.timeoutSeconds <= 0.0)
        return "the scanner emulator plays no scenario, so no scanner will ever be plugged: set "
               "ZOCAP_EMULATOR_SCENARIO to a scenario file";
    return std::string();
}

void Session::watchScanner() {
    const uint32_t now = platformTickCount();
    if (!watch_ || scannerPlugged_ || now - watchTick_ < kWatchPeriodMs) return;
    watchTick_ = now;
    const ScannerWatch::Verdict verdict = watch_->judge();
    if (verdict.text.empty()) return;
    if (verdict.final) fail(verdict.text);
    else say(verdict.text);
}

bool Session::initializePlugin() {
    setCallbackContext(&context_);
    startTick_ = platformTickCount();
    int32_t result = capture_->initialize(onStatus);
    if (result == CAP_OK) return true;
    setCallbackContext(nullptr);
    if (result == CAP_ERR_LIBRARY) {
        // The plug-in gives no reason; the system gives one for the same load.
        std::string reason = scannerLibraryLoadFailure();
        std::cerr << "zocap: the plug-in could not load the scanner library ftrScanAPI.dll ("
                  << resultName(result) << ")" << (reason.empty() ? "" : ": " + reason)
                  << "; give its path with --scanner-lib" << std::endl;
    } else {
        std::cerr << "zocap: initialize answered " << describeResult(result) << std::endl;
    }
    return false;
}

void Session::checkClock() {
    if (interruptRequested()) {
        say("interrupted: finalizing the plug-in");
        if (options_.command == Command::Capture) sayStopped();
        outcome_ = Outcome::Interrupted;
        return;
    }
    watchScanner();
    if (outcome_ != Outcome::Running) return;
    uint32_t elapsed = platformTickCount() - startTick_;
    if (options_.timeoutSeconds > 0.0 && elapsed >= static_cast<uint32_t>(options_.timeoutSeconds * 1000.0))
        reportTimeout();
}

void Session::reportTimeout() {
    if (options_.command != Command::Capture) {
        say("timed out: no scanner was plugged within " + seconds(options_.timeoutSeconds));
        outcome_ = Outcome::TimedOut;
    } else if (options_.touches > 0) {
        say("timed out with " + std::to_string(touches_) + " of " +
            count(static_cast<unsigned>(options_.touches), "touch", "touches") + " captured");
        outcome_ = Outcome::TimedOut;
    } else {
        say("time is up: " + count(touches_, "touch", "touches") + " captured");
        outcome_ = Outcome::Done;
    }
}

void Session::handle(const ToolEvent& event) {
    if (event.kind == ToolEvent::Kind::Image) {
        imageEvent(event);
        return;
    }
    inFakeTouch_ = false;
    const std::string line = formatStatus(event);
    say(line);
    report_.addTimelineLine(line);
    switch (event.event) {
    case CAP_EVENT_SENSOR_PLUGGED:
        scannerPlugged_ = true;
        if (watch_) watch_->restart();
        pluggedEvent(event);
        break;
    case CAP_EVENT_SENSOR_UNPLUGGED:
        scannerPlugged_ = false;
        if (watch_) watch_->restart();
        say("waiting for a scanner");
        break;
    case CAP_EVENT_FINGER_REMOVED:
        if (!touchesReached()) say("place a finger on " + printable(event.sensorId));
        break;
    default:
        break;
    }
}

void Session::pluggedEvent(const ToolEvent& event) {
    const PluggedDetails& plugged = event.plugged;
    std::string id = printable(event.sensorId);
    report_.addSensor(ReportSensor{reportTime(event.tick), id, printable(plugged.serialNumber), printable(plugged.version)});
    if (plugged.parametersTried) {
        if (plugged.parametersResult != CAP_OK) {
            fail("setParameters(\"" + printable(options_.parameters) + "\") on " + id + " answered " +
                 describeResult(plugged.parametersResult));
            return;
        }
        say("parameters applied to " + id + ": " + printable(options_.parameters));
    }
    switch (options_.command) {
    case Command::Wait:
        say("scanner " + id + " is ready");
        outcome_ = Outcome::Done;
        break;
    case Command::Info:
        listInformation(event);
        outcome_ = Outcome::Done;
        break;
    default:
        if (!options_.startsCaptures)
            say("no capture started on " + id + ", as the traced host started none");
        else if (plugged.captureResult != CAP_OK)
            fail("startCapture on " + id + " answered " + describeResult(plugged.captureResult));
        else
            say("place a finger on " + id);
        break;
    }
}

void Session::listInformation(const ToolEvent& event) {
    const PluggedDetails& plugged = event.plugged;
    const char* prefix = capture_->getIdPrefix();
    char captureInfo[128] = {};
    char* captureInfoAddress = captureInfo;
    int32_t captureInfoResult = capture_->getCaptureInfo(event.sensorId.c_str(), &captureInfoAddress);
    captureInfo[sizeof captureInfo - 1] = '\0';
    auto entry = [](const char* name, int32_t result, const std::string& text) {
        say(std::string("  ") + name + (result == CAP_OK ? printable(text) : std::string("unavailable: ") +
                                                                                 describeResult(result)));
    };
    say("information strings of " + printable(event.sensorId) + ":");
    entry("id prefix      ", CAP_OK, prefix ? std::string(prefix, 4) : std::string());
    entry("sensor id      ", CAP_OK, event.sensorId);
    entry("serial number  ", plugged.serialResult, plugged.serialNumber);
    entry("version        ", plugged.versionResult, plugged.version);
    entry("capture info   ", captureInfoResult, captureInfo[0] ? std::string(captureInfo) : "(empty)");
}

void Session::imageEvent(const ToolEvent& event) {
    const ImageDetails& image = event.image;
    if (image.pixels.empty()) {
        say(formatImage(event, imagesSaved_ + 1, false, -1, " not saved: no usable image of that size"));
        return;
    }
    bool allZero = isAllZero(image.pixels);
    GreyImage grey{image.width, image.height, image.xResolution, image.yResolution, image.pixels};
    ImageQuality quality = judgeImage(grey, allZero, options_.minQuality);
    std::string saved;
    std::vector<std::string> names;
    for (ImageFormat format : options_.formats) {
        const std::string name = imageFileName(event.sensorId, imagesSaved_ + 1, event.wallTime, format);
        const std::string path = (std::filesystem::u8path(options_.outputDirectory) / name).u8string();
        // The file's own name, extension aside, is unique to the capture.
        ImageFileSettings settings =
            imageFileSettings(options_, event.wallTime, name.substr(0, name.size() - formatExtension(format).size()));
        settings.finger.quality = quality.assessment.score;
        std::string error;
        if (!writeImageFile(path, format, grey, settings, error)) {
            // Half an image is none: the report and the folder agree.
            removeFiles(names);
            fail("image not saved: " + error);
            sayStopped();
            return;
        }
        saved += (saved.empty() ? "" : ", ") + path;
        names.push_back(name);
    }
    ++imagesSaved_;
    const std::string line = formatImage(event, imagesSaved_, allZero, quality.assessment.score, " saved " + saved);
    say(line);
    report_.addTimelineLine(line);
    report_.addImage(reportEntry(event, imagesSaved_, allZero, quality, names), grey);
    const bool fakeTurnedAway = allZero && options_.minQuality > 0;
    if (quality.tooPoor || fakeTurnedAway) {
        const std::string turnedAway = timestamp(event.tick) + " " + printable(event.sensorId) + " image " +
                                       std::to_string(imagesSaved_) + " " +
                                       (fakeTurnedAway ? fakeTurnedAwayText() : tooPoorText(quality, options_.minQuality));
        say(turnedAway);
        report_.addTimelineLine(turnedAway);
        if (fakeTurnedAway) countFakeTurnedAway(event);
        else ++poorTurnedAway_;
    } else {
        countTouch(event, allZero);
    }
    if (!writeReport(false)) return;
    if (touchesReached()) {
        say("captured " + count(touches_, "touch", "touches") + " (" + count(imagesSaved_, "image", "images") + ") in " +
            options_.outputDirectory + turnedAwaySummary());
        outcome_ = Outcome::Done;
    }
}

// A fake finger lies there for several passes: one touch turned away.
void Session::countFakeTurnedAway(const ToolEvent& event) {
    if (!inFakeTouch_ || event.tick - lastFakeTick_ > kFakeTouchGapMs) ++fakeTurnedAway_;
    inFakeTouch_ = true;
    lastFakeTick_ = event.tick;
}

std::string Session::turnedAwaySummary() const {
    if (poorTurnedAway_ + fakeTurnedAway_ == 0) return std::string();
    std::string why;
    if (poorTurnedAway_) why = std::to_string(poorTurnedAway_) + " too poor";
    if (fakeTurnedAway_) why += (why.empty() ? "" : ", ") + std::to_string(fakeTurnedAway_) + " fake finger" +
                                (fakeTurnedAway_ == 1 ? "" : "s");
    return "; " + count(poorTurnedAway_ + fakeTurnedAway_, "touch", "touches") + " turned away (" + why + ")";
}

void Session::sayStopped() {
    say("stopped with " + count(touches_, "touch", "touches") + " captured (" +
        count(imagesSaved_, "image", "images") + " saved in " + options_.outputDirectory + ")" + turnedAwaySummary());
}

void Session::removeFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(platformFileSystemPath((std::filesystem::u8path(options_.outputDirectory) / name).u8string()),
                                ignored);
    }
}

void Session::countTouch(const ToolEvent& event, bool allZero) {
    if (!allZero) {
        inFakeTouch_ = false;
        ++touches_;
        return;
    }
    if (!inFakeTouch_ || event.tick - lastFakeTick_ > kFakeTouchGapMs) ++touches_;
    inFakeTouch_ = true;
    lastFakeTick_ = event.tick;
}

bool Session::touchesReached() const {
    return options_.touches > 0 && touches_ >= static_cast<unsigned>(options_.touches);
}

bool Session::writeReport(bool sessionEnds) {
    const uint32_t now = platformTickCount();
    if (options_.command != Command::Capture || (!sessionEnds && reportWritten_ && now - reportTick_ < kReportPeriodMs))
        return true;
    reportWritten_ = true;
    reportTick_ = now;
    std::string error;
    if (report_.write(error)) {
        imagesInReport_ = imagesSaved_;
        return true;
    }
    const std::string named = "; the " + std::string(CaptureReport::fileName()) + " there names " +
                              std::to_string(imagesInReport_) + " of the " + count(imagesSaved_, "image", "images") +
                              " saved";
    // Images the page would not name: the capture stops here.
    if (!sessionEnds) {
        fail("the report cannot be saved: " + error + named);
        sayStopped();
    } else {
        std::cerr << "zocap: " << error << (imagesInReport_ == imagesSaved_ ? std::string() : named) << std::endl;
    }
    return false;
}

int Session::finalizePlugin() {
    int32_t result = capture_->finalize();
    setCallbackContext(nullptr);
    writeReport(true);
    if (result != CAP_OK) {
        std::cerr << "zocap: finalize answered " << describeResult(result) << std::endl;
        return kExitError;
    }
    say("finalized");
    interruptHandled();
    switch (outcome_) {
    case Outcome::Done:
        return kExitDone;
    case Outcome::TimedOut:
        return kExitTimedOut;
    case Outcome::Interrupted:
        return kExitInterrupted;
    default:
        return kExitError;
    }
}

void Session::fail(const std::string& message) {
    std::cerr << "zocap: " << message << std::endl;
    outcome_ = Outcome::Failed;
}
