#include "tools/files/Synth.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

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
    void done(long long count) {
        const long long tenth = count * 10 / total_;
        if (tenth == shown_) return;
        shown_ = tenth;
        std::cerr << "synth: " << count << " of " << total_ << " impressions" << std::endl;
    }

private:
    long long total_, shown_ = 0;
};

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
    std::ostringstream manifest;
    manifest << "file,finger,impression,class,quality\n";
    Progress progress(options.fingers * options.impressions);
    long long written = 0;
    for (long long f = 0; f < options.fingers; ++f) {
        // Identities wrap around past 2^64 - 1, as unsigned numbers do.
        const uint64_t finger = options.firstFinger + static_cast<uint64_t>(f);
        const emu::PatternClass patternClass = emu::naturalPatternClass(finger);
        for (long long k = 0; k < options.impressions; ++k) {
            if (interruptRequested()) {
                std::cerr << "zocap: interrupted after " << written << " impressions" << std::endl;
                return kExitError;
            }
            const GreyImage image = drawImpression(finger, k, patternClass);
            const int quality = imaging::assessQuality(kWidth, kHeight, image.pixels.data(), image.pixels.size()).score;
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
                if (!writeImageFile(base + name, format, image, settings, error)) {
                    std::cerr << "zocap: " << error << std::endl;
                    return kExitError;
                }
                manifest << name << ',' << finger << ',' << k << ',' << emu::patternClassName(patternClass) << ','
                         << quality << '\n';
            }
            progress.done(++written);
        }
    }
    if (!writeWholeFile(base + "manifest.csv", manifest.str(), error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    std::cout << "wrote " << written << " impressions of " << options.fingers << " synthetic fingers to "
              << options.outputDirectory << std::endl;
    return kExitDone;
}
