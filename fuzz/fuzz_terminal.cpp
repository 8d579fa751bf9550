// The terminal model under arbitrary input: the bytes are cut into chunks, and each chunk either
// changes a setting (emulation, columns, rows, wrap, AppendLF, Force7Bit, local echo, SendLF,
// character events, a typed character or key, a frame taken) or is received as a block. The caret's
// shape is the widget's; fuzz_terminal_widget switches it. After each step
// the model's invariants must hold: the caret inside the grid, the buffer and the damage of the
// grid's size, sequences bounded, every answer one of the well-formed answers of its emulation.

#include "fuzz/fuzz_chunks.h"
#include "terminal/escape_codes.h"
#include "terminal/term_model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsDecimal(std::string_view Text) {
    if (Text.empty()) return false;
    if (Text.front() == '-') Text.remove_prefix(1);
    if (Text.empty()) return false;
    for (char Ch : Text)
        if (Ch < '0' || Ch > '9') return false;
    return true;
}

// ESC [ row ; column R with the caret's numbers, which are always inside the grid.
bool IsPositionReport(std::string_view Bytes, const TComTermModel& Model) {
    if (Bytes.size() < 6 || Bytes.substr(0, 2) != "\x1b[" || Bytes.back() != 'R') return false;
    const std::string_view Body = Bytes.substr(2, Bytes.size() - 3);
    const std::size_t Semicolon = Body.find(';');
    if (Semicolon == std::string_view::npos) return false;
    const std::string_view Row = Body.substr(0, Semicolon);
    const std::string_view Column = Body.substr(Semicolon + 1);
    if (!IsDecimal(Row) || !IsDecimal(Column)) return false;
    const int Y = std::atoi(std::string(Row).c_str());
    const int X = std::atoi(std::string(Column).c_str());
    return Y >= 1 && Y <= Model.Rows() && X >= 1 && X <= Model.Columns();
}

class Checker final : public TComTermModelListener {
  public:
    explicit Checker(TComTermModel& TheModel) : Model(TheModel) {}

    void Answer(const std::string& Bytes) override {
        const bool Vt52 = dynamic_cast<TEscapeCodesVT52*>(Model.Decoder()) != nullptr;
        const bool WellFormed = Vt52 ? Bytes == "\x1b/Z"
                                     : Bytes == (Model.XtermMode() ? "\x1b[?62;22c" : "\x1b[?1;2c") ||
                                           Bytes == "\x1b[0n" || IsPositionReport(Bytes, Model);
        if (!WellFormed) std::abort();
    }
    bool CanSend() const override { return true; }
    void Send(const std::string& Bytes) override {
        if (Bytes.empty()) std::abort();
    }
    void UnhandledCode(TEscapeCode Code, const std::string& Data) override {
        if (Code >= kEscapeCodeCount || Data.size() > TEscapeCodes::MaxSequenceLength) std::abort();
    }

  private:
    TComTermModel& Model;
};

void CheckInvariants(const TComTermModel& Model) {
    const TTermPoint Caret = Model.CaretPos();
    if (Caret.X < 1 || Caret.X > Model.Columns() || Caret.Y < 1 || Caret.Y > Model.Rows()) std::abort();
    if (Model.Columns() < kMinColumns || Model.Columns() > kMaxColumns) std::abort();
    if (Model.Rows() < kMinRows || Model.Rows() > kMaxRows) std::abort();
    const TComTermBuffer& Buffer = Model.Buffer();
    if (Buffer.CellCount() != static_cast<std::size_t>(Model.Columns()) * Model.Rows()) std::abort();
    const int LastLine = Buffer.GetLastLine();
    if (LastLine < 0 || LastLine > Model.Rows()) std::abort();
    if (Buffer.GetLineLength(Model.Rows()) > Model.Columns()) std::abort();
    if (Buffer.ScrollRegionTop() < 1 || Buffer.ScrollRegionTop() > Buffer.ScrollRegionBottom() ||
        Buffer.ScrollRegionBottom() > Model.Rows())
        std::abort();
    for (int Y = 1; Y <= Model.Rows(); ++Y)
        for (int X = 1; X <= Model.Columns(); ++X) {
            const TComTermChar Cell = Buffer.GetChar(X, Y);
            if (Cell.Extra > Model.CellExtras().Size()) std::abort();
            // A right half always follows its left half.
            if ((Cell.Flags & kCellWideTail) && (X == 1 || !(Buffer.GetChar(X - 1, Y).Flags & kCellWide)))
                std::abort();
        }
    const TTermDamage& Damage = Model.Damage();
    if (Damage.RowSpans().size() != static_cast<std::size_t>(Model.Rows())) std::abort();
    for (const TTermSpan& Span : Damage.RowSpans())
        if (!Span.Empty() && (Span.Left < 1 || Span.Right > Model.Columns())) std::abort();
    if (const TEscapeCodes* Decoder = Model.Decoder();
        Decoder && Decoder->Data.size() > TEscapeCodes::MaxSequenceLength)
        std::abort();
}

// One setting from a control byte and its argument.
void ChangeSetting(TComTermModel& Model, std::uint8_t Control, std::uint8_t Argument) {
    switch (Control % 13) {
    case 0:
        Model.SetDecoder(TComTermModel::MakeDecoder(static_cast<TTermEmulation>(Argument % 4)));
        break;
    case 1:
        Model.SetColumns(Argument + 1);
        break;
    case 2:
        Model.SetRows(Argument % 110);
        break;
    case 3:
        Model.WrapLines = (Argument & 1) != 0;
        break;
    case 4:
        Model.AppendLF = (Argument & 1) != 0;
        break;
    case 5:
        Model.Force7Bit = (Argument & 1) != 0;
        break;
    case 6:
        Model.LocalEcho = (Argument & 1) != 0;
        break;
    case 7:
        Model.SendLF = (Argument & 1) != 0;
        break;
    case 8:
        if (Argument & 0x80)
            Model.SendCharacter(static_cast<char32_t>(Argument) * 331u); // beyond Latin-1, into plane 1
        else
            Model.SendChar(static_cast<char>(Argument));
        break;
    case 9:
        Model.ArrowKeys = (Argument & 1) != 0 ? akWindows : akTerminal;
        Model.PressKey(static_cast<TTermKey>(Argument % (tkF12 + 1)));
        break;
    case 10:
        Model.CharacterEvents = (Argument & 1) != 0;
        break;
    case 11: // a mouse event over the grid
        Model.ReportMouse({static_cast<TTermMouseAction>(Argument % 5),
                           Argument / 5 % 4 - 1,
                           {Argument % 7 * 40 + 1, Argument / 7 % 4 * 30 + 1},
                           (Argument & 1) != 0,
                           (Argument & 2) != 0,
                           (Argument & 4) != 0});
        break;
    default:
        Model.FrameTaken(); // a painter took a frame
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Input, std::size_t Size) {
    TComTermModel Model(80, 24);
    Checker Listener(Model);
    Model.SetListener(&Listener);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    ForEachChunk(
        Input, Size,
        [&](std::uint8_t Control, std::uint8_t Argument) { ChangeSetting(Model, Control, Argument); },
        [&](const char* Bytes, std::size_t Count) {
            const std::string Block = Model.ConvertReceived(Bytes, Count);
            Model.Write(Block.data(), Block.size());
        },
        [&] { CheckInvariants(Model); });
    // Encoding the last decoded command must work on whatever parameters it carries.
    if (TEscapeCodes* Decoder = Model.Decoder()) (void)Decoder->EscCodeToStr(Decoder->Code, &Decoder->Params);
    return 0;
}
