#include "tools/capture/QualityGate.h"

int poorPrintFigure(int minimumQuality) { return minimumQuality > 0 ? minimumQuality : kPoorPrintFigure; }

ImageQuality judgeImage(const GreyImage& image, bool fakeFinger, int minimumQuality) {
    ImageQuality quality;
    quality.assessment = assessQuality(image.width, image.height, image.pixels.data(), image.pixels.size());
    quality.prompt = printPrompt(quality.assessment);
    quality.tooPoor = !fakeFinger && quality.assessment.score < minimumQuality;
    quality.poor = !fakeFinger && quality.assessment.score < poorPrintFigure(minimumQuality);
    return quality;
}

std::string qualityShortfall(const QualityReport& assessment) {
    std::string weak = weakQualityFeatures(assessment);
    if (!weak.empty()) return weak;
    int weakest = 0;
    for (int f = 1; f < kQualityFeatureCount; ++f)
        if (assessment.feature[f] < assessment.feature[weakest]) weakest = f;
    return std::string(qualityFeatureName(static_cast<QualityFeature>(weakest))) + " " +
           std::to_string(assessment.feature[weakest]);
}

std::string tooPoorText(const ImageQuality& quality, int minimumQuality) {
    return "too poor: quality " + std::to_string(quality.assessment.score) + " is below " +
           std::to_string(minimumQuality) + " (" + qualityShortfall(quality.assessment) + "); " +
           (quality.prompt.text.empty() ? std::string() : quality.prompt.text + " and ") + "touch again";
}
