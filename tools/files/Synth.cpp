#include "tools/files/Synth.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "emulator/print/Impression.h"
#include "emulator/print/SyntheticFinger.h"
#include "imaging/quality/Quality.h"
#include "platform/diagnostics.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/files/ImageFiles.h"

namespace {

// The default scanner's image.
const int kWidth = 320;
const int kHeight = 480;
const int kResolution = 500;
// Records carry a date: a fixed one, so that every run writes the same bytes.
const char* const kRecordDate = "20000101";

const char* const kReadme =
    "Synthetic fingerprints\n"
    "======================\n"
    "\n"
    "Every image in this folder was drawn by zocap synth. None comes from a\n"
    "person: the fingers are made up from their identity numbers, so the\n"
    "images are no one's personal data and may be shared as test data.\n"
    "\n"
    "Each finger has its pattern class, ridge flow and minutiae; each\n"
    "impression is one touch of it on a 500 ppi optical sensor, placed,\n"
    "turned, pressed and stretched as touches are. Impressions of one finger\n"
    "should match one another and no other finger.\n"
    "\n"
    "manifest.csv lists each file with its finger, impression, pattern class\n"
    "and quality figure (0 to 100). The same command writes the same bytes on\n"
    "every run and every platform.\n";

std::string missingOption(const Options& options) {
    for (const char* name : {"--fingers", "--impressions", "--out"})
        if (!options.wasGiven(name)) return name;
    return "";
}

GreyImage drawImpression(uint64_t finger, long long impression, emu::PatternClass patternClass) {
    GreyImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.xResolution = image.yResolution = kResolution;
    image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    auto drawn = emu::cachedSyntheticFinger(finger, patternClass);
    emu::renderImpression(image.pixels.data(), kWidth, kHeight, image.pixels.size(), *drawn,
                          emu::drawImpressionPose(finger, static_cast<uint64_t>(impression)));
    return image;
}

// Progress on the error stream, every tenth of the work, so that standard
// output stays the summary.
class Progress {
public:
    explicit Progress(long long total) : total_(total) {}
    void oneMore() {
        std::lock_guard<std::mutex> lock(mutex_);
        const long long tenth = ++count_ * 10 / total_;
        if (tenth == shown_) return;
        shown_ = tenth;
        std::cerr << "synth: " << count_ << " of " << total_ << " impressions" << std::endl;
    }

private:
    std::mutex mutex_;
    long long total_, count_ = 0, shown_ = 0;
};

// One finger's impressions, each in every format; its manifest rows, or
// false with the reason.
bool writeFinger(const Options& options, uint64_t finger, std::string& rows, std::string& error, Progress& progress) {
    const emu::PatternClass patternClass = emu::naturalPatternClass(finger);
    const std::string base = options.outputDirectory + "/";
    std::ostringstream manifest;
    for (long long k = 0; k < options.impressions; ++k) {
        if (interruptRequested()) {
            error = "interrupted";
            return false;
        }
        const GreyImage image = drawImpression(finger, k, patternClass);
        const int quality = assessQuality(kWidth, kHeight, image.pixels.data(), image.pixels.size()).score;
        for (ImageFormat format : options.formats) {
            const std::string name = synthFileName(finger, k, format);
            ImageFileSettings settings;
            settings.finger.fingerPosition = options.finger == kFingerNotGiven ? kFingerUnknown : options.finger;
            settings.finger.quality = quality;
            settings.isoImage.kind = options.isoImage;
            settings.an2kImage = options.an2kImage;
            settings.wsqBitRate = options.wsqBitRate;
            settings.date = kRecordDate;
            settings.controlNumber = name.substr(0, name.find('.'));
            if (!writeImageFile(base + name, format, image, settings, error)) return false;
            manifest << name << ',' << finger << ',' << k << ',' << emu::patternClassName(patternClass) << ','
                     << quality << '\n';
        }
        progress.oneMore();
    }
    rows = manifest.str();
    return true;
}

}  // namespace

std::string synthFileName(uint64_t finger, long long impression, ImageFormat format) {
    return "finger-" + std::to_string(finger) + "-impression-" + std::to_string(impression) + formatExtension(format);
}

int runSynth(const Options& options) {
    const std::string missing = missingOption(options);
    if (!missing.empty()) {
        std::cerr << "zocap: synth needs " << missing << std::endl;
        return kExitUsage;
    }
    std::error_code created;
    const std::filesystem::path folder = platformFileSystemPath(options.outputDirectory);
    std::filesystem::create_directories(folder, created);
    std::string error;
    const std::string base = options.outputDirectory + "/";
    if (!writeWholeFile(base + "README.txt", std::string(kReadme), error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    // Fingers are drawn side by side; the manifest keeps their order, so the
    // bytes do not depend on the number of threads.
    const long long fingers = options.fingerCount;
    std::vector<std::string> rows(static_cast<size_t>(fingers)), errors(rows.size());
    std::vector<char> written(rows.size(), 0);
    Progress progress(fingers * options.impressions);
    std::atomic<long long> next(0);
    auto work = [&]() {
        for (long long f; (f = next++) < fingers;) {
            // Identities wrap around past 2^64 - 1, as unsigned numbers do.
            const size_t i = static_cast<size_t>(f);
            written[i] =
                writeFinger(options, options.firstFinger + static_cast<uint64_t>(f), rows[i], errors[i], progress);
            if (!written[i]) next = fingers;
        }
    };
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    std::string manifest = "file,finger,impression,class,quality\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!errors[i].empty()) {
            std::cerr << "zocap: " << errors[i] << std::endl;
            return kExitError;
        }
        manifest += rows[i];
    }
    if (!writeWholeFile(base + "manifest.csv", manifest, error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    std::cout << "wrote " << fingers * options.impressions << " impressions of " << options.fingerCount
              << " synthetic fingers to " << options.outputDirectory << std::endl;
    return kExitDone;
}
