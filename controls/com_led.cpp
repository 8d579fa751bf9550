#include "controls/com_led.h"

#include "controls/lamp_pictures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {

// How many lamps are inside SignalChange's processing of pending events. Only the outermost one
// processes them: a notification handled from inside would otherwise nest one more event loop per
// notification, and its repaint is already in the queue the outer one is working through.
int pendingEventsDepth = 0;

} // namespace

TComLed::TComLed(QWidget* parent) : QWidget(parent), link_(std::make_unique<TComLink>()) {
    resize(25, 25);
    BindSignal();
    ringTimer_ = std::make_unique<QTimer>();
    // Precise, so that a ring lasts its duration and not up to 5 % less or more.
    ringTimer_->setTimerType(Qt::PreciseTimer);
    ringTimer_->setInterval(ringDuration_);
    QObject::connect(ringTimer_.get(), &QTimer::timeout, this, [this] { DoTimer(); });
}

TComLed::~TComLed() {
    ringTimer_.reset();
    // Detach without going dark: OnChange must not see a lamp that is half destroyed.
    MoveLink(*this, *link_, port_, nullptr);
    DestroyComponent();
}

// --- Port and signal

void TComLed::SetComPort(TCustomComPort* port) {
    if (port == port_) return;
    MoveLink(*this, *link_, port_, port);
    if (port_) {
        if (port_->Connected() && !IsDesigning() && !IsLoading())
            SetStateInternal(IsStateOn() ? lsOn : lsOff);
    } else {
        SetStateInternal(lsOff);
    }
}

void TComLed::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation == platform::opRemove && port_ && component == port_) SetComPort(nullptr);
}

void TComLed::SetLedSignal(TComLedSignal signal) {
    if (signal == signal_) return;
    signal_ = signal;
    BindSignal();
}

void TComLed::BindSignal() {
    // Exactly one signal callback is bound; the data callbacks are not the lamp's business.
    link_->OnConn = nullptr;
    link_->OnCTSChange = nullptr;
    link_->OnDSRChange = nullptr;
    link_->OnRLSDChange = nullptr;
    link_->OnRing = nullptr;
    link_->OnTx = nullptr;
    link_->OnRx = nullptr;
    const auto change = [this](platform::TObject* sender, bool on) { SignalChange(sender, on); };
    switch (signal_) {
    case lsConn:
        link_->OnConn = change;
        break;
    case lsCTS:
        link_->OnCTSChange = change;
        break;
    case lsDSR:
        link_->OnDSRChange = change;
        break;
    case lsRLSD:
        link_->OnRLSDChange = change;
        break;
    case lsRing:
        link_->OnRing = [this](platform::TObject* sender) { RingDetect(sender); };
        break;
    case lsRx:
        link_->OnRx = change;
        break;
    case lsTx:
        link_->OnTx = change;
        break;
    }
}

void TComLed::SignalChange(platform::TObject*, bool on) {
    SetStateInternal(on ? lsOn : lsOff);
    if (pendingEventsDepth > 0) return;
    // The lamp shows the change before the port goes on; the lamp itself may be gone afterwards,
    // so nothing of it is touched once the events have run.
    ++pendingEventsDepth;
    QCoreApplication::processEvents();
    --pendingEventsDepth;
}

void TComLed::RingDetect(platform::TObject*) {
    SetRingTimerEnabled(true);
    SetStateInternal(lsOn);
}

void TComLed::DoTimer() {
    SetRingTimerEnabled(false);
    SetStateInternal(lsOff);
}

bool TComLed::IsStateOn() {
    switch (signal_) {
    case lsConn:
        return port_ && port_->Connected();
    case lsCTS:
        return port_ && port_->Signals().Contains(csCTS);
    case lsDSR:
        return port_ && port_->Signals().Contains(csDSR);
    case lsRLSD:
        return port_ && port_->Signals().Contains(csRLSD);
    case lsRing:
    case lsRx:
    case lsTx:
        break;
    }
    return false;
}

// --- State

void TComLed::SetState(TLedState state) {
    if (port_) throw EComPort(ComErrorCode::LampStateLocked);
    SetStateInternal(state);
}

void TComLed::SetStateInternal(TLedState state) {
    state_ = state;
    if (!IsLoading()) DoChange(state);
    update(PictureArea());
}

QRect TComLed::PictureArea() const {
    // Only where a picture is drawn: the labels under a lamp reach into its rectangle, and
    // repainting them at every notification would cost more than the picture.
    QRect area;
    for (const QImage& picture : pictures_)
        if (!picture.isNull()) area |= QRect(CentredPicturePosition(rect(), picture.size()), picture.size());
    return area.isEmpty() ? rect() : area;
}

void TComLed::DoChange(TLedState state) {
    if (TLedStateEvent handler = OnChange) handler(this, state);
}

// --- Ring timer

void TComLed::SetRingTimerEnabled(bool enabled) {
    // Enabling a running timer leaves its countdown alone; a duration of 0 never fires.
    if (enabled == ringTimerEnabled_) return;
    ringTimerEnabled_ = enabled;
    if (enabled && ringDuration_ > 0)
        ringTimer_->start();
    else
        ringTimer_->stop();
}

void TComLed::SetRingDuration(int milliseconds) {
    if (milliseconds == ringDuration_) return;
    ringDuration_ = milliseconds;
    ringTimer_->stop();
    ringTimer_->setInterval(std::max(0, milliseconds));
    // A running countdown starts again with the new duration.
    if (ringTimerEnabled_ && milliseconds > 0) ringTimer_->start();
}

// --- Pictures

void TComLed::SetKind(TLedKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    SelectLedBitmap(kind);
    update();
}

QImage TComLed::GetGlyph(int index) const {
    if (index == 0) return pictures_[lsOn];
    if (index == 1) return pictures_[lsOff];
    return {};
}

void TComLed::SetGlyph(int index, const QImage& glyph) {
    if (kind_ != lkCustom || (index != 0 && index != 1)) return;
    StorePicture(index == 0 ? lsOn : lsOff, glyph);
    update();
}

bool TComLed::StoredGlyph(int) const {
    return kind_ == lkCustom;
}

void TComLed::StorePicture(TLedState state, const QImage& picture) {
    pictures_[state] = picture;
    drawnPictures_[state] = TransparentPicture(picture);
}

void TComLed::SelectLedBitmap(TLedKind kind) {
    if (kind == lkCustom) return;
    StorePicture(lsOn, LoadLampPicture(LedPictureName(kind, lsOn)));
    StorePicture(lsOff, LoadLampPicture(LedPictureName(kind, lsOff)));
}

void TComLed::BitmapNeeded() {
    if (pictures_[lsOn].isNull() || pictures_[lsOff].isNull()) SelectLedBitmap(kind_);
}

QPoint TComLed::CalcBitmapPos() const {
    // The picture of the state is centred, even where the dark one is drawn instead.
    return CentredPicturePosition(rect(), pictures_[state_].size());
}

const QImage& TComLed::BitmapToDraw() const {
    return isEnabled() ? drawnPictures_[state_] : drawnPictures_[lsOff];
}

void TComLed::paintEvent(QPaintEvent*) {
    BitmapNeeded();
    const QImage& picture = BitmapToDraw();
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(CalcBitmapPos(), picture);
}

void TComLed::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A disabled lamp is drawn dark.
    if (event->type() == QEvent::EnabledChange) update();
}
