#pragma once
// Bytes as the text of a JSON string: UTF-8 as it is, the characters JSON reserves escaped, and each
// byte that is no part of a valid UTF-8 sequence as the six characters \\xNN (a backslash, escaped,
// then x and two hex digits), so every line stays valid JSON and a stray byte stays visible.

#include <cstddef>
#include <string>
#include <string_view>

// Appends the escaped bytes (without quotes) to out.
void AppendJsonText(std::string_view bytes, std::string& out);

// The length of the incomplete UTF-8 sequence that ends bytes (0 to 3): bytes that may be completed
// by what comes next.
std::size_t IncompleteUtf8Tail(std::string_view bytes);
