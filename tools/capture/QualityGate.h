// The tool's use of the quality figure: the text beside each image in the
// timeline, and whether a touch is too poor to keep and must be made again.
#ifndef TOOLS_QUALITYGATE_H
#define TOOLS_QUALITYGATE_H

#include <string>

#include "imaging/GreyImage.h"
#include "imaging/quality/Prompt.h"
#include "imaging/quality/Quality.h"

// Without --min-quality, a figure below this marks a poor print in the report.
const int kPoorPrintFigure = 40;

// The figure below which a print counts as poor: the minimum asked for, if any.
int poorPrintFigure(int minimumQuality);

struct ImageQuality {
    QualityReport assessment;
    // What the person should do differently; for a fake finger's image,
    // use a real finger.
    Prompt prompt;
    // Below the minimum asked for: the touch is made again. Never set for a
    // fake finger's image, which is reported as what it is.
    bool tooPoor = false;
    // Below the minimum, or without one below kPoorPrintFigure.
    bool poor = false;
};

ImageQuality judgeImage(const GreyImage& image, bool fakeFinger, int minimumQuality);

// "ridge clarity 31, contrast 48": what pulled the figure down, or at least
// the weakest feature when none is weak on its own.
std::string qualityShortfall(const QualityReport& assessment);

// "too poor: quality 23 is below 40 (ridge clarity 31, contrast 48); press more firmly and touch again"
std::string tooPoorText(const ImageQuality& quality, int minimumQuality);

#endif
