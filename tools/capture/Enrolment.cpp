#include "tools/capture/Enrolment.h"

#include <utility>

#include "tools/capture/FingerNames.h"

Enrolment::Enrolment(EnrolmentPlan plan) : plan_(std::move(plan)) {
    if (plan_.printsPerFinger < 1) plan_.printsPerFinger = 1;
}

std::string Enrolment::printCount(int n) const {
    return "print " + std::to_string(n) + " of " + std::to_string(plan_.printsPerFinger);
}

std::string Enrolment::request() const {
    if (done()) return "enrolment done";
    if (!lifted_) return "lift your finger";
    const std::string finger = fingerName(currentFinger());
    if (taken_ == 0) return "place your " + finger + " on the scanner (" + printCount(1) + ")";
    return "place your " + finger + " again (" + printCount(taken_ + 1) + ")";
}

Enrolment::Judgement Enrolment::judge(bool fakeFinger, int quality, const std::string& prompt) {
    Judgement judgement;
    if (done()) {
        judgement.text = "not taken: every print is taken already";
        return judgement;
    }
    judgement.finger = currentFinger();
    const bool lifted = lifted_;
    lifted_ = false;
    const std::string tryAgain = "; lift your finger and try again";
    if (fakeFinger) {
        judgement.verdict = Verdict::FakeFinger;
        judgement.text = "not taken: a fake finger; " + (prompt.empty() ? std::string("use a real finger") : prompt);
        return judgement;
    }
    if (!lifted) {
        judgement.verdict = Verdict::NotLifted;
        judgement.text = "not taken: the finger was not lifted since the last touch" + tryAgain;
        return judgement;
    }
    if (quality < plan_.minQuality) {
        judgement.verdict = Verdict::TooPoor;
        judgement.text = "not taken: quality " + std::to_string(quality) + " is below " +
                         std::to_string(plan_.minQuality) + (prompt.empty() ? "" : "; " + prompt) + tryAgain;
        return judgement;
    }
    judgement.verdict = Verdict::Taken;
    judgement.printOfFinger = ++taken_;
    const std::string finger = fingerName(judgement.finger);
    judgement.text = finger + ": " + printCount(taken_) + " taken, quality " + std::to_string(quality);
    if (taken_ >= plan_.printsPerFinger) {
        judgement.fingerDone = true;
        ++fingerIndex_;
        taken_ = 0;
        judgement.text += done() ? "; enrolment done" : "; " + finger + " done";
    }
    judgement.text += "; lift your finger";
    return judgement;
}
