/*
 * Keeps one process-wide handler behind a mutex and passes exceptions to it, or to stderr when
 * none is set.
 */
#include "platform/runtime/application_exception.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerMutex;
ApplicationExceptionHandler installedHandler;

void WriteToStderr(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}

} // namespace

ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
    std::lock_guard lock(handlerMutex);
    std::swap(installedHandler, handler);
    return handler;
}

void HandleApplicationException(std::exception_ptr error) noexcept {
    // Rethrowing a null exception_ptr is undefined, so it stops here.
    if (!error) return;
    ApplicationExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // The copy is called without the lock, so a handler may install another one; a handler
        // just replaced can still be running on another thread.
        handler = installedHandler;
    }
    try {
        if (handler)
            handler(error);
        else
            WriteToStderr(error);
    } catch (...) {
        // A handler that fails itself has nowhere left to report to.
    }
}

} // namespace platform
