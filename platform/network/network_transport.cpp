/*
 * Joins a ComPortConnection to the comm driver: the driver's calls become connection calls, and
 * what the connection reports goes back as bytes, events and posted notices. Open must succeed
 * before Start, which stores the sink and launches the helper thread. Calls that may leave an
 * answer outstanding or input held end by poking the helper. It sleeps until the next deadline,
 * gives up on late answers and tells the sink about held input. The helper's mutex guards only the
 * stop and poke flags.
 */
#include "platform/network/network_transport.h"

#include "platform/device/comm_driver.h"
#include "platform/network/port_notices.h"

#include <cerrno>

namespace platform {

namespace {

using Slot = ComPortSession::Slot;

} // namespace

std::unique_ptr<SerialDevice> OpenNetworkDevice(const std::string& portName, int* error) {
    auto transport = NetworkTransport::Open(portName, {}, error);
    if (!transport) return nullptr;
    return CommDriver::Create(std::move(transport), error);
}

std::unique_ptr<NetworkTransport>
NetworkTransport::Open(const std::string& portName, const ComPortConnectionOptions& options, int* error) {
    const auto name = ParseNetworkPortName(portName);
    if (!name) {
        if (error) *error = EINVAL;
        return nullptr;
    }
    std::vector<std::string> notices;
    auto connection = ComPortConnection::Open(*name, options, error, &notices);
    for (std::string& notice : notices)
        PostPortNotice(portName, std::move(notice));
    // Checked only after the notices are posted, so those of a failed connect reach the user too.
    if (!connection) return nullptr;
    return std::unique_ptr<NetworkTransport>(new NetworkTransport(portName, std::move(connection)));
}

NetworkTransport::NetworkTransport(std::string portName, std::unique_ptr<ComPortConnection> connection)
    : portName_(std::move(portName)), connection_(std::move(connection)) {}

// The flag is set under the mutex so that the helper cannot miss it between testing its condition
// and going to sleep. The join must finish before the members go, since RunHelper uses
// connection_.
NetworkTransport::~NetworkTransport() {
    {
        std::lock_guard lock(helperMutex_);
        stopping_ = true;
    }
    helperWake_.notify_all();
    if (helper_.joinable()) helper_.join();
}

int NetworkTransport::Start(TransportSink& sink) {
    sink_ = &sink;
    // What the server reported while connecting is the line's state, not a change of it.
    uint32_t events = 0, errors = 0;
    connection_->TakeEvents(events, errors);
    // Leaves poked_ set before the thread exists, so the helper's first wait returns at once and
    // it learns of any deadline left over from connecting. sink_ is already stored by then, as the
    // helper reads it without a lock.
    AfterLineCall();
    helper_ = std::thread([this] { RunHelper(); });
    return 0;
}

int NetworkTransport::PollDescriptor() const {
    return connection_->Socket();
}

TransportReceived NetworkTransport::Receive(std::span<uint8_t> buffer) {
    TransportReceived received;
    received.error = connection_->Receive(buffer, &received.bytes);
    connection_->TakeEvents(received.events, received.errors);
    // What the server said out of turn (a late malformed answer, why it was cut off) shows now, not
    // after the next line call, which a closed connection never gets.
    for (std::string& notice : connection_->TakeNotices())
        PostPortNotice(portName_, std::move(notice));
    // A notification can come without data: EAGAIN together with EV_CTS turns into success, so the
    // event is not passed up as a mere "nothing yet".
    if (received.error == EAGAIN && received.events != 0) received.error = 0;
    // The socket does not signal input already read from it, so while some is still held the
    // helper is poked to call the sink again.
    if (connection_->HasHeldInput()) AfterLineCall();
    return received;
}

int NetworkTransport::Send(std::span<const uint8_t> bytes, size_t* sent) {
    const int failure = connection_->Send(bytes, sent);
    // Nothing accepted counts as "try again later", but an empty span stays a success. sent must
    // not be null here.
    if (failure == 0 && *sent == 0 && !bytes.empty()) return EAGAIN;
    return failure;
}

int NetworkTransport::Configure(const DeviceControlBlock& block) {
    const int result = connection_->ApplyControlBlock(block);
    AfterLineCall();
    return result;
}

DeviceControlBlock NetworkTransport::InitialSettings() const {
    // The far line's settings are unknown until we set them: the engine's defaults stand in.
    DeviceControlBlock block;
    block.BaudRate = 9600;
    block.ByteSize = 8;
    block.Flags = dcb::fBinary | (DTR_CONTROL_ENABLE << dcb::fDtrControlShift) |
                  (RTS_CONTROL_ENABLE << dcb::fRtsControlShift);
    // DC1 and DC3, the only XON/XOFF characters ComPortLineFor accepts.
    block.XonChar = 0x11;
    block.XoffChar = 0x13;
    return block;
}

bool NetworkTransport::HasModemLines() const {
    return connection_->CarriesLineControl();
}

int NetworkTransport::SetModemLine(ModemLine line, bool on) {
    const int result = connection_->SetControl(line == ModemLine::Dtr ? Slot::Dtr : Slot::Rts, on);
    AfterLineCall();
    return result;
}

int NetworkTransport::GetModemStatus(uint32_t& modemStatus) {
    modemStatus = connection_->ModemStatus();
    return 0;
}

int NetworkTransport::SetBreak(bool on) {
    if (!connection_->CarriesLineControl()) return ENOTSUP;
    const int result = connection_->SetControl(Slot::Break, on);
    AfterLineCall();
    return result;
}

int NetworkTransport::Flush(bool input, bool output) {
    // Bytes already in the socket cannot be recalled; the server's own buffers can be purged.
    int result = connection_->Purge(input, output);
    // The purge comes first: input discarded earlier could be followed by bytes the server still
    // held. When the purge fails, the local input is kept.
    if (result == 0 && input) result = connection_->DiscardInput();
    AfterLineCall();
    return result;
}

int NetworkTransport::OutputQueued(size_t& bytes) {
    bytes = connection_->PendingOutput();
    return 0;
}

// The poke is a flag as well as a signal, so it is not lost when the helper is busy rather than
// waiting.
void NetworkTransport::AfterLineCall() {
    for (std::string& notice : connection_->TakeNotices())
        PostPortNotice(portName_, std::move(notice));
    {
        std::lock_guard lock(helperMutex_);
        poked_ = true;
    }
    helperWake_.notify_all();
}

void NetworkTransport::RunHelper() {
    std::unique_lock lock(helperMutex_);
    auto next = ComPortConnection::Clock::time_point::max();
    while (!stopping_) {
        // max() is treated as no deadline: only a poke or the stop ends that wait.
        if (next == ComPortConnection::Clock::time_point::max())
            helperWake_.wait(lock, [this] { return stopping_ || poked_; });
        else
            helperWake_.wait_until(lock, next, [this] { return stopping_ || poked_; });
        if (stopping_) break;
        // Cleared before the lock is released, so a poke arriving during Expire stays set and the
        // next wait returns at once with a fresh deadline to fetch.
        poked_ = false;
        lock.unlock();
        next = connection_->Expire(ComPortConnection::Clock::now());
        for (std::string& notice : connection_->TakeNotices())
            PostPortNotice(portName_, std::move(notice));
        // The driver's lock is taken by Changed: never call it with ours held.
        if (connection_->HasHeldInput()) sink_->Changed();
        lock.lock();
    }
}

} // namespace platform
