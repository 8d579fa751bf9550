#pragma once
// TComLed, a line lamp: shows one signal of a port (open, CTS, DSR, RLSD, ring, receive, transmit) as
// a lit or dark picture. It listens through a link of its own and never polls the port; without a
// port it is a plain two-state lamp switched through SetState.
//
// Threading: UI thread only. Link notifications, the ring timer and painting all arrive there.

#include "controls/led_types.h"
#include "platform/runtime/component.h"
#include "serial/com_port.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

// OnChange's handler: the lamp, then its new state.
using TLedStateEvent = std::function<void(platform::TObject* sender, TLedState state)>;

// A windowless lamp in Qt's terms: it paints only its picture and lets the parent show around it.
class TComLed : public QWidget, public platform::TComponent {
    Q_OBJECT
  public:
    explicit TComLed(QWidget* parent = nullptr);
    ~TComLed() override;
    std::string ClassName() const override { return "TComLed"; }

    TCustomComPort* ComPort() const { return port_; }
    void SetComPort(TCustomComPort* port);
    TComLedSignal LedSignal() const { return signal_; }
    void SetLedSignal(TComLedSignal signal);
    TLedKind Kind() const { return kind_; }
    void SetKind(TLedKind kind);
    TLedState State() const { return state_; }
    // Raises EComPort code 19 while a port is attached: the port owns the state then.
    void SetState(TLedState state);

    // The lamp's own copies of its pictures; a given glyph counts only while Kind is lkCustom.
    QImage GlyphOn() const { return GetGlyph(0); }
    void SetGlyphOn(const QImage& glyph) { SetGlyph(0, glyph); }
    QImage GlyphOff() const { return GetGlyph(1); }
    void SetGlyphOff(const QImage& glyph) { SetGlyph(1, glyph); }
    // Index 0 is the lit picture, 1 the dark one; any other index gives a null image.
    QImage GetGlyph(int index) const;
    void SetGlyph(int index, const QImage& glyph);
    bool StoredGlyph(int index) const;

    // How long a ring keeps the lamp lit, in milliseconds; 0 (or less) keeps it lit.
    int RingDuration() const { return ringDuration_; }
    void SetRingDuration(int milliseconds);

    TLedStateEvent OnChange;

    QSize sizeHint() const override { return {25, 25}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

    virtual void DoChange(TLedState state);
    void DoTimer();

    void BitmapNeeded();
    void SelectLedBitmap(TLedKind kind);
    QPoint CalcBitmapPos() const;
    const QImage& BitmapToDraw() const;

    void SignalChange(platform::TObject* sender, bool on);
    void RingDetect(platform::TObject* sender);
    bool IsStateOn();
    void SetStateInternal(TLedState state);

    bool RingTimerEnabled() const { return ringTimerEnabled_; }
    const QTimer& RingTimer() const { return *ringTimer_; }

  private:
    void BindSignal();
    QRect PictureArea() const;
    void SetRingTimerEnabled(bool enabled);
    void StorePicture(TLedState state, const QImage& picture);

    TCustomComPort* port_ = nullptr;
    TComLedSignal signal_ = lsConn;
    TLedKind kind_ = lkRedLight;
    TLedState state_ = lsOff;
    // Indexed by TLedState: the picture as given, and the same with its background cleared.
    QImage pictures_[2];
    QImage drawnPictures_[2];
    std::unique_ptr<TComLink> link_;
    std::unique_ptr<QTimer> ringTimer_;
    bool ringTimerEnabled_ = false;
    int ringDuration_ = 1000;
};
