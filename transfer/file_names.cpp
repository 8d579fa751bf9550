/*
 * Works on strings alone and never looks at the disk, so the caller has to find out which numbered
 * name is free.
 */
#include "transfer/file_names.h"

namespace transfer {
namespace {
constexpr size_t kLongestName = 200; // NAME_MAX is 255: room for ".part", a number and the dot
}

std::string SafeFileName(std::string_view sent) {
    const size_t slash = sent.find_last_of("/\\");
    if (slash != std::string_view::npos) sent = sent.substr(slash + 1);
    std::string name;
    for (char c : sent) {
        const auto byte = static_cast<unsigned char>(c);
        name.push_back(byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    if (name.size() > kLongestName) {
        // Keep the extension; cut at a UTF-8 character's start.
        const size_t dot = name.rfind('.');
        // A final dot more than 16 bytes from the end starts no extension, so at least 184 bytes
        // remain for the stem.
        std::string extension = (dot != std::string::npos && name.size() - dot <= 16) ? name.substr(dot) : "";
        size_t keep = kLongestName - extension.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name = name.substr(0, keep) + extension;
    }
    if (name.empty() || name == "." || name == "..") name = "received-file";
    return name;
}

std::string NumberedName(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    // A dot in first place starts no extension: ".bashrc" becomes ".bashrc (1)", while "a.tar.gz"
    // becomes "a.tar (1).gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return stem + " (" + std::to_string(n) + ")" + extension;
}

} // namespace transfer
