// The prompts against prints of known condition: each damage the emulator
// draws asks for its own remedy, on prints of many fingers and on the graded
// series the tool is shown with; a clean print asks for nothing; the
// direction to move points back to the middle.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Degradations.h"
#include "emulator/print/TouchConditions.h"
#include "imaging/quality/Prompt.h"

namespace {


const char* name(PromptKind kind) { return promptName(kind); }

// Milder levels ask for nothing or for the damage's own remedy; wet skin
// that has only spread the ridges looks like, and is, too heavy a press.
bool acceptableAtMildLevel(const Degradation& d, PromptKind prompt) {
    if (prompt == PromptKind::None || prompt == d.prompt) return true;
    return d.prompt == PromptKind::DryFinger && prompt == PromptKind::PressLighter;
}

TEST(Prompt, EachDamageAsksForItsOwnRemedyOnEveryFinger) {
    for (const Degradation& d : degradations())
        for (int i = 0; i < kSeeds; ++i) {
            EXPECT_EQ(name(PromptKind::None), name(printPrompt(assessDamage(d, 0, i)).kind)) << "clean, seed " << i;
            for (size_t l = 1; l < d.levels.size(); ++l) {
                PromptKind prompt = printPrompt(assessDamage(d, l, i)).kind;
                std::string where =
                    std::string(d.key) + "=" + std::to_string(d.levels[l]) + ", seed " + std::to_string(i);
                if (l + 2 >= d.levels.size()) EXPECT_EQ(name(d.prompt), name(prompt)) << where;
                else EXPECT_TRUE(acceptableAtMildLevel(d, prompt)) << where << ": " << name(prompt);
            }
        }
}

// The touches of the graded scenario, as "finger on" keys.
std::vector<std::vector<std::string>> gradedTouches() {
    std::ifstream file(ZOCAP_GRADED_SCENARIO);
    std::vector<std::vector<std::string>> touches;
    static const std::regex touch(R"(finger on ((?:\w+=\S+ ?)+))");
    for (std::string line; std::getline(file, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, touch)) continue;
        std::istringstream words(m[1].str());
        std::vector<std::string> keys;
        for (std::string word; words >> word;) keys.push_back(word);
        touches.push_back(keys);
    }
    return touches;
}

const Degradation* damageOf(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        for (const Degradation& d : degradations())
            if (key.rfind(std::string(d.key) + "=", 0) == 0) return &d;
    return nullptr;
}

TEST(Prompt, GradedSeriesAsksForEachDamagesOwnRemedy) {
    std::vector<std::vector<std::string>> touches = gradedTouches();
    ASSERT_EQ(33u, touches.size());
    std::set<std::string> asked;
    std::map<std::string, int> level;
    for (const std::vector<std::string>& keys : touches) {
        emu::TouchConditions conditions;
        std::string why;
        ASSERT_TRUE(emu::parseTouchConditions(keys, 0, conditions, why)) << why;
        PromptKind prompt = printPrompt(assessPrint(drawPrint(conditions.seed, conditions))).kind;
        const Degradation* d = damageOf(keys);
        if (!d) {
            EXPECT_EQ(name(PromptKind::None), name(prompt)) << "the clean print";
            continue;
        }
        // Four levels of each, strongest last.
        int at = ++level[d->key];
        if (at >= 3) {
            EXPECT_EQ(name(d->prompt), name(prompt)) << d->key << " level " << at;
            asked.insert(name(prompt));
        } else {
            EXPECT_TRUE(acceptableAtMildLevel(*d, prompt)) << d->key << " level " << at << ": " << name(prompt);
        }
    }
    // Seven damages, seven remedies (noise asks to lift and place again, as a partial touch does).
    EXPECT_EQ(7u, asked.size());
}

TEST(Prompt, CentringPointsBackToTheMiddle) {
    struct Case {
        int offsetX, offsetY;
        unsigned move;
    };
    const Case cases[] = {
        {100, 0, kMoveLeft},
        {-100, 0, kMoveRight},
        {0, -140, kMoveDown},
        {-110, -130, kMoveRight | kMoveDown},
        {110, -130, kMoveLeft | kMoveDown},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i) {
            emu::TouchConditions placed;
            placed.offsetX = c.offsetX;
            placed.offsetY = c.offsetY;
            Prompt prompt = printPrompt(assessPrint(drawPrint(seedNumber(i), placed)));
            EXPECT_EQ(name(PromptKind::CentreFinger), name(prompt.kind)) << c.offsetX << "," << c.offsetY;
            EXPECT_EQ(c.move, prompt.move) << c.offsetX << "," << c.offsetY << ": " << prompt.text;
        }
    QualityReport right;
    right.seen.ridgeBlocks = 300;
    right.seen.contactBlocks = 320;
    right.seen.frameBlocks = 600;
    right.seen.ridgeAmplitude = 40;
    right.seen.ridgesAtEdge[2] = 70;
    right.seen.glassAtEdge[0] = 100;
    right.seen.offsetX = 40;
    right.score = 70;
    EXPECT_EQ("centre your finger: move it left", printPrompt(right).text);
    right.seen.ridgesAtEdge[1] = 50;
    right.seen.glassAtEdge[3] = 100;
    right.seen.offsetY = -30;
    EXPECT_EQ("centre your finger: move it left and down", printPrompt(right).text);
}

TEST(Prompt, FakeFingerAndBareGlass) {
    const size_t size = static_cast<size_t>(kPrintWidth) * kPrintHeight;
    EXPECT_EQ(name(PromptKind::UseRealFinger),
              name(printPrompt(assessPrint(std::vector<unsigned char>(size, 0))).kind));
    EXPECT_EQ(name(PromptKind::PressFirmer),
              name(printPrompt(assessPrint(std::vector<unsigned char>(size, 236))).kind));
    // What assessQuality gives for an image too small to read.
    EXPECT_EQ(name(PromptKind::PressFirmer), name(printPrompt(QualityReport()).kind));
}

// Every kind says something different, in words and in its stable name.
TEST(Prompt, EachKindHasItsOwnTextAndName) {
    std::set<std::string> texts, names;
    const PromptKind kinds[] = {PromptKind::UseRealFinger, PromptKind::PressFirmer, PromptKind::PressLighter,
                                PromptKind::CentreFinger,  PromptKind::Straighten,  PromptKind::DryFinger,
                                PromptKind::MoistenFinger, PromptKind::HoldStill,   PromptKind::LiftAndPlaceAgain};
    for (PromptKind kind : kinds) {
        Prompt prompt = promptOf(kind, kMoveUp);
        EXPECT_EQ(kind, prompt.kind);
        EXPECT_FALSE(prompt.text.empty()) << name(kind);
        texts.insert(prompt.text);
        names.insert(name(kind));
    }
    EXPECT_EQ(9u, texts.size());
    EXPECT_EQ(9u, names.size());
    EXPECT_EQ(0u, names.count(name(PromptKind::None)));
    EXPECT_EQ("", promptOf(PromptKind::None).text);
    EXPECT_EQ("centre your finger: move it up", promptOf(PromptKind::CentreFinger, kMoveUp).text);
    EXPECT_EQ(0u, promptOf(PromptKind::Straighten, kMoveUp).move) << "only centring has a direction";
}

}  // namespace
