/*
 * Stands in for a serial line and turns the calls a script makes into short texts that a test
 * compares in order. The overrides pass their text to Record, which appends it under a lock, and
 * Calls hands out a copy.
 */
#pragma once
// A line that records what a script did to it, for the engine's own tests; the session's tests run
// scripts over a real pty.
#include "automation/script_line.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class RecordingLine : public automation::ScriptLine {
  public:
    void Send(std::string_view bytes) override {
        // Throws before recording, so a refused send leaves no entry.
        if (refuseSend) throw std::runtime_error("the port is closed");
        Record("send " + std::string(bytes));
    }
    void SetDtr(bool on) override { Record(on ? "dtr on" : "dtr off"); }
    void SetRts(bool on) override { Record(on ? "rts on" : "rts off"); }
    void SetBreak(bool on) override { Record(on ? "break on" : "break off"); }
    // Returns the value the test has set and is not recorded.
    automation::ModemLines Modem() override { return modem; }
    void ApplySettings(const automation::LineSettingsChange& change) override {
        // Names only the fields that are set, in this fixed order: a change of baud rate to 9600
        // alone gives "settings baud=9600".
        std::string text = "settings";
        if (change.baudRate) text += " baud=" + std::to_string(*change.baudRate);
        if (change.dataBits) text += " databits=" + std::to_string(*change.dataBits);
        if (change.parity) text += " parity=" + *change.parity;
        if (change.stopBits) text += " stopbits=" + *change.stopBits;
        if (change.flow) text += " flow=" + *change.flow;
        Record(text);
    }
    void Log(std::string_view text) override { Record("log " + std::string(text)); }
    void Print(std::string_view text) override { Record("print " + std::string(text)); }

    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    automation::ModemLines modem;
    bool refuseSend = false;

  private:
    void Record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};
