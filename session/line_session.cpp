// The session's link: openings start the opening script, received blocks feed the running one.
#include "session/line_session.h"

#include "platform/runtime/ui_thread_sync.h"
#include "serial/com_port.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Ties one port to a script run and a control socket, all on the UI thread. The link's callbacks
// bring in openings, which may start the opening script, and received blocks, which go to the
// running script and then to the socket's clients. Bytes from those clients arrive on the socket's
// thread and are posted back to the UI thread before they are written to the port. The end of a
// script, or a failure to read it, reaches the owner through Ended.
constexpr std::size_t kMaxScriptSize = 16 * 1024 * 1024;

// The file's text; throws std::runtime_error naming the file.
std::string ReadScript(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    // Checked before opening: a FIFO could block the UI thread, and a device might never end.
    if (!S_ISREG(status.st_mode)) throw std::runtime_error(path + ": not a regular file");
    if (static_cast<std::size_t>(status.st_size) > kMaxScriptSize)
        throw std::runtime_error(path + ": too large");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets the fail bit on text, not on file, so it passes as an empty script.
    if (!file) throw std::runtime_error(path + ": cannot be read");
    return text.str();
}

} // namespace

// line_ takes its handlers from the member handlers_, since the parameter is already moved from;
// this relies on handlers_ being declared before line_. The callbacks are set before the link goes
// to the port.
LineSession::LineSession(TCustomComPort& port, LineSessionHandlers handlers, automation::ScriptLimits limits)
    : handlers_(std::move(handlers)), limits_(limits), line_(port, handlers_.onLog, handlers_.onPrint) {
    link_.OnConn = [this](platform::TObject*, bool open) {
        if (open) Opened();
    };
    link_.OnRxBuf = [this](platform::TObject*, const char* buffer, int32_t count) {
        Received(buffer, count);
    };
    MoveLink(*this, link_, port_, &port);
}

// The order matters. Dropping alive_ makes input already posted to the UI thread find no session;
// the socket's thread is then joined, and the run goes while the line it uses still exists.
LineSession::~LineSession() {
    alive_.reset();
    socket_.reset();
    run_.reset();
    MoveLink(*this, link_, port_, nullptr);
    DestroyComponent();
}

// The port is being destroyed. The run goes first, because its line holds a reference to that
// port.
void LineSession::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation == platform::opRemove && port_ && component == port_) {
        run_.reset();
        MoveLink(*this, link_, port_, nullptr);
    }
}

// A port already open whose opening was not counted here gets the script at once. After a counted
// opening, a new script waits for the next one, and runs then only with again.
void LineSession::SetOpeningScript(const std::string& path, bool again) {
    openingScript_ = path;
    openingScriptAgain_ = again;
    if (port_ && port_->Connected() && openings_ == 0) Opened();
}

void LineSession::Opened() {
    ++openings_;
    if (openingScript_ && (openings_ == 1 || openingScriptAgain_)) RunScript(*openingScript_);
}

void LineSession::RunScript(const std::string& path) {
    // The old run ends even when the new file turns out to be unreadable.
    run_.reset();
    std::string source;
    try {
        source = ReadScript(path);
    } catch (const std::exception& error) {
        Ended(path, {automation::ScriptOutcome::Kind::Failed, 1, error.what()});
        return;
    }
    run_ = std::make_unique<ScriptRun>(
        line_, std::move(source), path,
        [this, path](const automation::ScriptOutcome& outcome) { Ended(path, outcome); }, limits_);
}

void LineSession::StopScript() {
    if (run_) run_->Stop();
}

void LineSession::Received(const char* buffer, int32_t count) {
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0) return;
    const std::string_view bytes(buffer, static_cast<std::size_t>(count));
    if (run_) run_->Feed(bytes);
    if (socket_) socket_->Broadcast(bytes);
}

void LineSession::OpenSocket(const std::string& path) {
    // The old socket must go first: when the same path is opened again, its live listener would
    // make the new one refuse the path as in use. If the new one then throws, the session has no
    // socket.
    socket_.reset();
    socket_ = std::make_unique<ControlSocket>(
        path, [session = std::weak_ptr<LineSession*>(alive_)](std::string bytes) {
            platform::PostToUiThread([session, bytes = std::move(bytes)] {
                // In order with the keys and the script, as it came; nothing while the port is closed.
                if (const auto self = session.lock(); self && (*self)->port_ && (*self)->port_->Connected())
                    (*self)->port_->WriteStr(bytes);
            });
        });
}

void LineSession::Ended(const std::string& name, const automation::ScriptOutcome& outcome) {
    if (handlers_.onScriptEnd) handlers_.onScriptEnd(name, outcome);
}
