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

class XtermAgainstLibvterm : public testing::TestWithParam<std::string> {};

TEST_P(XtermAgainstLibvterm, LeavesTheSameScreen) {
    const std::string Bytes = ReadFile(GetParam());
    ASSERT_FALSE(Bytes.empty());
    const std::string Differences = DescribeDifferences(OursAfter(Bytes), ReferenceAfter(Bytes));
    EXPECT_TRUE(Differences.empty()) << GetParam() << ":\n" << Differences;
}

INSTANTIATE_TEST_SUITE_P(Sessions, XtermAgainstLibvterm,
                         testing::Values(PELMORA_SESSIONS_DIR "/vi.vt", PELMORA_SESSIONS_DIR "/top.vt",
                                         PELMORA_SESSIONS_DIR "/less.vt",
                                         PELMORA_SESSIONS_DIR "/menuconfig.vt",
                                         PELMORA_SESSIONS_DIR "/dialog.vt"));

INSTANTIATE_TEST_SUITE_P(Corpus, XtermAgainstLibvterm,
                         testing::Values(PELMORA_CORPUS_DIR "/plain.vt", PELMORA_CORPUS_DIR "/mixed.vt",
                                         PELMORA_CORPUS_DIR "/dense.vt"));

} // namespace
