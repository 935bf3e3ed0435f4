// An enrolment: for each finger in turn, a number of accepted prints, each
// from a touch of its own. It judges the touches the session hands it and
// says, in words for the person at the scanner, what to do next; it saves
// nothing and knows no scanner.
#ifndef TOOLS_ENROLMENT_H
#define TOOLS_ENROLMENT_H

#include <string>
#include <vector>

struct EnrolmentPlan {
    std::vector<int> fingers;  // finger codes, in the order asked for
    int printsPerFinger = 1;
    // Prints whose quality figure is below this are turned away; 0 keeps all.
    int minQuality = 0;
};

class Enrolment {
public:
    enum class Verdict {
        Taken,
        FakeFinger,  // turned away: not a real finger
        TooPoor,     // turned away: below the minimum quality
        NotLifted,   // turned away: the finger stayed on since the last touch
        Over         // every print is taken already
    };

    struct Judgement {
        Verdict verdict = Verdict::Over;
        int finger = 0;         // the finger the touch was taken as (or turned away for)
        int printOfFinger = 0;  // 1-based, when taken
        bool fingerDone = false;
        // What the person is told: "right index: print 2 of 3 taken, quality
        // 81; lift your finger", or why the touch was turned away.
        std::string text;
    };

    explicit Enrolment(EnrolmentPlan plan);

    // The touch's image: a fake finger's, or a real one with its quality
    // figure and the prompt for it.
    Judgement judge(bool fakeFinger, int quality, const std::string& prompt);
    // The finger left the glass.
    void fingerLifted() { lifted_ = true; }

    bool done() const { return fingerIndex_ >= plan_.fingers.size(); }
    // The finger asked for now (0 when done), its 1-based place in the plan,
    // and how many of its prints are taken.
    int currentFinger() const { return done() ? 0 : plan_.fingers[fingerIndex_]; }
    int fingerNumber() const { return static_cast<int>(fingerIndex_) + 1; }
    int takenOfFinger() const { return taken_; }
    const EnrolmentPlan& plan() const { return plan_; }

    // What to do now: "place your right index on the scanner (print 1 of 3)",
    // "lift your finger", or "enrolment done".
    std::string request() const;

private:
    std::string printCount(int n) const;

    EnrolmentPlan plan_;
    std::size_t fingerIndex_ = 0;
    int taken_ = 0;
    bool lifted_ = true;
};

#endif
