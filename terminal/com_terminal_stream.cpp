// The screen's text to a byte stream and a stream's bytes onto the screen; the settings dialog.
#include "terminal/com_term_setup.h"
#include "terminal/com_terminal_private.h"
#include "terminal/utf8_decoder.h"

#include <istream>
#include <ostream>

void TCustomComTerminal::ShowSetupDialog() {
    EditComTerminal(*this);
}

void TCustomComTerminal::SaveToStream(std::ostream& Stream) const {
    if (!Model.Buffer().HasGrid()) return;
    const int LastLine = Model.Buffer().GetLastLine();
    std::string Text;
    for (int Y = 1; Y <= LastLine; ++Y) {
        const int Length = Model.Buffer().GetLineLength(Y);
        for (int X = 1; X <= Length; ++X) {
            const TComTermChar Cell = Model.Buffer().GetChar(X, Y);
            if (Cell.Flags & kCellWideTail) continue; // the wide character before it is the text
            if (Model.XtermMode() && Cell.Ch >= 0x80)
                Text += EncodeUtf8(Cell.Ch); // the xterm emulation's text is UTF-8, as it came
            else
                Text.push_back(Cell.Ch == 0 ? ' ' : static_cast<char>(Cell.Ch));
        }
        if (Y != LastLine) Text += "\r\n";
    }
    Stream.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    if (!Stream) throw std::ios_base::failure("Cannot write the terminal's text to the stream");
}

void TCustomComTerminal::LoadFromStream(std::istream& Stream) {
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    // Everything from the current position to the end; a stream shorter than it claims to be
    // ends the loop instead of feeding the screen bytes it does not have.
    char Chunk[4096];
    TUtf8Decoder Utf8; // the xterm emulation saved its text in UTF-8
    while (Stream.read(Chunk, sizeof Chunk) || Stream.gcount() > 0) {
        const std::streamsize Count = Stream.gcount();
        for (std::streamsize Index = 0; Index < Count; ++Index) {
            if (!Model.XtermMode()) {
                PutChar(Chunk[Index]);
                continue;
            }
            const TUtf8Decoder::TOutput Out = Utf8.Feed(static_cast<unsigned char>(Chunk[Index]));
            for (int Point = 0; Point < Out.Count; ++Point)
                if (Out.Points[Point] < 0x80)
                    PutChar(static_cast<char>(Out.Points[Point]));
                else
                    Model.PutCharacter(Out.Points[Point]);
        }
        if (Stream.eof()) break;
    }
    if (Stream.bad()) throw std::ios_base::failure("Cannot read the terminal's text from the stream");
}
