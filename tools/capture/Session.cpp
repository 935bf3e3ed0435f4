#include "tools/capture/Session.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "tools/capture/EventJson.h"
#include "tools/capture/EventPrinter.h"
#include "tools/capture/FingerNames.h"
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
const uint32_t kWatchPeriodMs = 1000;
const char* const kScannerLibraryName = "ftrScanAPI.dll";

// The commands that capture touches and save their images.
bool capturesTouches(Command command) {
    return command == Command::Capture || command == Command::Live || command == Command::Enroll;
}

std::string count(unsigned n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

std::string fakeTurnedAwayText() { return "fake finger: not counted; touch again with a real finger"; }

// "FS88" from the version string's "DEVICE=FS88"; empty when it names none.
std::string modelOf(const std::string& version) {
    const std::string key = "DEVICE=";
    std::string::size_type at = version.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    return version.substr(at, version.find('&', at) - at);
}

std::string reportTitle(const Options& options) { return versionText() + ", folder " + options.outputDirectory; }

std::vector<ReportSetting> reportSettings(const Options& options) {
    std::string formats;
    for (ImageFormat format : options.formats) formats += (formats.empty() ? "" : ", ") + formatName(format);
    std::vector<ReportSetting> settings = {
        {"Folder", options.outputDirectory},
        {"Formats", formats},
        {"Touches", options.touches > 0 ? std::to_string(options.touches) : "no limit"},
        {"Minimum quality", options.minQuality > 0 ? std::to_string(options.minQuality) + ", poorer touches made again"
                                                   : "none: prints below " + std::to_string(kPoorPrintFigure) +
                                                         " are marked poor and kept"},
        {"Time limit", options.timeoutSeconds > 0.0 ? seconds(options.timeoutSeconds) : "none"},
        {"Finger position", options.finger == kFingerNotGiven ? "not given" : std::to_string(options.finger)},
        {"Plug-in", options.pluginPath.empty() ? "the tool's own folder" : options.pluginPath},
        {"Scanner library", options.scannerLibraryPath.empty() ? "the usual search" : options.scannerLibraryPath},
    };
    if (options.command == Command::Enroll || options.enrol) {
        std::string fingers;
        for (int finger : options.fingers) fingers += (fingers.empty() ? "" : ", ") + fingerName(finger);
        settings[2] = {"Enrolment",
                       fingers + ": " + std::to_string(options.printsPerFinger) + " accepted prints of each"};
    }
    if (options.hasParameters) settings.push_back({"Parameters", options.parameters});
    return settings;
}

}  // namespace

Session::Session(const Options& options, ZoCaptureBase* capture, std::function<std::string()> startUpProblem,
                 SessionExtras extras)
    : options_(options),
      json_(std::cout),
      capture_(capture),
      startUpProblem_(std::move(startUpProblem)),
      report_(options.outputDirectory, reportTitle(options), poorPrintFigure(options.minQuality)),
      observer_(extras.observer) {
    if (extras.enrolment) enrolment_.emplace(*extras.enrolment);
    context_.capture = capture;
    context_.queue = &queue_;
    context_.applyParameters = options.hasParameters;
    context_.parameters = options.parameters;
    context_.startCapture = capturesTouches(options.command) && options.startsCaptures;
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
    waitForScanner();
    if (enrolment_) tellEnrolmentProgress();
    while (outcome_ == Outcome::Running) {
        ToolEvent event;
        if (queue_.pop(event, std::chrono::milliseconds(100))) {
            handle(event);
            reportAppendFailure();
        }
        if (outcome_ == Outcome::Running) checkClock();
    }
    return finalizePlugin();
}

bool Session::prepareOutputDirectory() {
    if (!capturesTouches(options_.command)) return true;
    std::error_code error;
    std::filesystem::create_directories(platformFileSystemPath(options_.outputDirectory), error);
    if (error) {
        tellError("cannot create the directory '" + options_.outputDirectory + "': " + error.message());
        return false;
    }
    // Found now, not at the first touch, which would be lost.
    const std::string probe =
        (std::filesystem::u8path(options_.outputDirectory) / (".zocap-probe-" + std::to_string(platformProcessId())))
            .u8string();
    std::string why;
    if (!platformWriteWholeFile(probe, "probe", 5, why)) {
        tellError("cannot save images in the directory '" + options_.outputDirectory + "': " + why);
        return false;
    }
    std::filesystem::remove(platformFileSystemPath(probe), error);
    // A page that cannot be started would name none of the images to come.
    std::string reportError;
    if (!report_.start(std::chrono::system_clock::now(), reportSettings(options_), reportError)) {
        tellError(reportError);
        return false;
    }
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
    if (verdict.final) {
        fail(verdict.text);
        return;
    }
    say(verdict.text);
    emit(JsonObject("notice").field("text", verdict.text));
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
        tellError(std::string("the plug-in could not load the scanner library ftrScanAPI.dll (") + resultName(result) +
                  ")" + (reason.empty() ? "" : ": " + reason) + "; give its path with --scanner-lib");
    } else {
        tellError("initialize answered " + describeResult(result));
    }
    return false;
}

void Session::checkClock() {
    if (interruptRequested()) {
        end(Outcome::Interrupted, "interrupted: finalizing the plug-in", JsonObject("interrupted"));
        if (capturesTouches(options_.command)) sayStopped();
        return;
    }
    watchScanner();
    if (outcome_ != Outcome::Running) return;
    uint32_t elapsed = platformTickCount() - startTick_;
    if (options_.timeoutSeconds > 0.0 && elapsed >= static_cast<uint32_t>(options_.timeoutSeconds * 1000.0))
        reportTimeout();
}

void Session::reportTimeout() {
    const JsonObject timedOut = JsonObject("timed out").field("seconds", options_.timeoutSeconds);
    if (!capturesTouches(options_.command)) {
        end(Outcome::TimedOut, "timed out: no scanner was plugged within " + seconds(options_.timeoutSeconds),
            JsonObject(timedOut).null("touches"));
    } else if (enrolment_) {
        const EnrolmentPlan& plan = enrolment_->plan();
        const unsigned wanted = static_cast<unsigned>(plan.fingers.size() * plan.printsPerFinger);
        end(Outcome::TimedOut,
            "timed out with " + std::to_string(enrolled_.size()) + " of " + count(wanted, "print", "prints") +
                " taken; no transaction written",
            JsonObject(timedOut)
                .field("prints", static_cast<unsigned>(enrolled_.size()))
                .field("printsWanted", wanted)
                .field("images", imagesSaved_));
    } else if (options_.touches > 0) {
        end(Outcome::TimedOut,
            "timed out with " + std::to_string(touches_) + " of " +
                count(static_cast<unsigned>(options_.touches), "touch", "touches") + " captured",
            JsonObject(timedOut)
                .field("touches", touches_)
                .field("touchesWanted", options_.touches)
                .field("images", imagesSaved_));
    } else {
        end(Outcome::Done, "time is up: " + count(touches_, "touch", "touches") + " captured", summaryJson());
    }
}

void Session::end(Outcome outcome, const std::string& text, const JsonObject& object) {
    say(text);
    emit(object);
    outcome_ = outcome;
    endText_ = text;
}

void Session::ask(const ToolEvent& event, const std::string& text) {
    prompt(event, text);
    if (observer_) observer_->instruction(text);
}

void Session::waitForScanner() {
    if (watch_ && watch_->emulatorWithoutScenario()) {
        const std::string why =
            "the scanner emulator plays no scenario (set ZOCAP_EMULATOR_SCENARIO to a scenario file)";
        say("no scanner will be plugged: " + why);
        emit(JsonObject("no scanner").field("reason", why));
        if (observer_) observer_->instruction("no scanner will be plugged: " + why);
        return;
    }
    say("waiting for a scanner");
    emit(JsonObject("waiting"));
    if (observer_) observer_->instruction("waiting for a scanner");
}

void Session::handle(const ToolEvent& event) {
    if (event.kind == ToolEvent::Kind::Image) {
        imageEvent(event);
        return;
    }
    inFakeTouch_ = false;
    const std::string line = formatStatus(event);
    say(line);
    emit(statusJson(event));
    report_.addTimelineLine(line);
    switch (event.event) {
        case CAP_EVENT_SENSOR_PLUGGED:
            scannerPlugged_ = true;
            if (watch_) watch_->restart();
            if (observer_)
                observer_->scannerPlugged(printable(event.sensorId), printable(modelOf(event.plugged.version)),
                                          printable(event.plugged.serialNumber));
            pluggedEvent(event);
            break;
        case CAP_EVENT_SENSOR_UNPLUGGED:
            scannerPlugged_ = false;
            if (watch_) watch_->restart();
            if (observer_) observer_->scannerUnplugged();
            waitForScanner();
            break;
        case CAP_EVENT_FINGER_PLACED:
            if (observer_) observer_->fingerPlaced();
            break;
        case CAP_EVENT_FINGER_REMOVED:
            if (observer_) observer_->fingerRemoved();
            if (enrolment_) enrolment_->fingerLifted();
            if (touchesReached()) break;
            ask(event, enrolment_ ? enrolment_->request() : "place a finger on " + printable(event.sensorId));
            break;
        default: break;
    }
}

void Session::pluggedEvent(const ToolEvent& event) {
    const PluggedDetails& plugged = event.plugged;
    std::string id = printable(event.sensorId);
    report_.addSensor(
        ReportSensor{reportTime(event.tick), id, printable(plugged.serialNumber), printable(plugged.version)});
    if (plugged.parametersTried) {
        if (plugged.parametersResult != CAP_OK) {
            fail("setParameters(\"" + printable(options_.parameters) + "\") on " + id + " answered " +
                 describeResult(plugged.parametersResult));
            return;
        }
        say("parameters applied to " + id + ": " + printable(options_.parameters));
        emit(eventObject("parameters", event).field("parameters", options_.parameters));
    }
    switch (options_.command) {
        case Command::Wait:
            say("scanner " + id + " is ready");
            emit(eventObject("ready", event));
            outcome_ = Outcome::Done;
            break;
        case Command::Info:
            listInformation(event);
            outcome_ = Outcome::Done;
            break;
        default:
            if (!options_.startsCaptures)
                prompt(event, "no capture started on " + id + ", as the traced host started none");
            else if (plugged.captureResult != CAP_OK)
                fail("startCapture on " + id + " answered " + describeResult(plugged.captureResult));
            else ask(event, enrolment_ ? enrolment_->request() : "place a finger on " + id);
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
    auto entry = [this](const char* name, int32_t result, const std::string& text) {
        say(std::string("  ") + name +
            (result == CAP_OK ? printable(text) : std::string("unavailable: ") + describeResult(result)));
    };
    say("information strings of " + printable(event.sensorId) + ":");
    entry("id prefix      ", CAP_OK, prefix ? std::string(prefix, 4) : std::string());
    entry("sensor id      ", CAP_OK, event.sensorId);
    entry("serial number  ", plugged.serialResult, plugged.serialNumber);
    entry("version        ", plugged.versionResult, plugged.version);
    entry("capture info   ", captureInfoResult, captureInfo[0] ? std::string(captureInfo) : "(empty)");
    emit(eventObject("information", event)
             .field("idPrefix", answerJson(CAP_OK, prefix ? std::string(prefix, 4) : std::string()))
             .field("sensorId", answerJson(CAP_OK, event.sensorId))
             .field("serialNumber", answerJson(plugged.serialResult, plugged.serialNumber))
             .field("version", answerJson(plugged.versionResult, plugged.version))
             .field("captureInfo", answerJson(captureInfoResult, captureInfo)));
}

void Session::imageEvent(const ToolEvent& event) {
    const ImageDetails& image = event.image;
    if (image.pixels.empty()) {
        say(formatImage(event, imagesSaved_ + 1, false, -1, " not saved: no usable image of that size"));
        emit(imageJson(event, imagesSaved_ + 1, false, nullptr, {}).field("reason", "no usable image of that size"));
        return;
    }
    SessionImage seen;
    seen.fakeFinger = isAllZero(image.pixels);
    GreyImage grey{image.width, image.height, image.xResolution, image.yResolution, image.pixels};
    seen.image = &grey;
    seen.quality = judgeImage(grey, seen.fakeFinger, options_.minQuality);
    seen.prompt = seen.quality.prompt.text;
    // A fake finger lying on gives an image every pass; a longer gap means
    // it was lifted in between.
    const bool fakeLifted = lastImageFake_ && event.tick - lastFakeTick_ > kFakeTouchGapMs;
    seen.newTouch = !seen.fakeFinger || !inFakeTouch_ || fakeLifted;
    if (enrolment_ && fakeLifted) enrolment_->fingerLifted();
    inFakeTouch_ = seen.fakeFinger;
    lastImageFake_ = seen.fakeFinger;
    if (seen.fakeFinger) lastFakeTick_ = event.tick;

    std::string saved;
    std::vector<std::string> paths;
    if (!saveImage(event, grey, seen.quality.assessment.score, seen.files, paths, saved)) {
        sayStopped();
        return;
    }
    seen.number = ++imagesSaved_;
    const std::string line =
        formatImage(event, imagesSaved_, seen.fakeFinger, seen.quality.assessment.score, " saved " + saved);
    say(line);
    emit(imageJson(event, imagesSaved_, seen.fakeFinger, &seen.quality, paths));
    report_.addTimelineLine(line);
    if (seen.fakeFinger) seen.marks.push_back("fake finger");
    if (seen.quality.poor) seen.marks.push_back("poor");
    if (enrolment_) enrolImage(event, grey, seen);
    else captureImage(event, seen);
    ReportImage entry = reportEntry(event, imagesSaved_, seen.fakeFinger, seen.quality, seen.files);
    if (seen.newTouch) ++reportTouches_;
    entry.touch = reportTouches_;
    report_.addImage(entry, grey);
    if (report_.appendError().empty()) imagesInReport_ = imagesSaved_;
    if (observer_) observer_->imageDelivered(seen);
    reportAppendFailure();
    if (enrolment_ && enrolment_->done() && outcome_ == Outcome::Running) finishEnrolment(event);
    if (!enrolment_ && touchesReached() && outcome_ == Outcome::Running)
        end(Outcome::Done,
            "captured " + count(touches_, "touch", "touches") + " (" + count(imagesSaved_, "image", "images") +
                ") in " + options_.outputDirectory + turnedAwaySummary(),
            summaryJson());
}

bool Session::saveImage(const ToolEvent& event, const GreyImage& grey, int quality, std::vector<std::string>& names,
                        std::vector<std::string>& paths, std::string& saved) {
    for (ImageFormat format : options_.formats) {
        const std::string name = imageFileName(event.sensorId, imagesSaved_ + 1, event.wallTime, format);
        const std::string path = (std::filesystem::u8path(options_.outputDirectory) / name).u8string();
        // The file's own name, extension aside, is unique to the capture.
        ImageFileSettings settings =
            imageFileSettings(options_, event.wallTime, name.substr(0, name.size() - formatExtension(format).size()));
        settings.finger.quality = quality;
        if (enrolment_ && !enrolment_->done()) settings.finger.fingerPosition = enrolment_->currentFinger();
        std::string error;
        if (!writeImageFile(path, format, grey, settings, error)) {
            // Half an image is none: the report and the folder agree.
            removeFiles(names);
            fail("image not saved: " + error);
            return false;
        }
        saved += (saved.empty() ? "" : ", ") + path;
        paths.push_back(path);
        names.push_back(name);
    }
    return true;
}

void Session::captureImage(const ToolEvent& event, SessionImage& seen) {
    // Asked for a quality, a fake finger is no touch either, however long
    // it lies there.
    if (seen.fakeFinger && options_.minQuality > 0) {
        turnAwayFake(event, seen);
        return;
    }
    if (seen.quality.tooPoor) {
        ++poorTurnedAway_;
        seen.marks.push_back("made again");
        const std::string poor = timestamp(event.tick) + " " + printable(event.sensorId) + " image " +
                                 std::to_string(imagesSaved_) + " " + tooPoorText(seen.quality, options_.minQuality);
        say(poor);
        emit(eventObject("too poor", event)
                 .field("image", imagesSaved_)
                 .field("quality", seen.quality.assessment.score)
                 .field("minQuality", options_.minQuality)
                 .field("shortfall", qualityShortfall(seen.quality.assessment)));
        report_.addTimelineLine(poor);
        if (observer_) observer_->instruction("touch again" + (seen.prompt.empty() ? "" : ": " + seen.prompt));
        return;
    }
    tellPrompt(event, seen);
    if (seen.newTouch) ++touches_;
}

void Session::tellPrompt(const ToolEvent& event, const SessionImage& seen) {
    if (seen.quality.prompt.kind == PromptKind::None) return;
    const std::string line = formatPrompt(event, imagesSaved_, seen.prompt);
    say(line);
    emit(eventObject("print prompt", event).field("image", imagesSaved_).field("text", seen.prompt));
    report_.addTimelineLine(line);
}

void Session::turnAwayFake(const ToolEvent& event, SessionImage& seen) {
    tellPrompt(event, seen);
    seen.marks.push_back("made again");
    if (seen.newTouch) ++fakeTurnedAway_;
    const std::string line = timestamp(event.tick) + " " + printable(event.sensorId) + " image " +
                             std::to_string(imagesSaved_) + " " + fakeTurnedAwayText();
    say(line);
    emit(eventObject("fake finger", event).field("image", imagesSaved_).field("text", fakeTurnedAwayText()));
    report_.addTimelineLine(line);
    if (observer_) observer_->instruction("touch again with a real finger");
}

std::string Session::turnedAwaySummary() const {
    if (poorTurnedAway_ + fakeTurnedAway_ == 0) return std::string();
    std::string why;
    if (poorTurnedAway_) why = std::to_string(poorTurnedAway_) + " too poor";
    if (fakeTurnedAway_)
        why += (why.empty() ? "" : ", ") + std::to_string(fakeTurnedAway_) + " fake finger" +
               (fakeTurnedAway_ == 1 ? "" : "s");
    return "; " + count(poorTurnedAway_ + fakeTurnedAway_, "touch", "touches") + " turned away (" + why + ")";
}

JsonObject Session::turnedAwayJson() const {
    return JsonObject().field("tooPoor", poorTurnedAway_).field("fakeFinger", fakeTurnedAway_);
}

void Session::sayStopped() {
    const std::string saved = count(imagesSaved_, "image", "images") + " saved in " + options_.outputDirectory;
    if (enrolment_) {
        say("stopped with " + count(static_cast<unsigned>(enrolled_.size()), "print", "prints") + " taken (" + saved +
            "); no transaction written");
        emit(JsonObject("stopped")
                 .field("prints", static_cast<unsigned>(enrolled_.size()))
                 .field("images", imagesSaved_)
                 .field("folder", options_.outputDirectory));
        return;
    }
    say("stopped with " + count(touches_, "touch", "touches") + " captured (" + saved + ")" + turnedAwaySummary());
    emit(JsonObject("stopped")
             .field("touches", touches_)
             .field("images", imagesSaved_)
             .field("folder", options_.outputDirectory)
             .field("turnedAway", turnedAwayJson()));
}

void Session::removeFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::error_code ignored;
        std::filesystem::remove(platformFileSystemPath(
                                    (std::filesystem::u8path(options_.outputDirectory) / name).u8string()),
                                ignored);
    }
}

void Session::enrolImage(const ToolEvent& event, const GreyImage& grey, SessionImage& seen) {
    // A fake finger still lying on was judged at its first image.
    if (!seen.newTouch) return;
    const int finger = enrolment_->currentFinger();
    const int quality = seen.quality.assessment.score;
    const Enrolment::Judgement judgement = enrolment_->judge(seen.fakeFinger, quality, seen.prompt);
    if (judgement.verdict == Enrolment::Verdict::Taken) {
        enrolled_.push_back(AnsiNistFingerImage{grey, FingerDescription{finger, quality}});
        seen.marks.push_back(fingerName(finger) + " " + std::to_string(judgement.printOfFinger) + " of " +
                             std::to_string(enrolment_->plan().printsPerFinger));
    } else if (judgement.verdict != Enrolment::Verdict::Over) {
        seen.marks.push_back("turned away");
    }
    const std::string line = timestamp(event.tick) + " " + printable(event.sensorId) + " image " +
                             std::to_string(imagesSaved_) + " " + judgement.text;
    say(line);
    emit(enrolmentJson(event, judgement));
    report_.addTimelineLine(line);
    if (observer_) observer_->instruction(judgement.text);
    tellEnrolmentProgress();
}

void Session::tellEnrolmentProgress() {
    if (!observer_) return;
    const EnrolmentPlan& plan = enrolment_->plan();
    EnrolmentProgress progress;
    progress.done = enrolment_->done();
    progress.fingerCount = static_cast<int>(plan.fingers.size());
    progress.wanted = plan.printsPerFinger;
    progress.fingerNumber = progress.done ? progress.fingerCount : enrolment_->fingerNumber();
    progress.finger = progress.done ? std::string() : fingerName(enrolment_->currentFinger());
    progress.taken = progress.done ? plan.printsPerFinger : enrolment_->takenOfFinger();
    observer_->enrolmentProgress(progress);
}

void Session::finishEnrolment(const ToolEvent& event) {
    const std::string stem =
        "enrolment-" + imageFileName(event.sensorId, imagesSaved_, event.wallTime, ImageFormat::Png);
    const std::string name =
        stem.substr(0, stem.size() - formatExtension(ImageFormat::Png).size()) + formatExtension(ImageFormat::AnsiNist);
    const std::string path = (std::filesystem::u8path(options_.outputDirectory) / name).u8string();
    const ImageFileSettings settings = imageFileSettings(options_, event.wallTime, name.substr(0, name.size() - 4));
    AnsiNistOptions transaction;
    transaction.coding = settings.an2kImage;
    transaction.wsqBitsPerPixel = settings.wsqBitRate;
    transaction.date = settings.date;
    transaction.controlNumber = settings.controlNumber;
    std::vector<unsigned char> file;
    std::string error;
    if (!encodeAnsiNistTransaction(enrolled_, transaction, file, error) || !writeWholeFile(path, file, error)) {
        fail("the enrolment's transaction was not saved: " + error);
        return;
    }
    const EnrolmentPlan& plan = enrolment_->plan();
    end(Outcome::Done,
        "enrolment done: " + count(static_cast<unsigned>(plan.fingers.size()), "finger", "fingers") + ", " +
            count(static_cast<unsigned>(enrolled_.size()), "print", "prints") + ", all in one transaction saved as " +
            path,
        JsonObject("enrolment done")
            .field("fingers", static_cast<unsigned>(plan.fingers.size()))
            .field("prints", static_cast<unsigned>(enrolled_.size()))
            .field("transaction", path)
            .field("images", imagesSaved_)
            .field("folder", options_.outputDirectory));
}

bool Session::touchesReached() const {
    if (enrolment_) return enrolment_->done();
    return options_.touches > 0 && touches_ >= static_cast<unsigned>(options_.touches);
}

void Session::reportAppendFailure() {
    if (reportFailureShown_ || report_.appendError().empty()) return;
    reportFailureShown_ = true;
    if (outcome_ == Outcome::Running && capturesTouches(options_.command)) {
        fail("the report cannot be saved: " + report_.appendError() + reportLag());
        sayStopped();
        return;
    }
    tellError(report_.appendError() + (imagesInReport_ == imagesSaved_ ? std::string() : reportLag()));
}

std::string Session::reportLag() const {
    return "; the " + std::string(CaptureReport::fileName()) + " there names " + std::to_string(imagesInReport_) +
           " of the " + count(imagesSaved_, "image", "images") + " saved";
}

void Session::finishReport() {
    if (!capturesTouches(options_.command)) return;
    static const char* const kEnded[] = {"still running", "done", "failed", "timed out", "interrupted"};
    std::string error;
    if (!report_.finish(std::chrono::system_clock::now(), kEnded[static_cast<int>(outcome_)], error) &&
        !reportFailureShown_)
        tellError(error + (imagesInReport_ == imagesSaved_ ? std::string() : reportLag()));
}

int Session::finalizePlugin() {
    int32_t result = capture_->finalize();
    setCallbackContext(nullptr);
    finishReport();
    if (observer_) observer_->sessionEnded(endText_.empty() ? std::string("the session is over") : endText_);
    if (result != CAP_OK) {
        tellError("finalize answered " + describeResult(result));
        return kExitError;
    }
    say("finalized");
    interruptHandled();
    emit(JsonObject("finalized"));
    switch (outcome_) {
        case Outcome::Done: return kExitDone;
        case Outcome::TimedOut: return kExitTimedOut;
        case Outcome::Interrupted: return kExitInterrupted;
        default: return kExitError;
    }
}

void Session::tellError(const std::string& message) const {
    std::cerr << "zocap: " << message << std::endl;
    emit(JsonObject("error").field("message", message));
}

void Session::fail(const std::string& message) {
    tellError(message);
    outcome_ = Outcome::Failed;
    endText_ = "stopped: " + message;
}

void Session::say(const std::string& line) const {
    if (!options_.json) std::cout << line << std::endl;
}

void Session::emit(const JsonObject& object) const {
    if (options_.json) json_.write(object);
}

void Session::prompt(const ToolEvent& event, const std::string& text) const {
    say(text);
    emit(eventObject("prompt", event).field("text", text));
}

JsonObject Session::summaryJson() const {
    return JsonObject("summary")
        .field("touches", touches_)
        .field("images", imagesSaved_)
        .field("folder", options_.outputDirectory)
        .field("turnedAway", turnedAwayJson());
}

JsonObject Session::enrolmentJson(const ToolEvent& event, const Enrolment::Judgement& judgement) const {
    static const char* const kVerdicts[] = {"taken", "fake finger", "too poor", "not lifted", "over"};
    JsonObject object = eventObject("enrolment", event);
    object.field("image", imagesSaved_)
        .field("verdict", kVerdicts[static_cast<int>(judgement.verdict)])
        .field("finger", judgement.finger)
        .field("fingerName", fingerName(judgement.finger))
        .field("text", judgement.text);
    if (judgement.verdict == Enrolment::Verdict::Taken)
        object.field("print", judgement.printOfFinger).field("printsWanted", enrolment_->plan().printsPerFinger);
    return object;
}
