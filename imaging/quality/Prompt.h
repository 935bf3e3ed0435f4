// What to tell the person at the scanner about one print: one thing to do
// differently, read from the print alone (assessQuality's report), or
// nothing when the print is good. Pure: no state, no clock, no device.
//
//     QualityReport report = assessQuality(width, height, pixels, size);
//     Prompt prompt = printPrompt(report);
//     if (prompt.kind != PromptKind::None) show(prompt.text);
//
// docs/QUALITY.md gives the rule of each prompt.
#ifndef IMAGING_PROMPT_H
#define IMAGING_PROMPT_H

#include <string>

#include "imaging/quality/Quality.h"


enum class PromptKind {
    None,               // nothing to change
    UseRealFinger,      // "use a real finger"
    PressFirmer,        // "press more firmly"
    PressLighter,       // "press more lightly"
    CentreFinger,       // "centre your finger: move it left", with the direction
    Straighten,         // "straighten your finger"
    DryFinger,          // "dry your finger"
    MoistenFinger,      // "breathe on your finger"
    HoldStill,          // "hold your finger still"
    LiftAndPlaceAgain,  // "lift your finger and place it again"
};

// Ways to move the finger, as the image shows them (its top is the top);
// a prompt to centre it sets one or two.
enum MoveDirection : unsigned { kMoveLeft = 1, kMoveRight = 2, kMoveUp = 4, kMoveDown = 8 };

struct Prompt {
    PromptKind kind = PromptKind::None;
    unsigned move = 0;  // MoveDirection bits, for CentreFinger only
    std::string text;   // as above; empty for None
};

Prompt printPrompt(const QualityReport& report);

// A kind with its text, for a caller that has only the kind (a page that
// was sent its name, say); move counts for CentreFinger only.
Prompt promptOf(PromptKind kind, unsigned move = 0);

// A name for the kind that stays the same from release to release, for
// machines: "none", "use-real-finger", "press-firmer", ...
const char* promptName(PromptKind kind);


#endif
