// Replays fuzz inputs without libFuzzer: every file named on the command line, and every
// file inside every folder named there, in name order. A failing input aborts the run, so
// the name printed last is the culprit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

int main(int Argc, char** Argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&Argc, &Argv);
    std::vector<std::filesystem::path> Inputs;
    for (int I = 1; I < Argc; ++I) {
        const std::filesystem::path Arg(Argv[I]);
        if (std::filesystem::is_directory(Arg)) {
            for (const auto& Item : std::filesystem::recursive_directory_iterator(Arg))
                if (Item.is_regular_file()) Inputs.push_back(Item.path());
        } else if (std::filesystem::exists(Arg)) {
            Inputs.push_back(Arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", Argv[I]);
            return 2;
        }
    }
    std::sort(Inputs.begin(), Inputs.end());
    if (Inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    for (const auto& Path : Inputs) {
        std::fprintf(stderr, "replay %s\n", Path.c_str());
        std::ifstream In(Path, std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("replayed %zu inputs\n", Inputs.size());
    return 0;
}
