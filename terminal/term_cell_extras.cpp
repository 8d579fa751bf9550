/*
 * Looks a pair up in Known and appends it to Entries when new, its index becoming its number.
 */
#include "terminal/term_cell_extras.h"

std::uint16_t TTermCellExtras::Find(std::u32string_view Marks, std::string_view Target) {
    if (Marks.empty() && Target.empty()) return 0;
    std::pair<std::u32string, std::string> Key{Marks, Target};
    const auto Found = Known.find(Key);
    if (Found != Known.end()) return Found->second;
    // Entry 0 occupies a slot, so the last index given out is 65535, which still fits 16 bits.
    if (Entries.size() > Limit) return 0;
    const auto Index = static_cast<std::uint16_t>(Entries.size());
    Entries.push_back({Key.first, Key.second});
    Known.emplace(std::move(Key), Index);
    return Index;
}
