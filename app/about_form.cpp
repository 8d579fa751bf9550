#include "app/about_form.h"

#include "app/form_fonts.h"
#include "qtsupport/exception_display.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

TAboutForm* AboutForm = nullptr;

QStringList AboutText() {
    return {
        QStringLiteral("Pelmora, by the Pelmora authors, (c) 2000"),
        QStringLiteral("Version 0.3a of 12 November 2000, alpha-3"),
        QStringLiteral("Version 0.4a of 23 October 2004, alpha-4"),
        QString(),
        QString(),
        QStringLiteral("Pelmora is a simple freeware terminal used to replace "),
        QStringLiteral("the terminal that comes with the system. It has no file transfer, "),
        QStringLiteral("but it's perfect for line monitoring or testing. It can also "),
        QStringLiteral("be used as a console for routers, switches or unix boxes as"),
        QStringLiteral("it implements vt100 emulation."),
        QString(),
        QStringLiteral("Contact: the project's issue tracker."),
        QString(),
        QStringLiteral("Thanks to the early testers"),
        QStringLiteral("and to all who reported bugs."),
        QStringLiteral(" "),
    };
}

QString AboutDisplay() {
    // The five description lines were cut for a narrower font than this machine has: wrapped one by
    // one they would break mid-sentence, so they are shown as the one paragraph they make.
    const QStringList lines = AboutText();
    QString description;
    for (int index = kDescriptionFirst; index < kDescriptionFirst + kDescriptionLines; ++index) {
        if (!description.isEmpty() && !description.endsWith(QLatin1Char(' ')))
            description += QLatin1Char(' ');
        description += lines[index];
    }
    return (lines.mid(0, kDescriptionFirst) + QStringList{description.trimmed()} +
            lines.mid(kDescriptionFirst + kDescriptionLines))
        .join(QLatin1Char('\n'));
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Pelmora"));
    // A dialog border without any border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(FormFont(11));
    setFixedSize(378, 258);
    move(313, 126);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(rect());
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setFont(FormFont(13));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, QColor(173, 200, 250));
    palette.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(palette);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(AboutDisplay());
    // A narrow margin, so that the last line (a single space) still fits without scrolling.
    Memo1->document()->setDocumentMargin(2);

    Button1 = new QPushButton(QStringLiteral("&Close"), this);
    Button1->setGeometry(272, 196, 75, 25);
    Button1->setDefault(true);
    Button1->raise();
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The button's modal result ends the modal showing; the handler hides the window.
        accept();
        qtsupport::RunGuarded([this] { Button1Click(nullptr); });
    });
    setTabOrder(Button1, Memo1);
}

void TAboutForm::Button1Click(platform::TObject*) {
    hide();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Button1->setFocus(Qt::ActiveWindowFocusReason);
}
