/*
 * Translates line ends one byte at a time according to the flags of a map, and builds such a map
 * from a list of flag names. Received and Sent each pass once over their input and append to a
 * fresh string, so a byte they produce is never translated again. Nothing is remembered between
 * calls: a CR LF cut across two blocks comes out the same as an uncut one.
 */
#include "terminal/line_end_map.h"

#include <array>
#include <stdexcept>

namespace {

struct FlagName {
    const char* Name;
    bool TLineEndMap::*Flag;
};

// Names must stand in capitals here, because the lookup compares them with the output of Upper.
// Two of them set OutLfToCrLf.
const std::array<FlagName, 9> kFlags{{
    {"ICRNL", &TLineEndMap::InCrToLf},
    {"INLCR", &TLineEndMap::InLfToCr},
    {"IGNCR", &TLineEndMap::InIgnoreCr},
    {"INLCRNL", &TLineEndMap::InLfToCrLf},
    {"OCRNL", &TLineEndMap::OutCrToLf},
    {"ONLCR", &TLineEndMap::OutLfToCrLf},
    {"ONLCRNL", &TLineEndMap::OutLfToCrLf},
    {"OLFCR", &TLineEndMap::OutLfToCr},
    {"ODELBS", &TLineEndMap::OutDelToBs},
}};

std::string Upper(std::string_view Text) {
    std::string Out(Text);
    for (char& Ch : Out)
        if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
    return Out;
}

} // namespace

std::string TLineEndMap::Received(std::string_view Bytes) const {
    std::string Out;
    Out.reserve(Bytes.size());
    for (const char Ch : Bytes) {
        if (Ch == '\r') {
            // Tested before the mapping, so a CR vanishes even when InCrToLf is set too.
            if (InIgnoreCr) continue;
            Out.push_back(InCrToLf ? '\n' : '\r');
        } else if (Ch == '\n' && InLfToCrLf) {
            // The longer form wins when InLfToCr is also set.
            Out += "\r\n";
        } else if (Ch == '\n' && InLfToCr) {
            Out.push_back('\r');
        } else {
            Out.push_back(Ch);
        }
    }
    return Out;
}

std::string TLineEndMap::Sent(std::string_view Bytes) const {
    std::string Out;
    Out.reserve(Bytes.size());
    for (const char Ch : Bytes) {
        // Each byte is judged alone: with OutCrToLf and OutLfToCrLf both set, CR LF goes out as LF
        // CR LF.
        if (Ch == '\r' && OutCrToLf)
            Out.push_back('\n');
        else if (Ch == '\n' && OutLfToCrLf)
            Out += "\r\n";
        else if (Ch == '\n' && OutLfToCr)
            Out.push_back('\r');
        else if (Ch == '\x7f' && OutDelToBs)
            Out.push_back('\b');
        else
            Out.push_back(Ch);
    }
    return Out;
}

TLineEndMap ParseLineEndMap(std::string_view Text) {
    TLineEndMap Map;
    // Without this test a list of nothing but separators would pass through the loop and return a
    // map with no flag set.
    if (Text.find_first_not_of(", ") == std::string_view::npos)
        throw std::invalid_argument("an empty list names no line-end flag");
    std::size_t At = 0;
    while (At < Text.size()) {
        const std::size_t End = Text.find_first_of(", ", At);
        const std::string_view Given = Text.substr(At, End == std::string_view::npos ? End : End - At);
        const std::string Name = Upper(Given);
        At = End == std::string_view::npos ? Text.size() : End + 1;
        // Two separators in a row give an empty name: in "ICRNL, ONLCR" the comma ends the first
        // name and the space ends an empty one.
        if (Name.empty()) continue;
        bool Known = false;
        for (const FlagName& Flag : kFlags)
            if (Name == Flag.Name) {
                Map.*Flag.Flag = true;
                Known = true;
            }
        if (!Known)
            throw std::invalid_argument(
                "'" + std::string(Given) +
                "' is not one of ICRNL, INLCR, IGNCR, INLCRNL, OCRNL, ONLCR, OLFCR, ODELBS");
    }
    return Map;
}
