// The xterm emulation against libvterm: the terminal corpus and recorded sessions of vi, top,
// less, menuconfig and dialog, fed to both, must leave the same final screen, character and colours
// cell for cell.

#include "terminal/term_model.h"
#include "tests/terminal/reference/model_snapshot.h"
#include "tests/terminal/reference/vterm_reference.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// Colours that no palette entry has, so a default resolved the wrong way shows.
constexpr TColor kFont = 0x00C0C1C2;
constexpr TColor kBackground = 0x00101112;

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    EXPECT_TRUE(In.good()) << "cannot read " << Path;
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Our model in the xterm emulation, 80x24 and wrapping as xterm does, fed in blocks of 4 KiB as a
// port hands them over.
TScreenSnapshot OursAfter(const std::string& Bytes) {
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
    Model.WrapLines = true;
    Model.SetPalette({kFont, kBackground, 10921638});
    for (std::size_t Pos = 0; Pos < Bytes.size(); Pos += 4096)
        Model.Write(Bytes.data() + Pos, std::min<std::size_t>(4096, Bytes.size() - Pos));
    return SnapshotOf(Model);
}

TScreenSnapshot ReferenceAfter(const std::string& Bytes) {
    TVtermReference Reference(80, 24);
    Reference.Feed(Bytes);
    return Reference.Snapshot(kFont, kBackground);
}

struct Stream {
    const char* Name;
    std::string Path;
};

class XtermAgainstLibvterm : public testing::TestWithParam<Stream> {};

TEST_P(XtermAgainstLibvterm, LeavesTheSameScreen) {
    const std::string Bytes = ReadFile(GetParam().Path);
    ASSERT_FALSE(Bytes.empty());
    const std::string Differences = DescribeDifferences(OursAfter(Bytes), ReferenceAfter(Bytes));
    EXPECT_TRUE(Differences.empty()) << GetParam().Path << ":\n" << Differences;
}

std::string NameOf(const testing::TestParamInfo<Stream>& Info) {
    return Info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Sessions, XtermAgainstLibvterm,
                         testing::Values(Stream{"vi", PELMORA_SESSIONS_DIR "/vi.vt"},
                                         Stream{"top", PELMORA_SESSIONS_DIR "/top.vt"},
                                         Stream{"less", PELMORA_SESSIONS_DIR "/less.vt"},
                                         Stream{"menuconfig", PELMORA_SESSIONS_DIR "/menuconfig.vt"},
                                         Stream{"dialog", PELMORA_SESSIONS_DIR "/dialog.vt"}),
                         NameOf);

// binary.vt is left out: random bytes meet, thousands of times, the places where libvterm departs
// from the UTF-8 rules this emulation keeps (it drops an unfinished sequence that a control
// character cuts, where this emulation shows U+FFFD), so its screen differs by design of the file;
// the parser and model tests cover those bytes.
INSTANTIATE_TEST_SUITE_P(Corpus, XtermAgainstLibvterm,
                         testing::Values(Stream{"plain", PELMORA_CORPUS_DIR "/plain.vt"},
                                         Stream{"mixed", PELMORA_CORPUS_DIR "/mixed.vt"},
                                         Stream{"dense", PELMORA_CORPUS_DIR "/dense.vt"}),
                         NameOf);

} // namespace
