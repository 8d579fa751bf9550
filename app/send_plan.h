#pragma once
// How the paced sender cuts what it sends into steps, and how pasted text becomes bytes for the line.
// No Qt: plain text in, bytes out.

#include "app/program_options.h"

#include <cstddef>
#include <string>
#include <string_view>

// Pasted text (Latin-1) as the keyboard would send it: every line break (CR LF, LF or CR) becomes the
// carriage return Enter sends, followed by a line feed when the terminal's SendLF is on.
std::string PasteBytes(std::string_view text, bool sendLF);

// The length of the next step of `rest`: one byte with a character delay; otherwise up to and including
// the next line end when each line is paced (line delay or echo), cut at most at `chunk` bytes. A line
// end is LF, or CR not followed by LF (CR LF is one line end).
std::size_t NextStepLength(std::string_view rest, const SendPacing& pacing, std::size_t chunk);

// Whether a step ends a line (its last byte is LF, or CR with nothing or no LF after it in `after`).
bool EndsLine(std::string_view step, std::string_view after);

// Bytes to write at once without pacing: about 20 ms of the line at `bitsPerSecond`, 64 to 4096.
std::size_t UnpacedChunk(int bitsPerSecond);
