#include "imaging/quality/Prompt.h"

// The rules are tried in this order and the first that holds is the prompt:
// a cause that ruins the ridges (a slide, wet or dry skin, too light a
// touch) comes before where the finger lies, because moving a smeared
// finger does not mend it.

namespace {

// Below this the ridge directions differ so much in contrast that the
// finger slid across the glass.
const int kSmeared = 30;
// Percent of the touched blocks with filled valleys: wet skin.
const int kWet = 20, kWetRidgeShare = 55;
// Percent with ridges in pieces, and ridges thinner than valleys: dry skin.
const int kDry = 25, kDryRidgeShare = 36;
// Median ridge amplitude, grey levels: a sixth of the grey scale from ridge
// to valley, about.
const int kFaint = 15, kFaintButClean = 70;
// Ridges much wider than valleys, which are still open: a heavy press.
const int kHeavyRidgeShare = 58, kHeavyFilledAtMost = 10;
// The print runs off an edge over this share of it, bare glass lies along
// the opposite edge, and its centre is this far out (percent of half the
// frame).
const int kRunsOff = 30, kBareGlass = 80, kOffCentreSide = 20, kOffCentreTop = 15;
// Usable ridges over less of the frame than this: only part of the finger
// touches.
const int kPartialShare = 45;
// The finger touches less of the frame than this, ridges or not: whatever
// else the print shows, it is too little to tell.
const int kBarelyTouching = 25;
// Degrees of lean, and how long against wide a print must be to tell.
const int kTilted = 20, kElongated = 15;
// Below this, a print without another cause is worth another touch.
const int kPoorFigure = 40;

enum Edge { kLeft, kTop, kRight, kBottom };

std::string moveText(unsigned move) {
    std::string across = move & kMoveLeft ? "left" : move & kMoveRight ? "right" : "";
    std::string along = move & kMoveUp ? "up" : move & kMoveDown ? "down" : "";
    if (across.empty() || along.empty()) return across + along;
    return across + " and " + along;
}

bool runsOff(const PrintObservations& seen, Edge edge, Edge opposite) {
    return seen.ridgesAtEdge[edge] >= kRunsOff && seen.glassAtEdge[opposite] >= kBareGlass;
}

// The way back to the middle, when the print runs off the frame.
unsigned centringMove(const PrintObservations& seen) {
    unsigned move = 0;
    if (runsOff(seen, kLeft, kRight) && seen.offsetX <= -kOffCentreSide) move |= kMoveRight;
    if (runsOff(seen, kRight, kLeft) && seen.offsetX >= kOffCentreSide) move |= kMoveLeft;
    if (runsOff(seen, kTop, kBottom) && seen.offsetY <= -kOffCentreTop) move |= kMoveDown;
    return move;
}

// Leaning, or across the frame: off both sides, bare glass where a straight
// finger runs off.
bool lyingAcross(const PrintObservations& seen) {
    if ((seen.tilt >= kTilted || seen.tilt <= -kTilted) && seen.elongation >= kElongated) return true;
    return seen.ridgesAtEdge[kLeft] >= kRunsOff && seen.ridgesAtEdge[kRight] >= kRunsOff &&
           seen.glassAtEdge[kBottom] >= kBareGlass;
}

}  // namespace

Prompt promptOf(PromptKind kind, unsigned move) {
    Prompt p;
    p.kind = kind;
    p.move = kind == PromptKind::CentreFinger ? move : 0;
    switch (kind) {
        case PromptKind::None: break;
        case PromptKind::UseRealFinger: p.text = "use a real finger"; break;
        case PromptKind::PressFirmer: p.text = "press more firmly"; break;
        case PromptKind::PressLighter: p.text = "press more lightly"; break;
        case PromptKind::CentreFinger: p.text = "centre your finger: move it " + moveText(move); break;
        case PromptKind::Straighten: p.text = "straighten your finger"; break;
        case PromptKind::DryFinger: p.text = "dry your finger"; break;
        case PromptKind::MoistenFinger: p.text = "breathe on your finger"; break;
        case PromptKind::HoldStill: p.text = "hold your finger still"; break;
        case PromptKind::LiftAndPlaceAgain: p.text = "lift your finger and place it again"; break;
    }
    return p;
}

Prompt printPrompt(const QualityReport& report) {
    const PrintObservations& seen = report.seen;
    if (seen.allZero) return promptOf(PromptKind::UseRealFinger);
    if (seen.ridgeBlocks == 0) return promptOf(PromptKind::PressFirmer);
    if (seen.contactBlocks * 100 < seen.frameBlocks * kBarelyTouching) return promptOf(PromptKind::LiftAndPlaceAgain);
    if (seen.smear < kSmeared) return promptOf(PromptKind::HoldStill);
    // Flat patches: a wet finger's are dark, its ridges spread wide; a
    // slide's are the even grey of ridges and valleys drawn together.
    if (seen.filledBlocks >= kWet)
        return promptOf(seen.ridgeShare >= kWetRidgeShare ? PromptKind::DryFinger : PromptKind::HoldStill);
    if (seen.brokenBlocks >= kDry && seen.ridgeShare <= kDryRidgeShare) return promptOf(PromptKind::MoistenFinger);
    if (seen.ridgeAmplitude <= kFaint && report[QualityFeature::Contrast] >= kFaintButClean)
        return promptOf(PromptKind::PressFirmer);
    if (seen.ridgeShare >= kHeavyRidgeShare && seen.filledBlocks < kHeavyFilledAtMost)
        return promptOf(PromptKind::PressLighter);
    if (unsigned move = centringMove(seen)) return promptOf(PromptKind::CentreFinger, move);
    if (seen.ridgeBlocks * 100 < seen.frameBlocks * kPartialShare) return promptOf(PromptKind::LiftAndPlaceAgain);
    if (lyingAcross(seen)) return promptOf(PromptKind::Straighten);
    if (report.score < kPoorFigure) return promptOf(PromptKind::LiftAndPlaceAgain);
    return promptOf(PromptKind::None);
}

const char* promptName(PromptKind kind) {
    switch (kind) {
        case PromptKind::None: return "none";
        case PromptKind::UseRealFinger: return "use-real-finger";
        case PromptKind::PressFirmer: return "press-firmer";
        case PromptKind::PressLighter: return "press-lighter";
        case PromptKind::CentreFinger: return "centre-finger";
        case PromptKind::Straighten: return "straighten";
        case PromptKind::DryFinger: return "dry-finger";
        case PromptKind::MoistenFinger: return "moisten-finger";
        case PromptKind::HoldStill: return "hold-still";
        case PromptKind::LiftAndPlaceAgain: return "lift-and-place-again";
    }
    return "none";
}
