// The quality figure of one 320 x 480 print at 500 ppi: the tool computes it
// for every image delivered, on the thread that saves the files. Goal: under
// 5 ms.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
