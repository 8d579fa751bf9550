/*
 * Stands in for a serial line by keeping its bytes, modem lines and errors in memory and offering
 * them to real comm drivers through FakeTransport. A port's call enters a FakeHandle, goes to the
 * matching method ending in On, is recorded, and then either returns a scripted error or goes on
 * to that handle's driver. Calls on the fake itself take the same path with a driver made on first
 * use. State shared by the threads is guarded by mutex_, which is released before a driver or sink
 * is called, because these can come back through the transport and lock it again. Where notifying_
 * is needed too, it is taken before mutex_.
 */
#include "tests/support/fake_serial_device.h"

#include "platform/device/comm_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

using platform::Overlapped;

namespace {

// Lower-case and without padding: 255 becomes "0xff". The longest result, "0x" with eight digits
// and the final null, needs 11 of the 16 characters.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Fills in what most records need. The callers that have a control block or time-outs add them,
// and Record sets the result and the time.
DeviceCall Call(std::string name, std::string argument = {}, uint32_t value = 0) {
    DeviceCall call;
    call.name = std::move(name);
    call.argument = std::move(argument);
    call.value = value;
    return call;
}

} // namespace

// The fake line as a byte transport: it can do every setting, has modem lines that change when the
// test says, and tells the driver of everything at once.
class FakeTransport final : public platform::ByteTransport {
  public:
    explicit FakeTransport(FakeSerialDevice& fake) : fake_(fake) {}
    ~FakeTransport() override {
        // Waits for a notification in progress, which may still hold a copy of sink_. Taking the
        // two locks the other way round could deadlock with Notify, which holds this one while it
        // asks for mutex_.
        std::lock_guard notifying(fake_.notifying_);
        std::lock_guard lock(fake_.mutex_);
        // If Start never ran, sink_ is null and nothing in the list matches.
        std::erase(fake_.sinks_, sink_);
    }

    // Errors made pending while no driver was there are the new driver's.
    int Start(platform::TransportSink& sink) override {
        uint32_t errors = 0;
        {
            std::lock_guard lock(fake_.mutex_);
            sink_ = &sink;
            fake_.sinks_.push_back(&sink);
            // Reading and clearing in one step under the lock gives the errors to one driver only,
            // the first to start after they were made.
            errors = std::exchange(fake_.unclaimedErrors_, 0);
        }
        // Called after the lock is released, since the sink may ask the transport for something
        // that locks mutex_.
        if (errors) sink.LineEvents(platform::EV_ERR, errors);
        return 0;
    }
    // The read end of the pipe only signals that bytes wait; the bytes themselves come from
    // received_. Every transport of this fake shares the descriptor.
    int PollDescriptor() const override { return fake_.readable_[0]; }
    platform::TransportReceived Receive(std::span<uint8_t> buffer) override {
        std::lock_guard lock(fake_.mutex_);
        platform::TransportReceived result;
        // Takes what fits and leaves the rest: with 10 bytes queued and room for 4, 6 stay and the
        // descriptor remains readable.
        result.bytes = std::min(buffer.size(), fake_.received_.size());
        std::memcpy(buffer.data(), fake_.received_.data(), result.bytes);
        fake_.received_.erase(0, result.bytes);
        // Must follow the erase, because it judges by whether received_ is empty now.
        fake_.UpdateReadable();
        // No bytes means "nothing yet", not the end of the line, so the driver is told to try
        // again.
        if (result.bytes == 0) result.error = EAGAIN;
        return result;
    }
    int Send(std::span<const uint8_t> bytes, size_t* sent) override {
        std::lock_guard lock(fake_.mutex_);
        *sent = 0;
        // Nothing is taken while held, and the bytes stay with the driver. HoldWrites(false)
        // notifies the drivers, which is their cue to try again.
        if (fake_.holdWrites_) return EAGAIN;
        // Once the line takes bytes it takes the whole span, so there are no partial sends.
        fake_.written_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        *sent = bytes.size();
        return 0;
    }
    // Any settings are accepted and not kept here; SetCommStateOn notes the block that State
    // returns.
    int Configure(const platform::DeviceControlBlock&) override { return 0; }
    platform::DeviceControlBlock InitialSettings() const override { return {}; }
    bool HasModemLines() const override { return true; }
    int SetModemLine(platform::ModemLine line, bool on) override {
        std::lock_guard lock(fake_.mutex_);
        (line == platform::ModemLine::Dtr ? fake_.dtr_ : fake_.rts_) = on;
        return 0;
    }
    int GetModemStatus(uint32_t& modemStatus) override {
        std::lock_guard lock(fake_.mutex_);
        modemStatus = fake_.modemStatus_;
        return 0;
    }
    // SetModemStatus reports changes to the sinks itself.
    bool NotifiesModemChanges() const override { return true; }
    int SetRtsToggle(bool) override { return ENOTSUP; }
    int SetBreak(bool on) override {
        std::lock_guard lock(fake_.mutex_);
        fake_.break_ = on;
        return 0;
    }
    // Has no effect on the line: Send looks at holdWrites_ alone.
    int SuspendOutput(bool) override { return 0; }
    int Flush(bool input, bool) override {
        std::lock_guard lock(fake_.mutex_);
        // Only input can be dropped. Sent bytes are already in written_, the test's record, which
        // a flush must not shorten.
        if (input) fake_.received_.clear();
        fake_.UpdateReadable();
        return 0;
    }
    // Always zero, since Send either moves bytes straight to written_ or refuses them; none wait
    // in between.
    int OutputQueued(size_t& bytes) override {
        bytes = 0;
        return 0;
    }
    bool TransmitterEmpty() override { return true; }

  private:
    FakeSerialDevice& fake_;
    platform::TransportSink* sink_ = nullptr;
};

// Throws rather than returning null, so holders can use the driver unchecked. The caller must not
// hold mutex_: starting the transport locks it, and it is not recursive.
std::unique_ptr<platform::SerialDevice> NewDriver(FakeSerialDevice& fake) {
    int error = 0;
    auto driver = platform::CommDriver::Create(std::make_unique<FakeTransport>(fake), &error);
    if (!driver) throw std::runtime_error("the fake line's driver did not start");
    return driver;
}

// What a port owns: a driver on the fake line, every call recorded on the way; tells the fake when it
// is let go.
class FakeHandle : public platform::SerialDevice {
  public:
    explicit FakeHandle(FakeSerialDevice& fake) : fake_(fake), driver_(NewDriver(fake)) {}
    ~FakeHandle() override {
        // Destroying the driver takes its transport's sink off the list. Doing it before
        // RecordClose means that once OpenHandles has dropped, this handle's driver is gone.
        driver_.reset();
        fake_.RecordClose();
    }

    // Each override passes its own driver to the fake, which does the recording, so the calls of
    // all handles end up in one list.
    int SetCommState(const platform::DeviceControlBlock& b) override {
        return fake_.SetCommStateOn(*driver_, b);
    }
    int GetCommState(platform::DeviceControlBlock& b) override { return fake_.GetCommStateOn(*driver_, b); }
    int SetCommTimeouts(const platform::CommTimeouts& t) override {
        return fake_.SetCommTimeoutsOn(*driver_, t);
    }
    int GetCommTimeouts(platform::CommTimeouts& t) override { return fake_.GetCommTimeoutsOn(*driver_, t); }
    int SetupComm(int32_t in, int32_t out) override { return fake_.SetupCommOn(*driver_, in, out); }
    int SetCommMask(uint32_t mask) override { return fake_.SetCommMaskOn(*driver_, mask); }
    int GetCommMask(uint32_t& mask) override { return fake_.GetCommMaskOn(*driver_, mask); }
    int WaitCommEvent(uint32_t* mask, Overlapped& o) override {
        return fake_.WaitCommEventOn(*driver_, mask, o);
    }
    int ReadFile(void* b, uint32_t n, uint32_t* d, Overlapped& o) override {
        return fake_.ReadFileOn(*driver_, b, n, d, o);
    }
    int WriteFile(const void* b, uint32_t n, uint32_t* d, Overlapped& o) override {
        return fake_.WriteFileOn(*driver_, b, n, d, o);
    }
    int GetOverlappedResult(Overlapped& o, uint32_t& n, bool wait) override {
        return fake_.GetOverlappedResultOn(*driver_, o, n, wait);
    }
    int PurgeComm(uint32_t flags) override { return fake_.PurgeCommOn(*driver_, flags); }
    int ClearCommError(uint32_t& e, platform::CommStatus* s) override {
        return fake_.ClearCommErrorOn(*driver_, e, s);
    }
    int GetCommModemStatus(uint32_t& s) override { return fake_.GetCommModemStatusOn(*driver_, s); }
    int EscapeCommFunction(uint32_t f) override { return fake_.EscapeCommFunctionOn(*driver_, f); }
    int TransmitCommChar(char c) override { return fake_.TransmitCommCharOn(*driver_, c); }

  private:
    FakeSerialDevice& fake_;
    std::unique_ptr<platform::SerialDevice> driver_;
};

FakeSerialDevice::FakeSerialDevice() {
    // Non-blocking, so that a read or write in UpdateReadable, made with mutex_ held, can never
    // stall the fake.
    if (::pipe2(readable_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

FakeSerialDevice::~FakeSerialDevice() {
    // The fake's own driver watches readable_[0], so it must be gone before the descriptors are
    // closed.
    direct_.reset();
    ::close(readable_[0]);
    ::close(readable_[1]);
}

// A scripted failure of "Open" is recorded but not counted as an open handle. On success error is
// left untouched.
std::unique_ptr<platform::SerialDevice> FakeSerialDevice::NewHandle(const std::string& portName, int* error) {
    {
        std::lock_guard lock(mutex_);
        if (int failure = Record(Call("Open", portName))) {
            if (error) *error = failure;
            return nullptr;
        }
        ++openHandles_;
    }
    // Built after the lock's scope has ended, because the handle's driver starts a transport that
    // locks mutex_.
    return std::make_unique<FakeHandle>(*this);
}

FakeSerialDevice::Opener FakeSerialDevice::MakeOpener() {
    // The opener holds a plain pointer to this fake and must not be called after the fake is
    // destroyed.
    return [this](const std::string& portName, int* error) { return NewHandle(portName, error); };
}

void FakeSerialDevice::RecordClose() {
    std::lock_guard lock(mutex_);
    // The result is ignored: a failure scripted for "Close" is used up and recorded, but the
    // handle still counts as closed.
    Record(Call("Close"));
    --openHandles_;
    // The record belongs to the caller that waited and may not outlive the handle, so WaitPending
    // must not look at it any more.
    waitRecord_ = nullptr;
}

// Made on first use, without the lock: the driver's transport takes it as it starts.
platform::SerialDevice& FakeSerialDevice::Direct() {
    // Threads that race for the first call get one driver. If making it throws, the flag stays
    // unset and the next call tries again.
    std::call_once(directMade_, [this] { direct_ = NewDriver(*this); });
    return *direct_;
}

int FakeSerialDevice::Record(DeviceCall call) {
    auto found = failures_.find(call.name);
    // A used-up queue stays in the map, hence the check for empty. Two failures queued for
    // "ReadFile" hit the next two reads, whatever other calls come between.
    if (found != failures_.end() && !found->second.empty()) {
        call.result = found->second.front();
        found->second.pop_front();
    }
    const int result = call.result;
    // Taken under the lock, so the times never run backwards along the list.
    call.at = std::chrono::steady_clock::now();
    calls_.push_back(std::move(call));
    return result;
}

template <typename Forwarded> int FakeSerialDevice::Forward(DeviceCall call, Forwarded&& forward) {
    {
        std::lock_guard lock(mutex_);
        // The call is recorded before the driver sees it, so one that blocks is already in Calls.
        // A scripted 0 is no failure: it lets one call through, and a failure queued behind it
        // hits the call after.
        if (int error = Record(std::move(call))) return error;
    }
    // Runs without the lock because the driver may come back into the fake; a write, for instance,
    // can reach FakeTransport::Send, which locks mutex_.
    return forward();
}

void FakeSerialDevice::UpdateReadable() {
    const bool want = !received_.empty();
    // Keeps at most one byte in the pipe. Queueing "ab" and then "cd" writes a single byte, and
    // the Receive that takes the last of the four reads it back. Without this check leftover bytes
    // would keep the descriptor readable with nothing queued.
    if (want == readableSet_) return;
    readableSet_ = want;
    char byte = 0;
    if (want) [[maybe_unused]]
        ssize_t ignored = ::write(readable_[1], &byte, 1);
    else [[maybe_unused]]
        ssize_t ignored = ::read(readable_[0], &byte, 1);
}

void FakeSerialDevice::Notify(uint32_t events, uint32_t errors) {
    // Recursive, so a sink that causes another notification on the same thread does not lock
    // itself out.
    std::lock_guard notifying(notifying_);
    std::vector<platform::TransportSink*> sinks;
    {
        std::lock_guard lock(mutex_);
        // The list is copied so that mutex_ is free while the sinks run; notifying_ keeps the
        // copied pointers valid until the loop ends.
        sinks = sinks_;
    }
    for (platform::TransportSink* sink : sinks)
        sink->LineEvents(events, errors);
}

// Tells the sinks to look at the line again, without naming an event. It locks in the same way as
// Notify.
void FakeSerialDevice::NotifyChanged() {
    std::lock_guard notifying(notifying_);
    std::vector<platform::TransportSink*> sinks;
    {
        std::lock_guard lock(mutex_);
        sinks = sinks_;
    }
    for (platform::TransportSink* sink : sinks)
        sink->Changed();
}

// --- Script

void FakeSerialDevice::FailNext(const std::string& name, int error) {
    std::lock_guard lock(mutex_);
    // Failures of one name add up and are used in order. The name must be spelled as in the
    // records, such as "ReadFile", or no call will ever match it.
    failures_[name].push_back(error);
}

void FakeSerialDevice::SetModemStatus(uint32_t bits) {
    uint32_t events = 0;
    {
        std::lock_guard lock(mutex_);
        // Only bits that differ count: going from CTS alone to CTS with DSR raises EV_DSR only,
        // and setting the same bits again raises nothing.
        const uint32_t changed = modemStatus_ ^ bits;
        modemStatus_ = bits;
        if (changed & platform::MS_CTS_ON) events |= platform::EV_CTS;
        if (changed & platform::MS_DSR_ON) events |= platform::EV_DSR;
        if (changed & platform::MS_RLSD_ON) events |= platform::EV_RLSD;
        // Ring is reported when it comes on but not when it goes off, unlike the other three
        // lines.
        if ((changed & platform::MS_RING_ON) && (bits & platform::MS_RING_ON)) events |= platform::EV_RING;
    }
    if (events) Notify(events, 0);
}

void FakeSerialDevice::AddErrors(uint32_t errors) {
    {
        std::lock_guard lock(mutex_);
        // With no driver to tell, the errors are merged and kept for the next transport that
        // starts.
        if (sinks_.empty()) {
            unclaimedErrors_ |= errors;
            return;
        }
    }
    Notify(platform::EV_ERR, errors);
}

void FakeSerialDevice::SetStatusFlags(uint32_t flags) {
    std::lock_guard lock(mutex_);
    // Replaces the earlier flags. They stay in force for every later ClearCommError until set
    // again.
    statusFlags_ = flags;
}

void FakeSerialDevice::QueueReceived(const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        received_ += bytes;
        UpdateReadable();
    }
    // Comes after the bytes are in place and the lock is released, so a driver that looks at once
    // finds them.
    NotifyChanged();
}

void FakeSerialDevice::RaiseEvents(uint32_t events) {
    Notify(events, 0);
}

void FakeSerialDevice::HoldWrites(bool hold) {
    {
        std::lock_guard lock(mutex_);
        holdWrites_ = hold;
    }
    // Only a release needs telling, since the next Send sees a hold for itself. The flag is
    // already cleared, so a retry gets through.
    if (!hold) NotifyChanged();
}

// --- Inspection

std::vector<DeviceCall> FakeSerialDevice::Calls() const {
    // Returns a copy, so a test can go through it while other threads go on recording.
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeSerialDevice::CallNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const DeviceCall& call : calls_)
        names.push_back(call.name);
    return names;
}

void FakeSerialDevice::ClearCalls() {
    std::lock_guard lock(mutex_);
    // Drops the record only; scripted failures, written bytes and the noted settings stay.
    calls_.clear();
}

std::string FakeSerialDevice::Written() const {
    std::lock_guard lock(mutex_);
    // Collects from every driver on this fake since it was made; neither a close nor ClearCalls
    // empties it.
    return written_;
}

std::string FakeSerialDevice::Transmitted() const {
    std::lock_guard lock(mutex_);
    return transmitted_;
}

platform::DeviceControlBlock FakeSerialDevice::State() const {
    std::lock_guard lock(mutex_);
    // The last block that a driver accepted, through whichever handle. It survives a close.
    return state_;
}

platform::CommTimeouts FakeSerialDevice::CurrentTimeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

uint32_t FakeSerialDevice::Mask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

bool FakeSerialDevice::Dtr() const {
    std::lock_guard lock(mutex_);
    // Set through FakeTransport::SetModemLine, so it shows what the driver did to the line, not
    // merely what the port asked for.
    return dtr_;
}

bool FakeSerialDevice::Rts() const {
    std::lock_guard lock(mutex_);
    return rts_;
}

bool FakeSerialDevice::Break() const {
    std::lock_guard lock(mutex_);
    return break_;
}

size_t FakeSerialDevice::QueuedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

bool FakeSerialDevice::WaitPending() const {
    std::lock_guard lock(mutex_);
    // Reads the flag in the caller's own record, so the answer turns false as soon as that wait
    // completes.
    return waitRecord_ != nullptr && waitRecord_->pending;
}

int FakeSerialDevice::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return openHandles_;
}

// --- Recording and forwarding, for the fake itself and its handles

int FakeSerialDevice::SetCommStateOn(platform::SerialDevice& driver,
                                     const platform::DeviceControlBlock& block) {
    DeviceCall call = Call("SetCommState", "flags=" + Hex(block.Flags));
    call.block = block;
    // Passing call by name copies the record; the block in it was set beforehand because Forward
    // records at once.
    const int result = Forward(call, [&] { return driver.SetCommState(block); });
    std::lock_guard lock(mutex_);
    // Noted only on success, so after a refused call State still gives the settings in force. The
    // lock is taken anew because Forward has released it.
    if (result == 0) state_ = block;
    return result;
}

int FakeSerialDevice::GetCommStateOn(platform::SerialDevice& driver, platform::DeviceControlBlock& block) {
    return Forward(Call("GetCommState"), [&] { return driver.GetCommState(block); });
}

int FakeSerialDevice::SetCommTimeoutsOn(platform::SerialDevice& driver,
                                        const platform::CommTimeouts& timeouts) {
    DeviceCall call = Call("SetCommTimeouts");
    call.timeouts = timeouts;
    const int result = Forward(call, [&] { return driver.SetCommTimeouts(timeouts); });
    std::lock_guard lock(mutex_);
    // As with the control block, refused time-outs leave the earlier ones in place.
    if (result == 0) timeouts_ = timeouts;
    return result;
}

int FakeSerialDevice::GetCommTimeoutsOn(platform::SerialDevice& driver, platform::CommTimeouts& timeouts) {
    return Forward(Call("GetCommTimeouts"), [&] { return driver.GetCommTimeouts(timeouts); });
}

int FakeSerialDevice::SetupCommOn(platform::SerialDevice& driver, int32_t in, int32_t out) {
    return Forward(Call("SetupComm", std::to_string(in) + "," + std::to_string(out)),
                   [&] { return driver.SetupComm(in, out); });
}

int FakeSerialDevice::SetCommMaskOn(platform::SerialDevice& driver, uint32_t mask) {
    const int result =
        Forward(Call("SetCommMask", Hex(mask), mask), [&] { return driver.SetCommMask(mask); });
    std::lock_guard lock(mutex_);
    if (result == 0) mask_ = mask;
    return result;
}

int FakeSerialDevice::GetCommMaskOn(platform::SerialDevice& driver, uint32_t& mask) {
    return Forward(Call("GetCommMask"), [&] { return driver.GetCommMask(mask); });
}

int FakeSerialDevice::WaitCommEventOn(platform::SerialDevice& driver, uint32_t* mask,
                                      Overlapped& overlapped) {
    const int result = Forward(Call("WaitCommEvent"), [&] { return driver.WaitCommEvent(mask, overlapped); });
    std::lock_guard lock(mutex_);
    // Keeps the address, not a copy, so that WaitPending can follow the wait. There is one such
    // pointer for all drivers, so the latest wait to stay pending is the one reported.
    if (result == platform::kIoPending) waitRecord_ = &overlapped;
    return result;
}

int FakeSerialDevice::ReadFileOn(platform::SerialDevice& driver, void* buffer, uint32_t count, uint32_t* done,
                                 Overlapped& overlapped) {
    // Records the count asked for, not the count read, which is unknown before the driver has run.
    return Forward(Call("ReadFile", std::to_string(count), count),
                   [&] { return driver.ReadFile(buffer, count, done, overlapped); });
}

int FakeSerialDevice::WriteFileOn(platform::SerialDevice& driver, const void* buffer, uint32_t count,
                                  uint32_t* done, Overlapped& overlapped) {
    // Built with an explicit length, so zero bytes within the data are kept in the record.
    std::string bytes(static_cast<const char*>(buffer), count);
    return Forward(Call("WriteFile", bytes, count),
                   [&] { return driver.WriteFile(buffer, count, done, overlapped); });
}

int FakeSerialDevice::GetOverlappedResultOn(platform::SerialDevice& driver, Overlapped& overlapped,
                                            uint32_t& transferred, bool wait) {
    // The argument tells a blocking call ("wait") from a mere query (empty). While a blocking call
    // waits, mutex_ is free and other threads can go on using the fake.
    return Forward(Call("GetOverlappedResult", wait ? "wait" : ""),
                   [&] { return driver.GetOverlappedResult(overlapped, transferred, wait); });
}

int FakeSerialDevice::PurgeCommOn(platform::SerialDevice& driver, uint32_t flags) {
    return Forward(Call("PurgeComm", Hex(flags), flags), [&] { return driver.PurgeComm(flags); });
}

int FakeSerialDevice::ClearCommErrorOn(platform::SerialDevice& driver, uint32_t& errors,
                                       platform::CommStatus* status) {
    const int result = Forward(Call("ClearCommError"), [&] { return driver.ClearCommError(errors, status); });
    std::lock_guard lock(mutex_);
    // The scripted flags are added to those the driver reported. A caller may pass no status at
    // all, hence the null check.
    if (result == 0 && status) status->Flags |= statusFlags_;
    return result;
}

int FakeSerialDevice::GetCommModemStatusOn(platform::SerialDevice& driver, uint32_t& modemStatus) {
    return Forward(Call("GetCommModemStatus"), [&] { return driver.GetCommModemStatus(modemStatus); });
}

int FakeSerialDevice::EscapeCommFunctionOn(platform::SerialDevice& driver, uint32_t function) {
    // Written in decimal, unlike masks and purge flags: function 5 is recorded as "5".
    return Forward(Call("EscapeCommFunction", std::to_string(function), function),
                   [&] { return driver.EscapeCommFunction(function); });
}

int FakeSerialDevice::TransmitCommCharOn(platform::SerialDevice& driver, char character) {
    const int result =
        Forward(Call("TransmitCommChar", std::string(1, character), static_cast<uint8_t>(character)),
                [&] { return driver.TransmitCommChar(character); });
    std::lock_guard lock(mutex_);
    // Kept apart from written_, and only for calls that the driver accepted.
    if (result == 0) transmitted_ += character;
    return result;
}

// --- SerialDevice: the fake's own driver

int FakeSerialDevice::SetCommState(const platform::DeviceControlBlock& block) {
    // These overrides use the fake's own driver, made by the first of them to be called. No "Open"
    // is recorded for it and OpenHandles does not count it.
    return SetCommStateOn(Direct(), block);
}
int FakeSerialDevice::GetCommState(platform::DeviceControlBlock& block) {
    return GetCommStateOn(Direct(), block);
}
int FakeSerialDevice::SetCommTimeouts(const platform::CommTimeouts& timeouts) {
    return SetCommTimeoutsOn(Direct(), timeouts);
}
int FakeSerialDevice::GetCommTimeouts(platform::CommTimeouts& timeouts) {
    return GetCommTimeoutsOn(Direct(), timeouts);
}
int FakeSerialDevice::SetupComm(int32_t inputQueueSize, int32_t outputQueueSize) {
    return SetupCommOn(Direct(), inputQueueSize, outputQueueSize);
}
int FakeSerialDevice::SetCommMask(uint32_t mask) {
    return SetCommMaskOn(Direct(), mask);
}
int FakeSerialDevice::GetCommMask(uint32_t& mask) {
    return GetCommMaskOn(Direct(), mask);
}
int FakeSerialDevice::WaitCommEvent(uint32_t* mask, Overlapped& overlapped) {
    // Shares the single wait pointer with the handles, so a wait started here also shows in
    // WaitPending.
    return WaitCommEventOn(Direct(), mask, overlapped);
}
int FakeSerialDevice::ReadFile(void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    return ReadFileOn(Direct(), buffer, count, done, overlapped);
}
int FakeSerialDevice::WriteFile(const void* buffer, uint32_t count, uint32_t* done, Overlapped& overlapped) {
    return WriteFileOn(Direct(), buffer, count, done, overlapped);
}
int FakeSerialDevice::GetOverlappedResult(Overlapped& overlapped, uint32_t& transferred, bool wait) {
    return GetOverlappedResultOn(Direct(), overlapped, transferred, wait);
}
int FakeSerialDevice::PurgeComm(uint32_t flags) {
    return PurgeCommOn(Direct(), flags);
}
int FakeSerialDevice::ClearCommError(uint32_t& errors, platform::CommStatus* status) {
    return ClearCommErrorOn(Direct(), errors, status);
}
int FakeSerialDevice::GetCommModemStatus(uint32_t& modemStatus) {
    return GetCommModemStatusOn(Direct(), modemStatus);
}
int FakeSerialDevice::EscapeCommFunction(uint32_t function) {
    return EscapeCommFunctionOn(Direct(), function);
}
int FakeSerialDevice::TransmitCommChar(char character) {
    return TransmitCommCharOn(Direct(), character);
}

} // namespace testsupport
