/*
 * Shows a transfer's progress in labels that are refreshed whenever Show is called with the
 * session. The button has two roles: during the transfer it calls OnCancel and leaves the dialog
 * open, and after Ended it closes the dialog. The rate is the average since the start, not the
 * current speed, and the time left is derived from it.
 */
#include "app/transfer_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Whole bytes below 10 KiB, whole KiB (rounded down) below 10 MiB, then MiB with one decimal:
// 10239 gives "10239 B", 10240 gives "10 KiB" and 10485760 gives "10.0 MiB".
QString Bytes(uint64_t count) {
    if (count < 10 * 1024) return QStringLiteral("%1 B").arg(count);
    if (count < 10 * 1024 * 1024) return QStringLiteral("%1 KiB").arg(count / 1024);
    return QStringLiteral("%1 MiB").arg(static_cast<double>(count) / (1024.0 * 1024.0), 0, 'f', 1);
}

// Rounds to the nearest second. Minutes are not folded into hours: 75.5 gives "1:16" and 3600
// gives "60:00".
QString Span(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TTransferDialog::TTransferDialog(QWidget* parent, const QString& title) : QDialog(parent) {
    setObjectName(QStringLiteral("TransferDialog"));
    setWindowTitle(title);
    auto* form = new QFormLayout;
    file_ = new QLabel(this);
    bytes_ = new QLabel(this);
    rate_ = new QLabel(this);
    left_ = new QLabel(this);
    errors_ = new QLabel(QStringLiteral("0"), this);
    form->addRow(QStringLiteral("File:"), file_);
    form->addRow(QStringLiteral("Bytes:"), bytes_);
    form->addRow(QStringLiteral("Rate:"), rate_);
    form->addRow(QStringLiteral("Time left:"), left_);
    form->addRow(QStringLiteral("Errors retried:"), errors_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("TransferResult"));
    result_->setWordWrap(true);
    button_ = new QPushButton(QStringLiteral("Cancel"), this);
    button_->setObjectName(QStringLiteral("TransferCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(result_);
    layout->addWidget(button_, 0, Qt::AlignRight);
    setMinimumWidth(360);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (ended_ || !OnCancel) {
            close();
            return;
        }
        OnCancel();
    });
}

void TTransferDialog::Show(const transfer::Session& session, std::chrono::steady_clock::time_point started) {
    const transfer::Progress& progress = session.CurrentProgress();
    file_->setText(QString::fromUtf8(progress.file));
    bytes_->setText(progress.size ? Bytes(progress.bytes) + QStringLiteral(" of ") + Bytes(*progress.size)
                                  : Bytes(progress.bytes));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Right after the start the divisor is zero or tiny, so for the first 0.2 s the rate stays 0
    // and shows as "-".
    const double rate = seconds > 0.2 ? static_cast<double>(progress.bytes) / seconds : 0;
    rate_->setText(rate > 0 ? Bytes(static_cast<uint64_t>(rate)) + QStringLiteral("/s")
                            : QStringLiteral("-"));
    // The size may be unknown or smaller than the bytes counted; in the second case the unsigned
    // subtraction would wrap to a huge number.
    if (progress.size && rate > 0 && *progress.size >= progress.bytes)
        left_->setText(Span(static_cast<double>(*progress.size - progress.bytes) / rate));
    else
        left_->setText(QStringLiteral("-"));
    errors_->setText(QString::number(progress.errors));
}

void TTransferDialog::Ended(const QString& result) {
    ended_ = true;
    result_->setText(result);
    button_->setText(QStringLiteral("Close"));
}
