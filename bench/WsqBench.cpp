// WSQ encode and decode of a 320 x 480 print on one core, and, with
// --rate-distortion, the size and PSNR of each demo print from 0.5 to 2.25
// bits per pixel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/wsq/WsqCodec.h"
#include "tests/imaging/TestImages.h"

namespace {

// Ends the process at the first codec failure, so the helpers can return plain values and no
// figure comes from a failed call.
[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "wsq bench: %s\n", why.c_str());
    std::exit(1);
}

std::vector<unsigned char> compressed(const GreyImage& image, double rate) {
    std::vector<unsigned char> wsq;
    std::string error;
    WsqOptions options;
    options.bitsPerPixel = rate;
    if (!encodeWsq(image, wsq, error, options)) stop(error);
    return wsq;
}

GreyImage decompressed(const std::vector<unsigned char>& wsq) {
    GreyImage image;
    std::string error;
    if (!decodeWsq(wsq, image, error)) stop(error);
    return image;
}

// The print is fetched before the loop, so only encoding is timed. No options are passed, so the
// rate is the encoder's own default.
void BM_WsqEncode320x480(benchmark::State& state) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> wsq;
    std::string error;
    for (auto _ : state) {
        if (!encodeWsq(print, wsq, error)) stop(error);
        // Keeps the compiler from treating the encoded bytes as unused and dropping work.
        benchmark::DoNotOptimize(wsq.data());
    }
    // The size left by the last iteration, shown beside the time.
    state.counters["bytes"] = static_cast<double>(wsq.size());
}
BENCHMARK(BM_WsqEncode320x480)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_WsqDecode320x480(benchmark::State& state) {
    // Encoded once outside the loop, so the time is that of decoding alone.
    const std::vector<unsigned char> wsq = compressed(demoPrints().front().image, kDefaultWsqBitRate);
    GreyImage image;
    std::string error;
    for (auto _ : state) {
        if (!decodeWsq(wsq, image, error)) stop(error);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_WsqDecode320x480)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

// One markdown row per rate: the bytes, the ratio to the raw image and the
// PSNR of each print, and the smallest ratio and PSNR over them.
void printRateDistortion() {
    const std::vector<NamedImage> prints = demoPrints();
    std::printf("| bpp |");
    for (const NamedImage& p : prints) std::printf(" %s: bytes, ratio, PSNR |", p.name.c_str());
    std::printf(" least ratio | least PSNR |\n|---|");
    // The row above has one column for the rate, one per print and two for the minima. The rate's
    // rule is already printed, so size + 2 remain: five for three prints.
    for (std::size_t i = 0; i <= prints.size() + 1; ++i) std::printf("---|");
    std::printf("\n");
    // Eight rows. These rates are exact in binary; the small margin would keep the last row if the
    // step became one that rounds, such as 0.1.
    for (double rate = 0.5; rate <= 2.25 + 1e-9; rate += 0.25) {
        // Starting values above any expected result, so the first print replaces them.
        double leastRatio = 1e9, leastPsnr = 1e9;
        std::printf("| %.2f |", rate);
        for (const NamedImage& p : prints) {
            const std::vector<unsigned char> wsq = compressed(p.image, rate);
            // For example, 153,600 pixels in 10,240 bytes give 15.0:1.
            const double ratio = static_cast<double>(p.image.pixels.size()) / static_cast<double>(wsq.size());
            const double quality = psnr(p.image, decompressed(wsq));
            leastRatio = std::min(leastRatio, ratio);
            leastPsnr = std::min(leastPsnr, quality);
            std::printf(" %zu, %.1f:1, %.2f dB |", wsq.size(), ratio, quality);
        }
        std::printf(" %.1f:1 | %.2f dB |\n", leastRatio, leastPsnr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Looked for before the benchmark library parses the arguments; when found, the table is
    // printed and no timing runs.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate-distortion") == 0) {
            printRateDistortion();
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
