// Arbitrary bytes through each escape decoder onto a screen buffer. The first three bytes choose the
// grid (2..256 columns, 2..100 rows) and whether lines wrap, so that small and odd grids are tried
// too; the rest is the received stream, fed as the terminal feeds it.

#include "bench/screen_interpreter.h"
#include "terminal/escape_codes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Checks what must hold whatever arrived: the caret inside the grid and the sequence bounded.
void CheckInvariants(const TScreenInterpreter& Screen, const TEscapeCodes& Decoder) {
    if (Screen.CaretX() < 1 || Screen.CaretX() > Screen.Columns()) std::abort();
    if (Screen.CaretY() < 1 || Screen.CaretY() > Screen.Rows()) std::abort();
    if (Decoder.Data.size() > TEscapeCodes::MaxSequenceLength) std::abort();
    const int LastLine = Screen.Buffer().GetLastLine();
    if (LastLine < 0 || LastLine > Screen.Rows()) std::abort();
}

void Run(TEscapeCodes& Decoder, int Columns, int Rows, bool Wrap, const char* Bytes, std::size_t Count) {
    TScreenInterpreter Screen(Decoder, Columns, Rows);
    Screen.WrapLines = Wrap;
    // Two blocks, cut in the middle, as the port might deliver them.
    const std::size_t Cut = Count / 2;
    Screen.Write(Bytes, Cut);
    CheckInvariants(Screen, Decoder);
    Screen.Write(Bytes + Cut, Count - Cut);
    CheckInvariants(Screen, Decoder);
    // Encoding the last decoded command must work on whatever parameters it carries.
    (void)Decoder.EscCodeToStr(Decoder.Code, &Decoder.Params);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Input, std::size_t Size) {
    if (Size < 3) return 0;
    const int Columns = 2 + Input[0] % 255;
    const int Rows = 2 + Input[1] % 99;
    const bool Wrap = (Input[2] & 1) != 0;
    const char* Bytes = reinterpret_cast<const char*>(Input + 3);
    const std::size_t Count = Size - 3;

    TEscapeCodesVT100 Vt100;
    Run(Vt100, Columns, Rows, Wrap, Bytes, Count);
    TEscapeCodesVT52 Vt52;
    Run(Vt52, Columns, Rows, Wrap, Bytes, Count);
    return 0;
}
