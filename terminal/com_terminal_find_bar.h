#pragma once
// TTermFindBar, the small find bar over the terminal's top right corner (not a window of its own):
// a text, "Match case", up (the match before, towards the history) and down, and close. Enter and
// F3 find upwards, Shift+Enter and Shift+F3 downwards, Escape closes and gives the terminal the
// keyboard back. It only edits; the terminal searches, highlights and scrolls.
//
// Threading: GUI thread only.

#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

class TTermFindBar : public QFrame {
    Q_OBJECT
  public:
    explicit TTermFindBar(QWidget* Terminal);

    // Shows the bar with its text selected and the keyboard in it.
    void Open();
    QString Pattern() const;
    bool CaseSensitive() const;
    // "Not found" shown, or nothing.
    void SetFound(bool Found);

    std::function<void()> OnChanged;          // the text or the case choice changed
    std::function<void(bool Upwards)> OnFind; // find the next match up or down
    std::function<void()> OnClosed;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void Place();

    QLineEdit* Edit;
    QCheckBox* MatchCase;
    QLabel* Status;
};
