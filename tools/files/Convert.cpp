#include "tools/files/Convert.h"

#include <chrono>
#include <iostream>

#include "tools/files/ImageFiles.h"
#include "tools/cli/ExitStatus.h"

namespace {

bool formatOf(const std::string& path, ImageFormat& format) {
    if (formatOfExtension(path, format)) return true;
    std::cerr << "zocap: " << path << ": the extension names no format (.png, .wsq, .fir, .an2)" << std::endl;
    return false;
}

std::string stem(const std::string& path) {
    const std::string::size_type separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::string::size_type dot = name.find_last_of('.');
    name = name.substr(0, dot);
    return name.empty() ? std::string("converted") : name;
}

std::string describe(const GreyImage& image, ImageFormat format) {
    const std::string resolution =
        image.xResolution > 0 ? std::to_string(image.xResolution) + " ppi" : std::string("no resolution");
    return formatName(format) + ", " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", " +
           resolution;
}

// --ppi gives the resolution an input lacks; it never relabels one that
// records another, and a record that needs one says which option gives it.
bool takeResolution(const Options& options, ImageFormat to, GreyImage& image) {
    const bool recorded = image.xResolution > 0 && image.yResolution > 0;
    if (recorded && options.ppi > 0 && (image.xResolution != options.ppi || image.yResolution != options.ppi)) {
        std::cerr << "zocap: " << options.inputPath << " records " << image.xResolution << " x " << image.yResolution
                  << " ppi; --ppi " << options.ppi << " would label the image with another resolution" << std::endl;
        return false;
    }
    if (!recorded && options.ppi > 0) image.xResolution = image.yResolution = options.ppi;
    if (recorded || options.ppi > 0 || to == ImageFormat::Png || to == ImageFormat::Wsq) return true;
    std::cerr << "zocap: " << options.inputPath << " records no resolution, which an " << formatName(to)
              << " record needs: give it with --ppi N (500 for these scanners)" << std::endl;
    return false;
}

}  // namespace

int runConvert(const Options& options) {
    ImageFormat from, to;
    if (!formatOf(options.inputPath, from) || !formatOf(options.outputPath, to)) return kExitUsage;
    GreyImage image;
    FingerDescription finger;
    std::string error;
    if (!readImageFile(options.inputPath, from, image, finger, error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    if (!takeResolution(options, to, image)) return kExitError;
    ImageFileSettings settings = imageFileSettings(options, std::chrono::system_clock::now(), stem(options.outputPath));
    if (options.finger == kFingerNotGiven) settings.finger.fingerPosition = finger.fingerPosition;
    settings.finger.quality = finger.quality;
    if (!writeImageFile(options.outputPath, to, image, settings, error)) {
        std::cerr << "zocap: " << error << std::endl;
        return kExitError;
    }
    std::cout << "converted " << options.inputPath << " (" << describe(image, from) << ") to " << options.outputPath
              << " (" << formatName(to) << ")" << std::endl;
    return kExitDone;
}
