#pragma once
// The xterm emulation's byte parser: received bytes into printable code points (UTF-8), C0
// controls, escape sequences, control sequences (CSI) and control strings (OSC, DCS, SOS, PM,
// APC), after the state machine that DEC terminals and xterm follow. It knows nothing of screens:
// a sink carries out what it finds.
//
// A sink offers
//     void Print(char32_t Point);                      // printable, U+FFFD for malformed UTF-8
//     const char* PrintRun(const char* Bytes, const char* End); // text from Bytes, which is printable
//         ASCII or a UTF-8 lead byte: takes what it can as text and returns where it stopped; it
//         takes at least an ASCII first byte, and may take nothing of a lead byte (then the byte is
//         decoded here, one at a time)
//     bool Control(unsigned char Byte);                // C0 other than ESC, CAN and SUB
//     bool Sequence(const TXtermSequence& Sequence);   // an escape, control sequence or string
// and Control and Sequence answer whether feeding may go on (false: the sink changed under us,
// Feed returns at once).
//
// As in xterm, C0 controls inside a sequence are carried out at once, ESC begins a new sequence,
// CAN and SUB abandon one. Raw C1 bytes are not controls here: in UTF-8 they are malformed text,
// and an 8-bit byte inside a sequence abandons it and is read again as text.
//
// Bounds: parameters and their values are capped (TControlParams), a sequence keeps at most
// MaxDataLength of its bytes and a control string is consumed to its end without keeping more, so
// memory is fixed and every byte costs a bounded amount.
//
// Threading: a parser belongs to one terminal and is used only on that terminal's thread.

#include "terminal/control_params.h"
#include "terminal/utf8_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct TXtermSequence {
    enum TKind : std::uint8_t {
        skEscape,    // ESC, intermediates, final
        skCsi,       // ESC [, private marker, parameters, intermediates, final
        skString,    // ESC ] (OSC), ESC P (DCS), ESC X, ESC ^, ESC _ ... up to BEL or ST
        skAbandoned, // cut short by CAN, SUB or a new ESC after it began
    };
    TKind Kind = skEscape;
    char Final = 0;             // the final byte, or for strings the introducer (] P X ^ _)
    char Private = 0;           // CSI: '?', '>', '=' or '<' before the parameters, else 0
    char Intermediates[2] = {}; // the first two intermediate bytes (0x20..0x2F)
    std::uint8_t IntermediateCount = 0;
    bool Malformed = false; // bytes out of place (CSI) or too many intermediates
    TControlParams Params;  // CSI parameters; for OSC, the leading number
    std::string_view Data;  // the bytes after ESC (capped), as OnUnhandledCode wants them
    std::string_view Text;  // strings: what stood between the introducer and the terminator (capped)

    bool Is(char TheFinal, char ThePrivate = 0) const {
        return Final == TheFinal && Private == ThePrivate && IntermediateCount == 0 && !Malformed;
    }
};

class TXtermParser {
  public:
    static constexpr std::size_t MaxDataLength = 4096; // room for a hyperlink's target (OSC 8)

    template <typename Sink> const char* Feed(Sink& Target, const char* Bytes, const char* End);

    // Back to the ground state, nothing pending.
    void Reset() {
        State = psGround;
        Utf8.Interrupt();
    }

  private:
    enum TState : std::uint8_t {
        psGround,
        psEscape,
        psEscapeIntermediate,
        psCsiParam,
        psCsiIntermediate,
        psCsiIgnore,
        psString,
        psStringEscape,
    };
    enum TStep : std::uint8_t {
        stMore,     // the sequence goes on
        stDispatch, // the sequence is complete
        stAbandon,  // CAN, SUB or ESC cut the sequence short; an ESC begins the next one
        stRestart,  // a string ended by ESC and a byte other than '\': that ESC begins a sequence
        stReread,   // an 8-bit byte cut a sequence short: it is read again as text
    };

    template <typename Sink> bool Ground(Sink& Target, unsigned char Byte);
    // A byte of a sequence; stDispatch when Current is complete.
    TStep SequenceByte(unsigned char Byte);
    TStep EscapeByte(unsigned char Byte);
    TStep CsiByte(unsigned char Byte);
    TStep StringByte(unsigned char Byte);
    void Begin();
    void Keep(unsigned char Byte) {
        if (DataLength < MaxDataLength) DataBytes[DataLength++] = static_cast<char>(Byte);
    }
    void Collect(unsigned char Byte);
    void Digit(unsigned char Byte);
    void NextParam(bool Sub);
    void Finish(TXtermSequence::TKind Kind, char Final);

    TState State = psGround;
    TUtf8Decoder Utf8;
    TXtermSequence Current;
    bool ParamOpen = false;    // a parameter has begun (digits or a separator seen)
    bool StringNumber = false; // an OSC's leading number is being read
    char DataBytes[MaxDataLength] = {};
    std::size_t DataLength = 0;
    std::size_t TextStart = 0;
    std::size_t TextEnd = 0;
};

template <typename Sink> bool TXtermParser::Ground(Sink& Target, unsigned char Byte) {
    if (Byte >= 0x80 || Utf8.Pending()) {
        if (Byte < 0x20 || Byte == 0x7F) {
            if (Utf8.Interrupt()) Target.Print(kReplacementCharacter);
            return false; // the control goes the usual way
        }
        const TUtf8Decoder::TOutput Out = Utf8.Feed(Byte);
        for (int Index = 0; Index < Out.Count; ++Index)
            // Decoded C1 controls are not shown.
            if (Out.Points[Index] < 0x80 || Out.Points[Index] >= 0xA0) Target.Print(Out.Points[Index]);
        return true;
    }
    return false;
}

template <typename Sink> const char* TXtermParser::Feed(Sink& Target, const char* Bytes, const char* End) {
    while (Bytes != End) {
        const auto Byte = static_cast<unsigned char>(*Bytes++);
        if (State == psGround) {
            if ((Byte - 0x20u < 0x5Fu || Byte >= 0xC2) && !Utf8.Pending()) [[likely]] {
                // Text comes in runs: one call for all of it.
                if (const char* After = Target.PrintRun(Bytes - 1, End); After != Bytes - 1) {
                    Bytes = After;
                    continue;
                }
            }
            if (Ground(Target, Byte)) continue;
            if (Byte == 0x1B) {
                Begin();
                continue;
            }
            if (Byte == 0x7F || Byte == 0x18 || Byte == 0x1A) continue; // DEL, CAN, SUB: nothing to cancel
            if (!Target.Control(Byte)) return Bytes;
            continue;
        }
        // C0 controls act inside sequences too, except in control strings, which ignore them.
        if (Byte < 0x20 && Byte != 0x1B && Byte != 0x18 && Byte != 0x1A && State != psString &&
            State != psStringEscape) {
            if (!Target.Control(Byte)) return Bytes;
            continue;
        }
        switch (SequenceByte(Byte)) {
        case stMore:
            break;
        case stDispatch:
            if (!Target.Sequence(Current)) return Bytes;
            break;
        case stAbandon:
            if (!Target.Sequence(Current)) return Bytes;
            if (Byte == 0x1B) Begin();
            break;
        case stRestart:
            if (!Target.Sequence(Current)) return Bytes;
            Begin();
            --Bytes; // the byte after the ESC, read again as the start of the new sequence
            break;
        case stReread:
            if (!Target.Sequence(Current)) return Bytes;
            --Bytes;
            break;
        }
    }
    return Bytes;
}
