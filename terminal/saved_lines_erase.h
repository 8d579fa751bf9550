#pragma once
// Finds the device's "erase saved lines" (ESC [ 3 J) in the received stream, whatever the emulation
// makes of it on the screen, so that the history is emptied in every emulation: a pure matcher over
// blocks cut anywhere, a sequence split across two blocks included.
//
// Threading: belongs to one terminal model.

#include <cstring>

class TSavedLinesErase {
  public:
    // The end of the first whole ESC [ 3 J in [Begin, End), which may have begun in an earlier block,
    // with Found set; End with Found clear when none ends there.
    const char* Next(const char* Begin, const char* End, bool& Found) {
        static constexpr char kSequence[] = "\x1b[3J";
        Found = false;
        for (const char* At = Begin; At != End;) {
            if (Matched == 0) {
                At = static_cast<const char*>(
                    std::memchr(At, kSequence[0], static_cast<std::size_t>(End - At)));
                if (!At) return End;
            }
            const char Ch = *At++;
            if (Ch == kSequence[Matched]) {
                if (++Matched == 4) {
                    Matched = 0;
                    Found = true;
                    return At;
                }
            } else {
                Matched = Ch == kSequence[0] ? 1 : 0;
            }
        }
        return End;
    }

  private:
    int Matched = 0; // bytes of the sequence seen so far
};
