// The INI reader and writer as a round trip: a file of arbitrary content, arbitrary writes into it,
// then the file put in place, sometimes with the process's file size limit cut so that the write
// fails part way. Checked:
//   - every key that was written reads back as written, from the edited copy and from the file;
//   - a key that was not written reads as it did before, from the file too;
//   - the file on disk is the old one or the whole new one, never a part, and no temporary file is
//     left beside it.
#include "fuzz/fuzz_files.h"
#include "platform/store/ini_file.h"

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A folder of this process's own, so that the check for left-over files sees only ours.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern =
            std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pelmora-fuzz-ini-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return folder;
}

void WriteFile(const std::string& path, const std::string& content) {
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(content.data(), 1, content.size(), file) == content.size());
    Check(std::fclose(file) == 0);
}

std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(Folder().c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string name = entry->d_name; name != "." && name != "..") names.push_back(name);
        closedir(dir);
    }
    return names;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Names are matched without regard to ASCII case.
using KeyName = std::pair<std::string, std::string>;
KeyName Name(const std::string& section, const std::string& key) {
    return {Upper(section), Upper(key)};
}

// Short names from a small alphabet, so that writes meet keys of the file and each other.
std::string SomeName(FuzzedDataProvider& input) {
    static const char alphabet[] = "aAbB= ];[#\t\r\nx";
    std::string name;
    for (size_t length = input.ConsumeIntegralInRange(0, 3); length > 0; --length)
        name += alphabet[input.ConsumeIntegralInRange<size_t>(0, sizeof alphabet - 2)];
    return name;
}

// Stores the copy with the size limit cut to `limit` bytes (none when 0). True when it was stored.
bool UpdateWithLimit(platform::IniFile& ini, rlim_t limit) {
    rlimit saved{};
    Check(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // A write past the limit then fails with EFBIG instead of ending the process.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    Check(sigaction(SIGXFSZ, &ignore, &previous) == 0);
    if (limit > 0) {
        rlimit cut = saved;
        cut.rlim_cur = limit;
        Check(setrlimit(RLIMIT_FSIZE, &cut) == 0);
    }
    bool stored = true;
    try {
        ini.UpdateFile();
    } catch (const std::system_error&) {
        stored = false;
    }
    Check(setrlimit(RLIMIT_FSIZE, &saved) == 0);
    Check(sigaction(SIGXFSZ, &previous, nullptr) == 0);
    return stored;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = Folder() + "/pelmora.ini";
    const std::string before = input.ConsumeRandomLengthString(512);
    WriteFile(path, before);

    platform::IniFile ini(path);
    std::map<KeyName, std::string> written;
    std::vector<std::pair<KeyName, std::pair<std::string, std::string>>> untouched; // name, spelling
    std::map<KeyName, std::string> readBefore;
    const rlim_t limit = input.ConsumeBool() ? input.ConsumeIntegralInRange<rlim_t>(1, 600) : 0;

    while (input.remaining_bytes() > 0) {
        const std::string section = SomeName(input);
        const std::string key = SomeName(input);
        const KeyName name = Name(section, key);
        if (!readBefore.contains(name) && !written.contains(name)) {
            readBefore[name] = ini.ReadString(section, key, "\n");
            untouched.push_back({name, {section, key}});
        }
        if (!input.ConsumeBool()) continue; // only read
        std::string value = input.ConsumeBool() ? std::to_string(input.ConsumeIntegral<int32_t>())
                                                : input.ConsumeRandomLengthString(16);
        try {
            ini.WriteString(section, key, value);
        } catch (const std::invalid_argument&) {
            continue; // refused, and nothing changed
        }
        written[name] = value;
        Check(ini.ReadString(section, key, "\n") == value);
    }

    const std::string content = ini.Content();
    const bool stored = UpdateWithLimit(ini, limit);
    const std::string after = ReadWholeFile(path);
    Check(after == (stored && !written.empty() ? content : before));
    Check(ini.Modified() == (!stored && !written.empty()));
    Check(FolderEntries() == std::vector<std::string>{"pelmora.ini"});

    // What the edited copy says, and what the file says when it was stored.
    platform::IniFile reread(path);
    for (const auto& [name, spelling] : untouched) {
        const auto& [section, key] = spelling;
        const std::string expected = written.contains(name) ? written[name] : readBefore[name];
        Check(ini.ReadString(section, key, "\n") == expected);
        if (stored) Check(reread.ReadString(section, key, "\n") == expected);
    }
    if (stored) Check(reread.Content() == content);
    return 0;
}
