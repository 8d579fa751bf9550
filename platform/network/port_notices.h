#pragma once
// What a port's device has to tell the user beside its data and its errors: for a network port, what
// the COM port server did not confirm or set otherwise ("server did not confirm DTR on"). Kept per
// port name, the oldest dropped past kMaxPortNotices, until whoever shows them (the traffic monitor)
// takes them. Nothing is written anywhere else.
//
// Threading: every call may come from any thread. The hook runs on the posting thread (a device's
// own), with no lock held: it must only arrange for the notices to be taken on the UI thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

inline constexpr size_t kMaxPortNotices = 64;

void PostPortNotice(const std::string& port, std::string text);
// The notices of one port, oldest first; taken, so each is shown once.
std::vector<std::string> TakePortNotices(const std::string& port);

using PortNoticeHook = std::function<void(const std::string& port)>;
// Installs the hook called after each notice is posted and returns the previous one.
PortNoticeHook SetPortNoticeHook(PortNoticeHook hook);

} // namespace platform
