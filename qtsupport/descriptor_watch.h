#pragma once
// The engine's descriptor watches (platform/runtime/ui_descriptor_watch.h) on Qt's event loop: a socket
// notifier per watch. Installed by EnginePump.
//
// Threading: GUI thread only.

#include "platform/runtime/ui_descriptor_watch.h"

namespace qtsupport {

std::unique_ptr<platform::UiDescriptorWatch> WatchWithQt(int descriptor, std::function<void()> ready);

} // namespace qtsupport
