#pragma once
// TComDataPacket cuts the bytes a port receives into packets: by a start string, a stop string, a
// fixed size or the application's own start and stop handlers. Bytes before a packet's start are
// reported as discarded. It listens to its port through a link of its own, like any control.
//
// Threading: fed on the thread on which the port dispatches its links (the UI thread by default);
// never from two threads. No locks.

#include "platform/runtime/component.h"
#include "serial/com_link.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TCustomComPort;

using TComStrEvent = std::function<void(platform::TObject* sender, const std::string& str)>;
// Pos is preset to -1; a handler sets it to the 1-based position of the start, or the length of the
// packet, when it finds one.
using TCustPacketEvent = std::function<void(platform::TObject* sender, const std::string& str, int32_t& pos)>;

class TComDataPacket : public platform::TComponent {
  public:
    explicit TComDataPacket(platform::TComponent* owner = nullptr);
    // Unlinks from the port; what is buffered is dropped without OnDiscard.
    ~TComDataPacket() override;
    std::string ClassName() const override { return "TComDataPacket"; }

    // Feeds bytes: reported at once as one packet when no stop rule exists, else buffered and cut.
    void AddData(const std::string& str);
    // Reports what is buffered through OnDiscard, then forgets it (also when the handler raises).
    void EmptyBuffer();

    TCustomComPort* ComPort() const { return comPort_; }
    // Moves the link; raises the port's link error (code 18) when it cannot register.
    void SetComPort(TCustomComPort* port);

    bool CaseInsensitive() const { return caseInsensitive_; }
    void SetCaseInsensitive(bool value);
    bool IncludeStrings() const { return includeStrings_; }
    void SetIncludeStrings(bool value) { includeStrings_ = value; }
    // The buffer is emptied once it holds this many bytes; 0 or less: no limit.
    int32_t MaxBufferSize() const { return maxBufferSize_; }
    void SetMaxBufferSize(int32_t value) { maxBufferSize_ = value; }
    const std::string& StartString() const { return startString_; }
    void SetStartString(const std::string& value);
    const std::string& StopString() const { return stopString_; }
    void SetStopString(const std::string& value);
    // Fixed packet length in bytes; 0 or less: none.
    int32_t Size() const { return size_; }
    void SetSize(int32_t value);

    // What is buffered and not yet reported.
    const std::string& Buffer() const { return buffer_; }
    bool InPacket() const { return inPacket_; }

    TComStrEvent OnPacket;
    TComStrEvent OnDiscard;
    TCustPacketEvent OnCustomStart;
    TCustPacketEvent OnCustomStop;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    // Cuts every complete packet from the buffer, in order.
    virtual void HandleBuffer();
    virtual void DoDiscard(const std::string& str);
    virtual void DoPacket(const std::string& str);
    virtual void DoCustomStart(const std::string& str, int32_t& pos);
    virtual void DoCustomStop(const std::string& str, int32_t& pos);

    // The link's receive callback.
    void RxBuf(platform::TObject* sender, const char* buffer, int32_t count);
    // True when a stop rule exists: a size, a stop string or a custom stop handler.
    bool ValidStop() const;
    // Strips the start and stop strings from a packet unless IncludeStrings is set.
    void CheckIncludeStrings(std::string& str) const;
    // The text with ASCII letters upper-cased when CaseInsensitive.
    std::string Upper(const std::string& str) const;

  private:
    // 1-based position of the first occurrence of part in text, ignoring ASCII case when
    // CaseInsensitive; 0 when none or when part is empty.
    std::size_t Find(const std::string& part, std::string_view text) const;
    void LookForStart();
    // True when a packet was cut.
    bool LookForEnd();
    void StartAt(int64_t position);
    void FormPacket(std::size_t length);
    // Empties the buffer when it has reached MaxBufferSize.
    void CheckBufferSize();

    std::unique_ptr<TComLink> link_;
    TCustomComPort* comPort_ = nullptr;
    bool caseInsensitive_ = false;
    bool includeStrings_ = false;
    int32_t maxBufferSize_ = 1024;
    std::string startString_;
    std::string stopString_;
    int32_t size_ = 0;
    std::string buffer_;
    bool inPacket_ = false;
};
