#pragma once
// The name a received file is stored under, made from what the sender said: its last path part only,
// no control characters, never "." or "..", short enough for the file system with room for the
// temporary name beside it.

#include <string>
#include <string_view>

namespace transfer {

std::string SafeFileName(std::string_view sent);
// "name (n).ext": the n-th name to try beside an existing file.
std::string NumberedName(const std::string& name, int n);

} // namespace transfer
