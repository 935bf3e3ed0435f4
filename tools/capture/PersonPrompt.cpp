#include "tools/capture/PersonPrompt.h"

std::string promptForPerson(const ImageQuality& quality, bool fakeFinger) {
    if (fakeFinger) return "use a real finger";
    if (!quality.poor) return std::string();
    // Until the quality report names the remedy, what pulled the figure down.
    return "touch again (" + qualityShortfall(quality.assessment) + ")";
}
