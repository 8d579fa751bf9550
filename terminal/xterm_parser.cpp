/*
 * Turns the bytes of one escape sequence, control sequence or control string into the
 * TXtermSequence in Current. Feed calls Begin at an ESC and passes what follows to SequenceByte,
 * which picks EscapeByte, CsiByte or StringByte by State. The step they return tells Feed to go
 * on, to hand Current to the sink or to read a byte again. Finish must come before the sink sees
 * Current: it sets the views into DataBytes and returns to the ground state. Those views hold only
 * until the next sequence overwrites the buffer.
 */
#include "terminal/xterm_parser.h"

void TXtermParser::Begin() {
    State = psEscape;
    Current.Kind = TXtermSequence::skEscape;
    Current.Final = 0;
    Current.Private = 0;
    Current.IntermediateCount = 0;
    Current.Malformed = false;
    Current.Params.Clear();
    Current.Data = {};
    Current.Text = {};
    ParamOpen = false;
    DataLength = 0;
}

void TXtermParser::Finish(TXtermSequence::TKind Kind, char Final) {
    Current.Kind = Kind;
    Current.Final = Final;
    Current.Data = std::string_view(DataBytes, DataLength);
    State = psGround;
}

void TXtermParser::Collect(unsigned char Byte) {
    if (Current.IntermediateCount < 2)
        Current.Intermediates[Current.IntermediateCount++] = static_cast<char>(Byte);
    else
        Current.Malformed = true;
}

// Builds the value digit by digit and holds it at MaxValue. From an empty list, "12;5" gives
// 0*10+1 = 1, then 1*10+2 = 12, and after the separator a second value of 5.
void TXtermParser::Digit(unsigned char Byte) {
    TControlParams& Params = Current.Params;
    if (!ParamOpen) NextParam(false);
    if (Params.Count > TControlParams::MaxCount) return; // past the last one kept
    const int Index = Params.Count - 1;
    const int Value = Params.Values[Index] * 10 + (Byte - '0');
    Params.Values[Index] =
        static_cast<std::uint16_t>(Value > TControlParams::MaxValue ? TControlParams::MaxValue : Value);
    // Tells a written 0 from a parameter left empty, since both have the value 0.
    Params.GivenMask |= 1u << Index;
}

// Opens the next parameter; Sub when a ':' joined it to the one before.
void TXtermParser::NextParam(bool Sub) {
    TControlParams& Params = Current.Params;
    ParamOpen = true;
    if (Params.Count >= TControlParams::MaxCount) {
        Params.Count = TControlParams::MaxCount + 1; // marks "dropping"; trimmed when finished
        return;
    }
    Params.Values[Params.Count] = 0;
    if (Sub) Params.SubMask |= 1u << Params.Count;
    ++Params.Count;
}

TXtermParser::TStep TXtermParser::SequenceByte(unsigned char Byte) {
    // Strings go first because they treat ESC, DEL and 8-bit bytes differently: UTF-8 text, for
    // one, belongs to their content.
    if (State == psString || State == psStringEscape) return StringByte(Byte);
    if (Byte == 0x1B || Byte == 0x18 || Byte == 0x1A) {
        Finish(TXtermSequence::skAbandoned, 0);
        return stAbandon;
    }
    if (Byte == 0x7F) return stMore; // DEL is ignored everywhere
    if (Byte >= 0x80) {
        Finish(TXtermSequence::skAbandoned, 0);
        return stReread;
    }
    // Kept before the handlers run, because they read DataLength as the position in the sequence,
    // this byte included.
    Keep(Byte);
    if (State == psEscape || State == psEscapeIntermediate) return EscapeByte(Byte);
    return CsiByte(Byte);
}

TXtermParser::TStep TXtermParser::EscapeByte(unsigned char Byte) {
    if (Byte >= 0x20 && Byte <= 0x2F) {
        Collect(Byte);
        State = psEscapeIntermediate;
        return stMore;
    }
    if (State == psEscape) {
        switch (Byte) {
        case '[':
            State = psCsiParam;
            return stMore;
        case ']': // OSC
        case 'P': // DCS
        case 'X': // SOS
        case '^': // PM
        case '_': // APC
            Current.Final = static_cast<char>(Byte);
            TextStart = TextEnd = DataLength;
            StringNumber = Byte == ']';
            State = psString;
            return stMore;
        default:
            break;
        }
    }
    // After an intermediate even '[' or ']' lands here as an ordinary final byte.
    Finish(TXtermSequence::skEscape, static_cast<char>(Byte));
    return stDispatch;
}

TXtermParser::TStep TXtermParser::CsiByte(unsigned char Byte) {
    if (Byte >= 0x40 && Byte <= 0x7E) {
        if (Current.Params.Count > TControlParams::MaxCount) Current.Params.Count = TControlParams::MaxCount;
        Finish(TXtermSequence::skCsi, static_cast<char>(Byte));
        return stDispatch;
    }
    // Tested after the final byte, so a malformed sequence is still swallowed to its end and
    // reported once, with Malformed set.
    if (State == psCsiIgnore) return stMore;
    if (Byte >= 0x20 && Byte <= 0x2F) {
        Collect(Byte);
        State = psCsiIntermediate;
        return stMore;
    }
    if (State == psCsiIntermediate) {
        // Parameter bytes after an intermediate: the sequence runs on unknown.
        Current.Malformed = true;
        State = psCsiIgnore;
        return stMore;
    }
    if (Byte >= '0' && Byte <= '9') {
        Digit(Byte);
    } else if (Byte == ';' || Byte == ':') {
        // For ";5" this opens an empty first parameter and the next line a second one, which takes
        // the 5.
        if (!ParamOpen) NextParam(false); // the empty parameter before this separator
        NextParam(Byte == ':');
    } else if (DataLength == 2 && Current.Private == 0) {
        Current.Private = static_cast<char>(Byte); // < = > ? right after the [
    } else {
        Current.Malformed = true;
        State = psCsiIgnore;
    }
    return stMore;
}

// Control strings run to BEL (OSC only, as xterm allows), ST (ESC \) or CAN/SUB; their bytes are
// kept only up to the cap.
TXtermParser::TStep TXtermParser::StringByte(unsigned char Byte) {
    if (State == psStringEscape) {
        if (Byte == '\\') {
            Keep(0x1B);
            Keep(Byte);
            Current.Text = std::string_view(DataBytes + TextStart, TextEnd - TextStart);
            Finish(TXtermSequence::skString, Current.Final);
            return stDispatch;
        }
        // The ESC is not put into Data here, as it belongs to the sequence that Feed begins next.
        Current.Text = std::string_view(DataBytes + TextStart, TextEnd - TextStart);
        Finish(TXtermSequence::skString, Current.Final);
        return stRestart;
    }
    if (Byte == 0x1B) {
        State = psStringEscape;
        return stMore;
    }
    if (Byte == 0x18 || Byte == 0x1A) {
        Finish(TXtermSequence::skAbandoned, 0);
        return stAbandon;
    }
    // In the other strings BEL is dropped with the rest of the controls below.
    if (Byte == 0x07 && Current.Final == ']') {
        Current.Text = std::string_view(DataBytes + TextStart, TextEnd - TextStart);
        Keep(Byte);
        Finish(TXtermSequence::skString, Current.Final);
        return stDispatch;
    }
    if (Byte < 0x20) return stMore; // other controls inside a string are dropped
    Keep(Byte);
    // Marks the end of the text before any terminator is kept. For "]0;hi" and BEL, TextStart is 1
    // and TextEnd 5, so Text is "0;hi" while Data also holds the ']' and the BEL.
    TextEnd = DataLength;
    // The number before the first ';' of an OSC says what the string is for.
    if (StringNumber && Byte >= '0' && Byte <= '9')
        Digit(Byte);
    else
        StringNumber = false;
    return stMore;
}
