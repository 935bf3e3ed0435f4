// The quality figure of one 320 x 480 print at 500 ppi: the tool computes it
// for every image delivered, on the thread that saves the files, and the
// live page for every frame it shows. Goal: under 1 ms for any print.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "emulator/print/PrintDegradation.h"
#include "imaging/quality/Quality.h"

namespace {

const int kWidth = 320;
const int kHeight = 480;

std::vector<unsigned char> printOf(const emu::TouchConditions& conditions) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    emu::renderTouch(pixels.data(), kWidth, kHeight, pixels.size(), 7, conditions);
    return pixels;
}

void assess(benchmark::State& state, const std::vector<unsigned char>& pixels) {
    for (auto _ : state) {
        QualityAssessment a = assessQuality(kWidth, kHeight, pixels.data(), pixels.size());
        benchmark::DoNotOptimize(a);
    }
}

// A clean print: every block is read for its ridges.
void BM_QualityCleanPrint(benchmark::State& state) { assess(state, printOf(emu::TouchConditions())); }
BENCHMARK(BM_QualityCleanPrint)->Unit(benchmark::kMillisecond);

// Noise over the whole frame: every block, the bare glass too, is foreground
// candidate and profiled.
void BM_QualityNoisyFrame(benchmark::State& state) {
    emu::TouchConditions noisy;
    noisy.noise = 80;
    assess(state, printOf(noisy));
}
BENCHMARK(BM_QualityNoisyFrame)->Unit(benchmark::kMillisecond);

// Ridges over the whole frame: every block passes the coherence test and is
// profiled, the most work any frame can ask for.
void BM_QualityRidgesEverywhere(benchmark::State& state) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<unsigned char>(128 + 100 * std::sin((x * 0.6 + y * 0.8) * 2 * 3.14159265 / 9));
    assess(state, pixels);
}
BENCHMARK(BM_QualityRidgesEverywhere)->Unit(benchmark::kMillisecond);

// A wet print: dark patches, many blocks touched but without ridges.
void BM_QualityWetPrint(benchmark::State& state) {
    emu::TouchConditions wet;
    wet.wetness = 75;
    assess(state, printOf(wet));
}
BENCHMARK(BM_QualityWetPrint)->Unit(benchmark::kMillisecond);

// Each print of the graded series, the clean one first, then each damage at
// four levels in the order of emulator/scenarios/graded.txt: the slowest of
// them is what "any print" costs.
emu::TouchConditions gradedTouch(int index) {
    emu::TouchConditions c;
    if (index == 0) return c;
    const int series = (index - 1) / 4, level = (index - 1) % 4;
    static const int dryness[] = {25, 50, 75, 100}, wetness[] = {25, 50, 75, 100}, pressure[] = {75, 50, 25, 10},
                     area[] = {80, 60, 40, 20}, rotation[] = {30, -50, 70, -90}, offset[] = {30, -60, 90, -120},
                     blur[] = {6, 12, 20, 30}, noise[] = {15, 30, 50, 80};
    switch (series) {
        case 0: c.dryness = dryness[level]; break;
        case 1: c.wetness = wetness[level]; break;
        case 2: c.pressure = pressure[level]; break;
        case 3: c.area = area[level]; break;
        case 4: c.rotation = rotation[level]; break;
        case 5:
            c.offsetX = offset[level];
            c.offsetY = level < 2 ? -offset[level] : offset[level];
            break;
        case 6: c.blur = blur[level]; break;
        default: c.noise = noise[level]; break;
    }
    return c;
}

void BM_QualityGradedPrint(benchmark::State& state) {
    assess(state, printOf(gradedTouch(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_QualityGradedPrint)->DenseRange(0, 32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
