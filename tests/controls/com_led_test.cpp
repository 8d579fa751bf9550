/*
 * Checks a lamp widget bound to a serial port: which notification lights it, when it goes dark
 * again and what it paints. The fixture puts the port on a fake device and records the state
 * passed to each OnChange, in order. Tests open and close the port or send link notifications
 * themselves, then compare the lamp's state and the recorded changes. Drawing is judged by
 * rendering the widget into an image and comparing single pixels. Where a timer or a repaint is
 * involved, the test runs Qt's event loop until the effect shows or a long limit passes.
 */
#include "controls/com_led.h"
#include "controls/lamp_pictures.h"
#include "serial/com_port.h"
#include "tests/support/fake_serial_device.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The lamp with its protected steps in reach, counting its paints.
class TestLamp : public TComLed {
  public:
    using TComLed::CalcBitmapPos;
    using TComLed::DoTimer;
    using TComLed::RingTimer;
    using TComLed::RingTimerEnabled;
    using TComLed::TComLed;
    // Tests compare this count before and after a step to learn whether the lamp was really
    // repainted.
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        TComLed::paintEvent(event);
    }
};

// Grabbing renders the widget at once through its paintEvent, even when it was never shown, so
// this also triggers whatever the lamp does on its first paint. The fixed format gives every pixel
// an alpha of 0xFF, which makes it comparable with QColor::rgb().
QImage Shot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The alpha is forced to 0xFF because Shot's pixels carry that value; without it equal colours
// could compare as different.
QRgb PicturePixel(const char* name, int x, int y) {
    return LoadLampPicture(name).pixel(x, y) | 0xFF000000u;
}

class LampTest : public testing::Test {
  protected:
    LampTest() {
        port.SetDeviceOpener(device.MakeOpener());
        // Every change in every test of this fixture also has its sender checked here, so the
        // tests themselves compare states only.
        lamp.OnChange = [this](platform::TObject* sender, TLedState state) {
            EXPECT_EQ(sender, static_cast<platform::TObject*>(&lamp));
            changes.push_back(state);
        };
    }

    testsupport::FakeSerialDevice device; // outlives the port's handle
    TComPort port;
    TestLamp lamp;
    std::vector<TLedState> changes;
};

// Both glyphs are null because nothing has painted the lamp yet.
TEST_F(LampTest, StartsDarkUnboundAndWithoutPictures) {
    EXPECT_EQ(lamp.size(), QSize(25, 25));
    EXPECT_EQ(lamp.LedSignal(), lsConn);
    EXPECT_EQ(lamp.Kind(), lkRedLight);
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_EQ(lamp.RingDuration(), 1000);
    EXPECT_EQ(lamp.ComPort(), nullptr);
    EXPECT_TRUE(lamp.GlyphOn().isNull());
    EXPECT_TRUE(lamp.GlyphOff().isNull());
}

TEST_F(LampTest, LoadsTheKindsPicturesOnFirstPaint) {
    // The image is thrown away; the call is here for the paint that loads the pictures.
    Shot(lamp);
    EXPECT_EQ(lamp.GlyphOn(), LoadLampPicture("LEDREDON"));
    EXPECT_EQ(lamp.GlyphOff(), LoadLampPicture("LEDREDOFF"));
}

TEST_F(LampTest, ConnectionLampFollowsOpenAndCloseAheadOfTheHandlers) {
    // Each handler notes how the lamp looks at the moment it runs, which proves that the lamp was
    // told first.
    std::vector<std::string> seen;
    port.OnAfterOpen = [&](platform::TObject*) {
        seen.push_back(lamp.State() == lsOn ? "open lit" : "open dark");
    };
    port.OnAfterClose = [&](platform::TObject*) {
        seen.push_back(lamp.State() == lsOn ? "close lit" : "close dark");
    };
    lamp.SetComPort(&port);
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_TRUE(changes.empty()) << "attaching to a closed port evaluates nothing";

    port.Open();
    port.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"open lit", "close dark"}));
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

// The modem status is set on the device before the port opens, so it is the level the lamp finds
// when it attaches.
struct AttachCase {
    const char* title;
    TComLedSignal signal;
    uint32_t modemStatus;
    TLedState expected;
};

void PrintTo(const AttachCase& row, std::ostream* out) {
    *out << row.title;
}

// The "Off" rows raise a different line instead of none, so a lamp that looked at the wrong bit
// would light up: CTSOff has DSR and RLSD on. A ring is an event and not a level, so that lamp
// stays dark even with the ring line on.
const AttachCase attachCases[] = {
    {"ConnLit", lsConn, 0, lsOn},
    {"CTSOn", lsCTS, platform::MS_CTS_ON, lsOn},
    {"CTSOff", lsCTS, platform::MS_DSR_ON | platform::MS_RLSD_ON, lsOff},
    {"DSROn", lsDSR, platform::MS_DSR_ON, lsOn},
    {"DSROff", lsDSR, platform::MS_CTS_ON, lsOff},
    {"RLSDOn", lsRLSD, platform::MS_RLSD_ON, lsOn},
    {"RLSDOff", lsRLSD, platform::MS_RING_ON, lsOff},
    {"RingDarkEvenWhileRinging", lsRing, platform::MS_RING_ON, lsOff},
    {"RxDark", lsRx, 0, lsOff},
    {"TxDark", lsTx, 0, lsOff},
};

class LampAttachTable : public LampTest, public testing::WithParamInterface<AttachCase> {};

TEST_P(LampAttachTable, AttachingToAnOpenPortShowsTheSignalAtOnce) {
    const AttachCase& row = GetParam();
    device.SetModemStatus(row.modemStatus);
    port.Open();
    lamp.SetLedSignal(row.signal);
    // Setting the state by hand works only while no port is attached, so this must come before
    // SetComPort. Starting from the opposite state proves that attaching really sets it.
    lamp.SetState(row.expected == lsOn ? lsOff : lsOn); // start from the other state
    changes.clear();

    lamp.SetComPort(&port);
    EXPECT_EQ(lamp.State(), row.expected);
    EXPECT_EQ(changes, std::vector<TLedState>{row.expected});
}

// The titles become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Signals, LampAttachTable, testing::ValuesIn(attachCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST_F(LampTest, AttachingToAClosedPortKeepsTheState) {
    lamp.SetState(lsOn);
    changes.clear();
    // A closed port has no signal to show, so the state set by hand survives and OnChange stays
    // silent.
    lamp.SetComPort(&port);
    EXPECT_EQ(lamp.State(), lsOn);
    EXPECT_TRUE(changes.empty());
}

TEST_F(LampTest, DetachingGoesDark) {
    port.Open();
    lamp.SetComPort(&port);
    changes.clear();
    // The port is still open here, so the lamp goes dark because of the detaching and not because
    // of a close.
    lamp.SetComPort(nullptr);
    EXPECT_EQ(lamp.ComPort(), nullptr);
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_EQ(changes, std::vector<TLedState>{lsOff});

    port.Close();
    EXPECT_EQ(changes, std::vector<TLedState>{lsOff}) << "the detached lamp hears no more";
}

TEST_F(LampTest, StateIsTheApplicationsOnlyWithoutAPort) {
    lamp.SetState(lsOn);
    lamp.SetState(lsOn);
    lamp.SetState(lsOff);
    // Three calls give three entries: SetState fires OnChange even when the state is already the
    // one asked for.
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn, lsOff}));

    lamp.SetComPort(&port);
    changes.clear();
    // The error is caught by hand so that both its code and its text can be checked.
    try {
        lamp.SetState(lsOn);
        ADD_FAILURE() << "no EComPort raised";
    } catch (const EComPort& error) {
        EXPECT_EQ(error.Code(), 19);
        EXPECT_STREQ(error.what(), "Cannot change led state if ComPort is selected");
    }
    // The refused call must leave no trace, neither a new state nor an OnChange.
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_TRUE(changes.empty());
}

TEST_F(LampTest, EveryNotificationFiresOnChangeAlsoWhenTheStateStays) {
    lamp.SetLedSignal(lsCTS);
    lamp.SetComPort(&port);
    // The notifications are sent directly, so the port can stay closed and the device's real CTS
    // level plays no part.
    port.SendSignalToLink(leCTS, false);
    port.SendSignalToLink(leCTS, false);
    port.SendSignalToLink(leCTS, true);
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOff, lsOff, lsOn}));
}

// Each lamp signal hears exactly one of the port's link notifications.
TEST_F(LampTest, EachSignalIsBoundToItsOwnNotificationOnly) {
    // Each of the seven signals is tried against each of the seven notifications, 49 pairs in all,
    // and only the seven matching pairs may produce a change.
    const struct {
        TComLedSignal signal;
        TComLinkEvent event;
    } bindings[] = {{lsConn, leConn}, {lsCTS, leCTS}, {lsDSR, leDSR}, {lsRLSD, leRLSD},
                    {lsRing, leRing}, {lsRx, leRx},   {lsTx, leTx}};
    lamp.SetComPort(&port);
    for (const auto& binding : bindings) {
        lamp.SetLedSignal(binding.signal);
        for (const auto& sent : bindings) {
            changes.clear();
            // A ring has no on or off value and goes through NotifyLink; the other notifications
            // carry a flag. For the same reason a ring lamp is darkened below by its timer step
            // and not by a notification.
            if (sent.event == leRing)
                port.NotifyLink(leRing);
            else
                port.SendSignalToLink(sent.event, true);
            const bool heard = !changes.empty();
            EXPECT_EQ(heard, sent.event == binding.event)
                << "signal " << binding.signal << ", event " << sent.event;
            if (heard) {
                EXPECT_EQ(changes, std::vector<TLedState>{lsOn});
            }
            // Back to dark for the next event, by the lamp's own notification.
            if (binding.signal == lsRing)
                lamp.DoTimer();
            else
                port.SendSignalToLink(binding.event, false);
        }
    }
    EXPECT_FALSE(port.HasLink()) << "the lamp never takes received data";
}

TEST_F(LampTest, ChangingTheSignalWaitsForTheNextNotification) {
    port.Open();
    lamp.SetComPort(&port);
    ASSERT_EQ(lamp.State(), lsOn);
    changes.clear();

    // Choosing another signal reads nothing from the port. The lamp keeps showing the old signal
    // until CallCTSChange makes the port report CTS, which is off.
    lamp.SetLedSignal(lsCTS); // CTS is off on the device
    EXPECT_EQ(lamp.State(), lsOn);
    EXPECT_TRUE(changes.empty());
    port.CallCTSChange();
    EXPECT_EQ(lamp.State(), lsOff);
}

TEST_F(LampTest, RingLightsTheLampUntilTheRingTimerTicks) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(&port);
    port.NotifyLink(leRing);
    EXPECT_EQ(lamp.State(), lsOn);
    EXPECT_TRUE(lamp.RingTimer().isActive());
    EXPECT_EQ(lamp.RingTimer().interval(), 1000);

    // The timer's step is called directly, which spares the test the wait of 1000 ms and leaves
    // the countdown no chance to interfere.
    lamp.DoTimer();
    EXPECT_EQ(lamp.State(), lsOff);
    EXPECT_FALSE(lamp.RingTimer().isActive());
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
}

TEST_F(LampTest, ASecondRingDoesNotExtendTheFirst) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(&port);
    // The long duration leaves a clear margin. Once less than 9900 ms remain, a restart would put
    // the countdown back near 10000, and the check after the second ring would fail.
    lamp.SetRingDuration(10000);
    port.NotifyLink(leRing);
    // Let some of the countdown pass, then ring again: a correct countdown only keeps running down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lamp.RingTimer().remainingTime() < 9900; }, 10000));
    port.NotifyLink(leRing);
    EXPECT_TRUE(lamp.RingTimer().isActive());
    EXPECT_LT(lamp.RingTimer().remainingTime(), 9900) << "the running countdown was restarted";
    // The second ring is still reported, although the lamp was lit already.
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn}));
}

TEST_F(LampTest, RingGoesDarkByItself) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(&port);
    lamp.SetRingDuration(30);
    port.NotifyLink(leRing);
    // Here the real timer has to fire; the 10000 ms are only the limit for a failing run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp.State() == lsOff; }, 10000));
    EXPECT_FALSE(lamp.RingTimerEnabled());
}

TEST_F(LampTest, ChangingTheRingDurationRestartsTheCountdown) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(&port);
    port.NotifyLink(leRing);
    // The countdown began with 1000 ms, so more than 50000 ms can remain only if it was started
    // anew with the new duration. The gap of 10000 ms allows for a slow machine.
    lamp.SetRingDuration(60000);
    EXPECT_TRUE(lamp.RingTimer().isActive());
    EXPECT_GT(lamp.RingTimer().remainingTime(), 50000);
}

TEST_F(LampTest, RingDurationZeroKeepsTheLampLit) {
    lamp.SetLedSignal(lsRing);
    lamp.SetComPort(&port);
    lamp.SetRingDuration(0);
    port.NotifyLink(leRing);
    EXPECT_EQ(lamp.State(), lsOn);
    // The lamp's own flag and the Qt timer differ on purpose here: the ring counts as running, but
    // no timer is started for a duration of zero.
    EXPECT_TRUE(lamp.RingTimerEnabled());
    EXPECT_FALSE(lamp.RingTimer().isActive()) << "a zero interval would fire at once in Qt";
    // A zero timer started by mistake would fire in this call and darken the lamp.
    QCoreApplication::processEvents();
    EXPECT_EQ(lamp.State(), lsOn);

    // A duration above zero starts the countdown that the earlier ring has been waiting for.
    lamp.SetRingDuration(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp.State() == lsOff; }, 10000));
}

TEST_F(LampTest, DisabledLampIsDrawnDark) {
    lamp.SetState(lsOn);
    // The lamp is 25 pixels wide and the picture 15, so the picture starts at (25 - 15) / 2 = 5.
    // Widget pixel 12 is therefore picture pixel 7.
    const QPoint centre(12, 12);
    EXPECT_EQ(Shot(lamp).pixel(centre), PicturePixel("LEDREDON", 7, 7));
    lamp.setEnabled(false);
    EXPECT_EQ(Shot(lamp).pixel(centre), PicturePixel("LEDREDOFF", 7, 7));
    // Disabling changes only the drawing. The state stays on, so enabling the lamp again shows it
    // lit without a new notification.
    EXPECT_EQ(lamp.State(), lsOn);
    lamp.setEnabled(true);
    EXPECT_EQ(Shot(lamp).pixel(centre), PicturePixel("LEDREDON", 7, 7));
}

TEST_F(LampTest, DisablingRepaints) {
    lamp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lamp));
    // Paints left over from showing the window are worked off before the count is taken, so that a
    // later one comes from the disabling.
    QCoreApplication::processEvents();
    const int before = lamp.paints;
    lamp.setEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp.paints > before; }, 10000));
}

TEST_F(LampTest, GlyphsCountOnlyForACustomLamp) {
    QImage glyph(15, 15, QImage::Format_RGB32);
    glyph.fill(Qt::cyan);
    lamp.SetGlyphOn(glyph);
    // The lamp has not been painted, so no built-in picture is loaded either, and a null image
    // means the glyph was dropped.
    EXPECT_TRUE(lamp.GlyphOn().isNull());
    EXPECT_FALSE(lamp.StoredGlyph(0));

    lamp.SetKind(lkCustom);
    EXPECT_TRUE(lamp.StoredGlyph(0));
    EXPECT_TRUE(lamp.StoredGlyph(1));
    lamp.SetGlyphOn(glyph);
    EXPECT_EQ(lamp.GlyphOn(), glyph);
    EXPECT_TRUE(lamp.GetGlyph(2).isNull());
    // Indices outside 0 and 1 are tolerated: reading gives a null image and writing changes
    // neither glyph.
    lamp.SetGlyph(-1, glyph); // no such picture: ignored
    EXPECT_TRUE(lamp.GlyphOff().isNull());
}

TEST_F(LampTest, CustomGlyphIsDrawnWithItsBottomLeftColourTransparent) {
    QImage glyph(15, 15, QImage::Format_RGB32);
    glyph.fill(Qt::magenta);
    // The copy is taken while the glyph is still plain magenta. Painting then separates the two
    // images, so each gets its own centre.
    QImage dark = glyph;
    // The unnamed painter is destroyed at the end of the statement, so the painting is finished
    // before the image is handed to the lamp.
    QPainter(&glyph).fillRect(3, 3, 9, 9, Qt::cyan);
    QPainter(&dark).fillRect(3, 3, 9, 9, Qt::darkCyan);
    lamp.SetKind(lkCustom);
    lamp.SetGlyphOn(glyph);
    lamp.SetGlyphOff(dark);
    lamp.SetState(lsOn);

    // The glyph starts at (5, 5). Widget pixel (12, 12) is glyph pixel (7, 7), inside the square
    // from 3 to 11; (6, 6) is glyph pixel (1, 1) in the magenta border, which must show the same
    // background as the lamp's corner.
    const QImage shot = Shot(lamp);
    EXPECT_EQ(shot.pixel(12, 12), QColor(Qt::cyan).rgb());
    EXPECT_NE(shot.pixel(6, 6), QColor(Qt::magenta).rgb()) << "the glyph's background was painted";
    EXPECT_EQ(shot.pixel(6, 6), shot.pixel(0, 0));
    lamp.SetState(lsOff);
    EXPECT_EQ(Shot(lamp).pixel(12, 12), QColor(Qt::darkCyan).rgb());
}

TEST_F(LampTest, BuiltInKindReplacesCustomGlyphsAndCustomKeepsThem) {
    QImage glyph(15, 15, QImage::Format_RGB32);
    glyph.fill(Qt::cyan);
    lamp.SetKind(lkCustom);
    lamp.SetGlyphOn(glyph);
    lamp.SetGlyphOff(glyph);

    // No paint happens between this call and the reads below, so switching to a built-in kind
    // loads its pictures itself. They overwrite the custom glyphs, and going back to lkCustom
    // keeps the green ones.
    lamp.SetKind(lkGreenLight);
    EXPECT_EQ(lamp.GlyphOn(), LoadLampPicture("LEDGREENON"));
    EXPECT_EQ(lamp.GlyphOff(), LoadLampPicture("LEDGREENOFF"));
    lamp.SetKind(lkCustom);
    EXPECT_EQ(lamp.GlyphOn(), LoadLampPicture("LEDGREENON"));
    EXPECT_EQ(lamp.GlyphOff(), LoadLampPicture("LEDGREENOFF"));
}

TEST_F(LampTest, CustomLampWithoutGlyphsDrawsNothing) {
    lamp.SetKind(lkCustom);
    lamp.SetState(lsOn);
    const QImage shot = Shot(lamp);
    // The centre looks like the corner, which no picture covers, so nothing was drawn although the
    // lamp is on.
    EXPECT_EQ(shot.pixel(12, 12), shot.pixel(0, 0));
    EXPECT_TRUE(lamp.GlyphOn().isNull());
}

TEST_F(LampTest, LargerLampCentresThePicture) {
    lamp.resize(41, 31);
    lamp.SetState(lsOn);
    const QImage shot = Shot(lamp); // loads the pictures
    // The position follows from the 15 pixel picture: (41 - 15) / 2 = 13 and (31 - 15) / 2 = 8.
    // Its middle row is then 8 + 7 = 15, the row read below.
    EXPECT_EQ(lamp.CalcBitmapPos(), QPoint(13, 8));
    // The picture's left rim at its middle row, and the parent's background just left of it.
    EXPECT_EQ(shot.pixel(13, 15), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(12, 15), shot.pixel(0, 0));
}

TEST_F(LampTest, SmallerLampDrawsThePictureFromItsCorner) {
    lamp.resize(10, 8);
    lamp.SetKind(lkBlueLight);
    const QImage shot = Shot(lamp);
    // 10 - 15 and 8 - 15 are negative, so the position is held at 0 and the picture is cut off at
    // the right and bottom. Widget and picture coordinates are then the same, and (7, 7) still
    // lies within the lamp.
    EXPECT_EQ(lamp.CalcBitmapPos(), QPoint(0, 0));
    EXPECT_EQ(shot.pixel(7, 0), qRgb(0, 0, 0)) << "the top of the rim";
    EXPECT_EQ(shot.pixel(7, 7), PicturePixel("LEDBLUEOFF", 7, 7));
}

TEST_F(LampTest, DestroyedPortLeavesTheLampDetachedAndDark) {
    // This test needs a port of its own that it can destroy while the lamp lives on.
    auto ownPort = std::make_unique<TComPort>();
    ownPort->SetDeviceOpener(device.MakeOpener());
    ownPort->Open();
    lamp.SetComPort(ownPort.get());
    ASSERT_EQ(lamp.State(), lsOn);
    changes.clear();

    ownPort.reset();
    EXPECT_EQ(lamp.ComPort(), nullptr);
    EXPECT_EQ(lamp.State(), lsOff);
    // Only the last change is compared, so the number of notifications sent while an open port is
    // destroyed is left open.
    EXPECT_EQ(changes.back(), lsOff);
}

TEST_F(LampTest, DestroyedLampLeavesThePort) {
    auto other = std::make_unique<TComLed>();
    other->SetComPort(&port);
    other.reset();
    port.Open(); // would call into the freed lamp if its link stayed registered
    port.Close();
    TComLed again;
    // A new lamp can still attach to the port after another has been destroyed.
    again.SetComPort(&port);
    EXPECT_EQ(again.ComPort(), &port);
    again.SetComPort(nullptr);
}

TEST_F(LampTest, ShowsTheChangeBeforeThePortGoesOn) {
    lamp.SetComPort(&port);
    lamp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lamp));
    QCoreApplication::processEvents();
    bool queuedRan = false;
    // This call waits in the event queue and can run during Open only if the lamp processes
    // pending events inside the notification.
    QMetaObject::invokeMethod(
        &lamp, [&] { queuedRan = true; }, Qt::QueuedConnection);
    // Starting at -1 makes the comparison fail if OnAfterOpen never runs.
    int paintsAtAfterOpen = -1;
    const int before = lamp.paints;
    port.OnAfterOpen = [&](platform::TObject*) { paintsAtAfterOpen = lamp.paints; };

    port.Open();
    EXPECT_GT(paintsAtAfterOpen, before) << "the lit lamp was not painted before OnAfterOpen";
    EXPECT_TRUE(queuedRan) << "pending events wait until the notification is over";
}

TEST_F(LampTest, NotificationArrivingWhilePendingEventsRunIsHandledInOrder) {
    lamp.SetComPort(&port);
    // The queued call runs while the lamp is still handling the "on" sent below, so the "off"
    // arrives nested inside it. The lamp must end dark: the outer notification may not put its own
    // state back once the inner one is done.
    QMetaObject::invokeMethod(
        &lamp, [&] { port.SendSignalToLink(leConn, false); }, Qt::QueuedConnection);
    port.SendSignalToLink(leConn, true);
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOff}));
    EXPECT_EQ(lamp.State(), lsOff);
}

TEST_F(LampTest, LampDestroyedWhilePendingEventsRun) {
    // This lamp attaches before the fixture's lamp and is freed in the middle of a notification,
    // when the fixture's lamp processes pending events. The port must get through its links
    // although one of them vanishes.
    auto doomed = std::make_unique<TComLed>();
    doomed->SetComPort(&port);
    lamp.SetComPort(&port);
    QMetaObject::invokeMethod(
        &lamp, [&] { doomed.reset(); }, Qt::QueuedConnection);
    port.SendSignalToLink(leConn, true);
    // This confirms that the queued call really ran during the notification; without it the test
    // would prove nothing.
    EXPECT_EQ(doomed, nullptr);
    port.SendSignalToLink(leConn, false);
    EXPECT_EQ(lamp.State(), lsOff);
}

} // namespace
