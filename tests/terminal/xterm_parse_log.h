#pragma once
// A sink for the xterm parser that writes down what it was handed, one token per event, so a test
// compares a stream's effect as one string: "P41" printed U+0041, "C0a" a control, and sequences as
// "CSI?25h[25]" (private marker, final, parameters with '_' for missing and ':' for sub-parameters),
// "ESC(0", "OSC]0:title" (introducer, number, text) and "ABANDONED".

#include "terminal/xterm_parser.h"

#include <cstdio>
#include <string>
#include <string_view>

struct TXtermParseLog {
    std::string Log;
    std::string LastData;

    void Print(char32_t Point) { Append("P" + Hex(Point)); }
    // Takes ASCII only, so the parser's own UTF-8 decoding is what the tests see.
    const char* PrintRun(const char* Bytes, const char* End) {
        while (Bytes != End && static_cast<unsigned char>(*Bytes) >= 0x20 &&
               static_cast<unsigned char>(*Bytes) < 0x7F)
            Print(static_cast<unsigned char>(*Bytes++));
        return Bytes;
    }
    bool Control(unsigned char Byte) {
        Append("C" + Hex(Byte, 2));
        return true;
    }
    bool Sequence(const TXtermSequence& Sequence) {
        LastData = std::string(Sequence.Data);
        std::string Token;
        switch (Sequence.Kind) {
        case TXtermSequence::skEscape:
            Token = "ESC" + std::string(Sequence.Intermediates, Sequence.IntermediateCount) + Sequence.Final;
            break;
        case TXtermSequence::skCsi:
            Token = "CSI" + std::string(Sequence.Private ? 1 : 0, Sequence.Private) +
                    std::string(Sequence.Intermediates, Sequence.IntermediateCount) + Sequence.Final +
                    Params(Sequence.Params);
            break;
        case TXtermSequence::skString:
            Token = std::string("STR") + Sequence.Final + Params(Sequence.Params) + ":" +
                    std::string(Sequence.Text);
            break;
        case TXtermSequence::skAbandoned:
            Token = "ABANDONED";
            break;
        }
        if (Sequence.Malformed) Token += "!";
        Append(Token);
        return true;
    }

    static std::string Params(const TControlParams& Params) {
        if (Params.Count == 0) return "";
        std::string Out = "[";
        for (int Index = 0; Index < Params.Count; ++Index) {
            if (Index) Out += Params.IsSub(Index) ? ":" : ";";
            Out += Params.Given(Index) ? std::to_string(Params.Values[Index]) : "_";
        }
        return Out + "]";
    }
    static std::string Hex(char32_t Value, int Digits = 4) {
        char Text[16];
        std::snprintf(Text, sizeof Text, "%0*x", Digits, static_cast<unsigned>(Value));
        return Text;
    }
    void Append(const std::string& Token) {
        if (!Log.empty()) Log += ' ';
        Log += Token;
    }
};

// The log of a whole stream fed in one block.
inline std::string ParseLog(std::string_view Bytes) {
    TXtermParser Parser;
    TXtermParseLog Log;
    Parser.Feed(Log, Bytes.data(), Bytes.data() + Bytes.size());
    return Log.Log;
}
