/*
 * Condenses the main window's menus, button and bulb into one value that a test can compare with
 * the closed or the open state. StateOf reads it from the live widgets, and the stream operator
 * lets a failed check print both sides in words.
 */
#pragma once
// The main window's two states as the user sees them (menus, button, bulb), and a click.

#include "app/main_window.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>

struct WindowState {
    bool openPortEnabled;
    bool closePortEnabled;
    bool sendBreakEnabled;
    std::string buttonCaption;
    TLedState bulb;
    bool operator==(const WindowState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WindowState& state) {
    return out << "{Open Port " << state.openPortEnabled << ", Close Port " << state.closePortEnabled
               << ", Send Break " << state.sendBreakEnabled << ", \"" << state.buttonCaption << "\", bulb "
               << state.bulb << "}";
}

// The values follow the order of the fields in WindowState, as in StateOf.
inline const WindowState kClosed{true, false, false, "Open Port", lsOff};
inline const WindowState kOpen{false, true, true, "Close Port", lsOn};

inline WindowState StateOf(const TForm1& form) {
    return {form.Openport1->isEnabled(), form.ClosePort1->isEnabled(), form.SendBreak1->isEnabled(),
            form.Button1->text().toStdString(), form.ComLed6->State()};
}

inline void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}
