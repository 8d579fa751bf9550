#pragma once
// Byte strings written as numbers, for protocol bytes in tests: Bytes({255, 251, 44}).

#include <initializer_list>
#include <string>

namespace testsupport {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

} // namespace testsupport
