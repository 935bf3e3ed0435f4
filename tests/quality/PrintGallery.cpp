// quality_gallery DIR: draws the example prints, writes each at half size to
// DIR/<name>.png for the documentation and prints on the standard error the
// documentation's table of the prints' figures. On the standard output go
// the lines of QualityGoldens.inc: the figures of each picture brought back
// to full size, as quality_tests reads them.
#include <cstdio>
#include <string>
#include <vector>

#include "emulator/print/PrintDegradation.h"
#include "PrintExamples.h"
#include "imaging/HalfSize.h"
#include "imaging/PngCodec.h"
#include "imaging/quality/Quality.h"

namespace {

const int kWidth = 320;
const int kHeight = 480;

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quality_gallery DIR\n");
        return 2;
    }
    std::fprintf(stderr, "| print | scenario keys | figure | features pulling it down |\n|---|---|---|---|\n");
    for (const PrintExample& example : kPrintExamples) {
        emu::TouchConditions conditions;
        if (!exampleConditions(example, conditions)) return 1;
        std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
        emu::renderTouch(pixels.data(), kWidth, kHeight, pixels.size(), conditions.seed, conditions);
        QualityAssessment a = assessQuality(kWidth, kHeight, pixels.data(), pixels.size());
        const GreyImage half = halfSize(GreyImage{kWidth, kHeight, 500, 500, pixels});
        std::vector<unsigned char> png;
        std::string error;
        std::string path = std::string(argv[1]) + "/" + example.name + ".png";
        if (!encodeGreyPng(half, png, error) || !writeFile(path, png)) {
            std::fprintf(stderr, "cannot write %s %s\n", path.c_str(), error.c_str());
            return 1;
        }
        QualityAssessment back =
            assessQuality(kWidth, kHeight, doubleSize(half.pixels, half.width, half.height).data(), pixels.size());
        std::printf("{\"%s\", 0x%016llxull, %d, {", example.name,
                    static_cast<unsigned long long>(fingerprintOf(half.pixels)), back.score);
        for (int f = 0; f < kQualityFeatureCount; ++f) std::printf(f ? ", %d" : "%d", back.feature[f]);
        std::printf("}},\n");
        std::string weak = weakQualityFeatures(a);
        std::fprintf(stderr, "| ![%s](quality/%s.png) | `%s` | %d | %s |\n", example.name, example.name, example.keys,
                     a.score, weak.empty() ? "none" : weak.c_str());
    }
    return 0;
}
