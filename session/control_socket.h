#pragma once
// ControlSocket: a Unix socket through which other programs read what the line sends and write to
// it, byte for byte, several clients at once. Each client has a bounded queue of its own: a client
// that does not keep up loses its oldest bytes, and where they went missing it reads
// "\r\n[pelmora: N bytes lost]\r\n"; the line and the other clients never wait for it.
//
// The socket is made with mode 0600. A path that exists is refused, unless it is a socket of this
// user's that nobody listens on any more (left by a run that was killed), which is replaced.
//
// Threading: construct, Broadcast and destroy on one thread (the UI thread); a thread of its own
// serves the clients and calls the input handler with what a client wrote.

#include "platform/runtime/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ControlSocket {
  public:
    static constexpr std::size_t kClientQueueBytes = 1024 * 1024;
    static constexpr int kMaxClients = 32;

    using InputHandler = std::function<void(std::string bytes)>;
    // Throws std::runtime_error naming the path when it cannot listen there.
    ControlSocket(const std::string& path, InputHandler onInput);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Queues the bytes for every client.
    void Broadcast(std::string_view bytes);
    int Clients() const;

  private:
    struct Client {
        platform::UniqueFd fd;
        std::string pending;     // not yet written to it
        std::uint64_t lost = 0;  // dropped since it last heard of a loss
        std::string notice;      // the notice of a loss being written, never dropped
        bool inputEnded = false; // it shut its writing side; it may still read
    };

    void Run();
    void Accept();
    // With mutex_ held: writes what the client can take; false when it has gone.
    bool WriteTo(Client& client);
    void Wake();

    const std::string path_;
    InputHandler onInput_;
    platform::UniqueFd listener_;
    platform::UniqueFd wake_; // an eventfd: bytes queued, or the end
    mutable std::mutex mutex_;
    std::list<Client> clients_;
    bool stopping_ = false;
    std::thread thread_;
};
