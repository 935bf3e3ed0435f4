// Synthetic fingers: growing a new finger (done once per identity and kept)
// and drawing one 320 x 480 impression of it (done at every frame read and
// by zocap synth for every image). Goals: under 50 ms and under 5 ms, on
// one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "emulator/print/Impression.h"
#include "emulator/print/SyntheticFinger.h"

namespace {

const int kWidth = 320;
const int kHeight = 480;

void BM_NewFinger(benchmark::State& state) {
    uint64_t identity = 1000;
    for (auto _ : state) {
        emu::SyntheticFinger finger = emu::drawSyntheticFinger(identity, emu::naturalPatternClass(identity));
        benchmark::DoNotOptimize(finger.ridge.data());
        ++identity;
    }
}
BENCHMARK(BM_NewFinger)->Unit(benchmark::kMillisecond);

void BM_Impression(benchmark::State& state) {
    const emu::SyntheticFinger finger = emu::drawSyntheticFinger(7, emu::naturalPatternClass(7));
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    uint64_t impression = 0;
    for (auto _ : state) {
        emu::renderImpression(pixels.data(), kWidth, kHeight, pixels.size(), finger,
                              emu::drawImpressionPose(7, impression++));
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Impression)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
