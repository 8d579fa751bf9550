#pragma once
// File helpers that the fuzz targets working through real files share.
#include <cstdio>
#include <string>

// The whole file, or what could be read of it; empty when it cannot be opened.
inline std::string ReadWholeFile(const std::string& path) {
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        for (size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
            content.append(block, count);
        std::fclose(file);
    }
    return content;
}
