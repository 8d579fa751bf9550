// A race of ours that ThreadSanitizer must report in spite of the build's suppressions: our thread
// writes a buffer while Qt copies it (QByteArray(buffer, size)) on the main thread, nothing ordering
// the two. Qt's code is not instrumented; the copy is seen only through the interceptor of memcpy that
// Qt calls.
#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    std::vector<char> buffer(4096, 'a');
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (char& byte : buffer)
            byte = 'b';
        // Relaxed: it tells the main thread when to copy, and orders nothing for the race detector.
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) {
    }
    const QByteArray copy(buffer.data(), static_cast<qsizetype>(buffer.size()));
    writer.join();
    std::printf("%lld bytes copied\n", static_cast<long long>(copy.count('b')));
    return 0;
}
