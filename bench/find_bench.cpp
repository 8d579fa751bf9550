// Find in the history: a text file of kernel-log-like lines goes through the terminal model (80x24,
// the VT100 emulation, a history as long as the file) as a device would send it, then the search
// looks for a string from the bottom up, as the find bar does: one found only near the top (the
// whole history is scanned) and one that is nowhere. Prints the best and the median of the runs in
// milliseconds. Usage: bench_find FILE NEEDLE ABSENT [RUNS]
#include "terminal/term_search.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::u32string Wide(const std::string& Text) {
    return {Text.begin(), Text.end()};
}

void Measure(const char* Title, const TComTermModel& Model, const std::string& Needle, int Runs) {
    TTermSearch Search;
    Search.SetPattern(Wide(Needle));
    std::vector<double> Times;
    TTermMatch Match;
    for (int Run = 0; Run < Runs; ++Run) {
        const auto Start = std::chrono::steady_clock::now();
        Match = Search.Find(Model, {Model.LastLine(), Model.Columns()}, false);
        Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
    }
    std::sort(Times.begin(), Times.end());
    std::printf("%-28s %8.1f ms best %8.1f ms median   %s line %lld\n", Title, Times.front(), Times[Times.size() / 2],
                Match.Found() ? "found at" : "not found, last", Match.Found() ? Match.Line : Model.LastLine());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_find FILE NEEDLE ABSENT [RUNS]\n");
        return 2;
    }
    std::ifstream File(argv[1], std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    const int Runs = argc > 4 ? std::stoi(argv[4]) : 7;
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    Model.SetHistoryLimit(1000000);
    const auto Start = std::chrono::steady_clock::now();
    // In blocks, as the port hands them over.
    for (std::size_t At = 0; At < Text.size(); At += 4096)
        Model.Write(Text.data() + At, std::min<std::size_t>(4096, Text.size() - At));
    const double Fed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%d lines kept, %zu bytes fed in %.1f s\n", Model.History().Size(), Text.size(), Fed);
    Measure("found near the top", Model, argv[2], Runs);
    Measure("nowhere", Model, argv[3], Runs);
    return 0;
}
