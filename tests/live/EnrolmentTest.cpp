// Enrolment as the person at the scanner lives it: each finger asked for by
// name, N accepted prints each, fakes, poor prints and a finger left on
// turned away with the reason.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/capture/Enrolment.h"
#include "tools/capture/FingerNames.h"

namespace {

using Verdict = Enrolment::Verdict;

TEST(FingerNames, NamesAndCodesOfEveryFinger) {
    EXPECT_EQ(fingerName(1), "right thumb");
    EXPECT_EQ(fingerName(2), "right index");
    EXPECT_EQ(fingerName(5), "right little");
    EXPECT_EQ(fingerName(6), "left thumb");
    EXPECT_EQ(fingerName(10), "left little");
    EXPECT_EQ(fingerName(0), "unknown finger");
    EXPECT_EQ(fingerName(11), "unknown finger");
    std::vector<int> fingers;
    std::string error;
    ASSERT_TRUE(readFingerList("right-index,Left_Thumb,left middle,3,10", fingers, error)) << error;
    EXPECT_EQ(fingers, (std::vector<int>{2, 6, 8, 3, 10}));
    for (const char* bad : {"", "right", "index", "right-index,", "0", "11", "right-index,2", "right--index"}) {
        EXPECT_FALSE(readFingerList(bad, fingers, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(fingers, (std::vector<int>{2, 6, 8, 3, 10})) << "a refused list left the fingers changed";
    readFingerList("2,right index", fingers, error);
    EXPECT_EQ(error, "right index is listed twice");
}

TEST(Enrolment, AsksForEachFingerInTurnAndTakesItsPrints) {
    Enrolment enrolment(EnrolmentPlan{{2, 7}, 2, 40});
    EXPECT_EQ(enrolment.request(), "place your right index on the scanner (print 1 of 2)");
    Enrolment::Judgement j = enrolment.judge(false, 81, "");
    EXPECT_EQ(j.verdict, Verdict::Taken);
    EXPECT_EQ(j.finger, 2);
    EXPECT_EQ(j.printOfFinger, 1);
    EXPECT_EQ(j.text, "right index: print 1 of 2 taken, quality 81; lift your finger");
    EXPECT_EQ(enrolment.request(), "lift your finger");
    enrolment.fingerLifted();
    EXPECT_EQ(enrolment.request(), "place your right index again (print 2 of 2)");
    j = enrolment.judge(false, 75, "");
    EXPECT_TRUE(j.fingerDone);
    EXPECT_EQ(j.text, "right index: print 2 of 2 taken, quality 75; right index done; lift your finger");
    enrolment.fingerLifted();
    EXPECT_EQ(enrolment.currentFinger(), 7);
    EXPECT_EQ(enrolment.fingerNumber(), 2);
    EXPECT_EQ(enrolment.request(), "place your left index on the scanner (print 1 of 2)");
    enrolment.judge(false, 90, "");
    enrolment.fingerLifted();
    j = enrolment.judge(false, 40, "");
    EXPECT_EQ(j.verdict, Verdict::Taken);
    EXPECT_EQ(j.text, "left index: print 2 of 2 taken, quality 40; enrolment done; lift your finger");
    EXPECT_TRUE(enrolment.done());
    EXPECT_EQ(enrolment.request(), "enrolment done");
    enrolment.fingerLifted();
    EXPECT_EQ(enrolment.judge(false, 99, "").verdict, Verdict::Over);
}

TEST(Enrolment, TurnsAwayFakesPoorPrintsAndAFingerNotLiftedWithTheirPrompt) {
    Enrolment enrolment(EnrolmentPlan{{1}, 1, 50});
    const struct {
        bool fake;
        int quality;
        bool liftFirst;
        std::string prompt;
        Verdict verdict;
        std::string text;
    } touches[] = {
        {true, 0, false, "use a real finger", Verdict::FakeFinger, "not taken: a fake finger; use a real finger"},
        {false, 90, false, "", Verdict::NotLifted,
         "not taken: the finger was not lifted since the last touch; lift your finger and try again"},
        {false, 49, true, "press more firmly", Verdict::TooPoor,
         "not taken: quality 49 is below 50; press more firmly; lift your finger and try again"},
        {false, 50, true, "", Verdict::Taken,
         "right thumb: print 1 of 1 taken, quality 50; enrolment done; lift your finger"},
    };
    for (const auto& touch : touches) {
        if (touch.liftFirst) enrolment.fingerLifted();
        const Enrolment::Judgement j = enrolment.judge(touch.fake, touch.quality, touch.prompt);
        EXPECT_EQ(j.verdict, touch.verdict) << touch.text;
        EXPECT_EQ(j.text, touch.text);
        EXPECT_EQ(j.finger, 1);
        if (touch.verdict != Verdict::Taken) {
            EXPECT_EQ(enrolment.takenOfFinger(), 0);
        }
    }
    EXPECT_TRUE(enrolment.done());
}

}  // namespace
