/*
 * Appends what a terminal model reports to public fields, one per kind, which a test reads
 * afterwards; the order between different kinds is not kept.
 */
#pragma once
// A listener for model tests: keeps every character, answer, sent byte and unhandled code.

#include "terminal/term_model.h"

#include <string>
#include <utility>
#include <vector>

class Recorder final : public TComTermModelListener {
  public:
    void CharacterPut(char Ch) override { Characters += Ch; }
    void UnhandledCode(TEscapeCode Code, const std::string& Data) override {
        Unhandled.emplace_back(Code, Data);
    }
    void Answer(const std::string& Bytes) override { Answers += Bytes; }
    bool CanSend() const override { return Open; }
    void Send(const std::string& Bytes) override { Sent += Bytes; }

    // A test clears this to make CanSend refuse; Send records its bytes either way.
    bool Open = true;
    std::string Characters;
    std::string Answers;
    std::string Sent;
    std::vector<std::pair<TEscapeCode, std::string>> Unhandled;
};
