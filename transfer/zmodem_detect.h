#pragma once
// Watches the bytes the terminal would show for a ZMODEM start: the device's sender announcing
// itself (ZRQINIT, "**" CAN "B00") or its receiver waiting (ZRINIT, "**" CAN "B01"). Bytes that may
// begin such a header are held back until the next block says what they are, so a header is never
// shown, even cut across two blocks.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace transfer {

class ZmodemDetector {
  public:
    enum class Found { Nothing, SenderStarted, ReceiverWaiting };
    struct Result {
        std::string show; // for the terminal
        Found found = Found::Nothing;
        std::string header; // from the header on: for the session that starts
    };

    Result Feed(std::string_view bytes);
    // Bytes held back in case they began a header; the caller shows them when nothing followed.
    std::string TakeHeld() { return std::exchange(held_, {}); }
    bool Holding() const { return !held_.empty(); }

  private:
    std::string held_;
};

} // namespace transfer
