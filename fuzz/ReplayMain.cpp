// Runs a fuzz target over the files of corpus directories once, without
// libFuzzer: the committed corpora become an ordinary test in every build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-directory...\n", argv[0]);
        return 2;
    }
    // Runs once before the first input, as under libFuzzer, so a target that builds global state
    // here has it ready. It gets the addresses of argc and argv, so the loop below reads them as
    // it leaves them.
    LLVMFuzzerInitialize(&argc, &argv);
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        std::filesystem::directory_iterator entries(argv[i], error);
        if (error) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        for (const std::filesystem::directory_entry& entry : entries) {
            // Subdirectories are not entered and dot files are skipped, so neither counts as an
            // input.
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            std::vector<uint8_t> input(bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++inputs;
        }
    }
    std::printf("%zu inputs replayed\n", inputs);
    // A run that replayed nothing returns 1, so an empty corpus cannot pass as a test; 2 stands
    // for wrong usage or an unreadable directory.
    return inputs > 0 ? 0 : 1;
}
