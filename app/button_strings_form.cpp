/*
 * Builds a fixed-size window of four captioned edits and an OK button, placed in pixels by two
 * small helpers in the constructor. The widgets are children of the window, so Qt deletes them
 * with it. The click is the only signal connected, and its handler hides the window, so what was
 * typed is still there at the next showing.
 */
#include "app/button_strings_form.h"

#include "app/form_fonts.h"
#include "qtsupport/exception_display.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TBtnStringsFrm* BtnStringsFrm = nullptr;

TBtnStringsFrm::TBtnStringsFrm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("BtnStringsFrm"));
    // A dialog border with only the system menu's close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont(11));
    setFixedSize(335, 127);
    move(448, 154);

    const auto label = [this](int top, const char* caption) {
        auto* text = new QLabel(QString::fromLatin1(caption), this);
        // Only the position lasts: adjustSize below replaces the 40 by 13 size.
        text->setGeometry(13, top, 40, 13);
        // Labels size themselves to their caption.
        text->adjustSize();
        return text;
    };
    const auto edit = [this](int top, const char* text) {
        auto* line = new QLineEdit(QString::fromLatin1(text), this);
        line->setGeometry(64, top, 257, 21);
        return line;
    };
    Label1 = label(14, "Button 1");
    Label2 = label(37, "Button 2");
    Label3 = label(62, "Button 3");
    Label4 = label(84, "Button 4");
    Btn1Edt = edit(8, "ate1");
    Btn2Edt = edit(32, "ate0");
    Btn3Edt = edit(56, "");
    Btn4Edt = edit(80, "");
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(256, 107, 65, 17);
    connect(Button1, &QPushButton::clicked, this,
            [this] { qtsupport::RunGuarded([this] { Button1Click(nullptr); }); });

    // Each call links one pair, so together they give the order Button 2, Button 1, Button 3,
    // Button 4, OK.
    setTabOrder(Btn2Edt, Btn1Edt);
    setTabOrder(Btn1Edt, Btn3Edt);
    setTabOrder(Btn3Edt, Btn4Edt);
    setTabOrder(Btn4Edt, Button1);
}

void TBtnStringsFrm::Button1Click(platform::TObject*) {
    hide();
}
