#pragma once
// The application's exception handler: where an exception goes that must not travel further
// (a failed open while loading, a handler that raised during a synchronised dispatch). The Qt layer
// installs a handler that shows the message in a message box; the default writes it to stderr.
// Thread-safe to call; the handler itself runs on the calling thread.

#include <exception>
#include <functional>

namespace platform {

using ApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler);

// Hands an exception to the installed handler. Never throws.
void HandleApplicationException(std::exception_ptr error) noexcept;

} // namespace platform
