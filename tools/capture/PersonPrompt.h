// What the person at the scanner is told to do about an image: the one
// place every view (the timeline, the live page, enrolment) takes its
// advice from, so that the rules live with the quality figure.
#ifndef TOOLS_PERSONPROMPT_H
#define TOOLS_PERSONPROMPT_H

#include <string>

#include "tools/capture/QualityGate.h"

// "use a real finger" for a fake finger's image; for a poor print, what to
// do differently; empty when the print needs nothing.
std::string promptForPerson(const ImageQuality& quality, bool fakeFinger);

#endif
