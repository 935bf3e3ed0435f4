// PNG writing and reading of a 320 x 480 print (size and time), and the heap
// a 16-bit colour image of 4096 x 4096 pixels takes to decode to grey: the
// reader holds the grey image and two rows of the file, not the image at
// the file's depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "AllocationCounter.h"
#include "imaging/PngCodec.h"
#include "tests/imaging/TestImages.h"

namespace {

[[noreturn]] void stop(const std::string& why) {
    std::fprintf(stderr, "png bench: %s\n", why.c_str());
    std::exit(1);
}


// A 16-bit RGB image of a slow gradient: small as a file, large at its depth.
std::vector<unsigned char> deepColourPng(uint32_t side) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(side) * (1 + 6 * side));
    for (uint32_t y = 0; y < side; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                raw.push_back(static_cast<unsigned char>(y >> 4));
                raw.push_back(0);
            }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> data(size);
    if (compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) stop("zlib failed");
    data.resize(size);
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, header;
    put32(header, side);
    put32(header, side);
    header.insert(header.end(), {16, 2, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

void BM_PngEncode320x480(benchmark::State& state) {
    const GreyImage print = demoPrints().front().image;
    std::vector<unsigned char> png;
    std::string error;
    for (auto _ : state) {
        if (!encodeGreyPng(print, png, error)) stop(error);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PngEncode320x480)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_PngDecode320x480(benchmark::State& state) {
    std::vector<unsigned char> png;
    std::string error;
    if (!encodeGreyPng(demoPrints().front().image, png, error)) stop(error);
    GreyImage image;
    for (auto _ : state) {
        if (!decodeGreyPng(png, image, error)) stop(error);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_PngDecode320x480)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_PngDecode16BitColour4096(benchmark::State& state) {
    const std::vector<unsigned char> png = deepColourPng(4096);
    std::string error;
    int64_t peak = 0;
    for (auto _ : state) {
        GreyImage image;
        startHeapBalance();
        if (!decodeGreyPng(png, image, error)) stop(error);
        peak = heapPeakBytes();
        stopHeapBalance();
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["file_bytes"] = static_cast<double>(png.size());
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_PngDecode16BitColour4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
