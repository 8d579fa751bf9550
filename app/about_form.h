#pragma once
// TAboutForm, the About window: the program's text and a Close button. Shown modally by the main
// window; closing only hides it.
//
// Threading: GUI thread only.

#include "platform/runtime/component.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* Button1;

    void Button1Click(platform::TObject* Sender);

  protected:
    void showEvent(QShowEvent* event) override;
};

// The sixteen lines of the About text; the description is lines 6 to 10.
QStringList AboutText();
constexpr int kDescriptionFirst = 5;
constexpr int kDescriptionLines = 5;
// The text as the window shows it: the description as one paragraph, wrapped at the window's width.
QString AboutDisplay();

extern TAboutForm* AboutForm;
