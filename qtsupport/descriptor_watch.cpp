#include "qtsupport/descriptor_watch.h"

#include "qtsupport/exception_display.h"

#include <QSocketNotifier>
#include <memory>

namespace qtsupport {

namespace {

// What the notifier's call holds: it outlives a watch ended from inside that call.
struct WatchCall {
    std::function<void()> ready;
    int running = 0;
};

class QtDescriptorWatch final : public platform::UiDescriptorWatch {
  public:
    QtDescriptorWatch(int descriptor, std::function<void()> ready)
        : notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read)),
          call_(std::make_shared<WatchCall>(WatchCall{std::move(ready)})) {
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [call = call_] {
            if (!call->ready) return;
            ++call->running;
            RunGuarded(call->ready);
            --call->running;
        });
    }
    ~QtDescriptorWatch() override {
        notifier_->setEnabled(false);
        // Ended from inside its own call: the notifier, and with its connection the call, go once Qt is
        // done with them.
        if (call_->running > 0)
            notifier_->deleteLater();
        else
            delete notifier_;
    }
    QtDescriptorWatch(const QtDescriptorWatch&) = delete;
    QtDescriptorWatch& operator=(const QtDescriptorWatch&) = delete;

  private:
    QSocketNotifier* notifier_;
    std::shared_ptr<WatchCall> call_;
};

} // namespace

std::unique_ptr<platform::UiDescriptorWatch> WatchWithQt(int descriptor, std::function<void()> ready) {
    return std::make_unique<QtDescriptorWatch>(descriptor, std::move(ready));
}

} // namespace qtsupport
