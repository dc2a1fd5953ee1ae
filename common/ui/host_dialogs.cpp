/*
 * Puts the host's questions, messages and long-task reports on screen with Qt's dialogs. A
 * question or message holds its caller until it is answered while a nested event loop runs, so
 * timers and queued calls may change the program's state before it returns. A cancelled entry or
 * folder choice comes back as nothing, apart from any real answer. Progress works the other way:
 * begin_progress returns at once, and the caller feeds the object with update and destroys it to
 * take the dialog away.
 */
#include "common/ui/host_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace tunelot {

bool QtHostDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Every question the console asks is about destroying something: Return, Escape and the
    // close box all answer No; only a deliberate Yes goes ahead.
    return QMessageBox::question(
               parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

std::optional<QString> QtHostDialogs::ask_text(
    QWidget* parent, const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // Only the flag tells a cancel from an empty text that was accepted, which is returned as it
    // is.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<long long> QtHostDialogs::ask_integer(QWidget* parent, const QString& title,
    const QString& label, long long minimum, long long maximum)
{
    // QInputDialog::getInt works in int, so wider bounds are drawn in first: a maximum of
    // 5000000000 becomes 2147483647.
    constexpr long long lowest = std::numeric_limits<int>::min();
    constexpr long long highest = std::numeric_limits<int>::max();
    const int low = static_cast<int>(std::clamp(minimum, lowest, highest));
    // The upper bound never falls below the lower: 5 to 3 becomes 5 to 5.
    const int high = static_cast<int>(std::clamp(maximum, static_cast<long long>(low), highest));
    bool ok = false;
    const int value = QInputDialog::getInt(parent, title, label, low, low, high, 1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> QtHostDialogs::choose_folder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent);
    // Qt reports a cancelled folder choice as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void QtHostDialogs::info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtHostDialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void QtHostDialogs::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

namespace {

class QtProgress final : public HostProgress
{
public:
    QtProgress(QWidget* parent, const QString& title)
        : dialog_(new QProgressDialog(parent))
    {
        dialog_->setWindowTitle(title);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(SHOW_AFTER_MS);
        // The bar is set directly: QProgressDialog::setValue runs the event loop inside a
        // modal dialog, and no event may come in the middle of a report.
        bar_ = new QProgressBar(dialog_);
        // An empty range makes the bar show a busy sign until update brings a usable maximum.
        bar_->setRange(0, 0);
        dialog_->setBar(bar_);
        dialog_->setMinimumWidth(420);
        // Shown after half a second even when no progress comes (a walk held up by a slow
        // drive), so that the host can always cancel.
        auto* show = new QTimer(dialog_);
        show->setSingleShot(true);
        // The timer belongs to the dialog, so a task that ends within half a second deletes both
        // and nothing appears. A dialog the host has cancelled is not brought back.
        QObject::connect(show, &QTimer::timeout, dialog_, [dialog = dialog_] {
            if (dialog && !dialog->wasCanceled() && !dialog->isVisible())
                dialog->show();
        });
        show->start(SHOW_AFTER_MS);
    }
    ~QtProgress() override
    {
        // The parent widget may have deleted the dialog already, which clears the QPointer.
        if (dialog_)
            delete dialog_.data();
    }

    void update(long long done, long long maximum, const QString& detail) override
    {
        if (!dialog_)
            return;
        // With a maximum of zero or one beyond int, the bar stays as it was and only the text
        // changes. Otherwise done is capped: 12 of 10 shows as 10 of 10.
        if (maximum > 0 && maximum <= std::numeric_limits<int>::max()) {
            bar_->setRange(0, static_cast<int>(maximum));
            bar_->setValue(static_cast<int>(std::min(done, maximum)));
        }
        dialog_->setLabelText(detail);
    }
    // A dialog that went away with its parent counts as cancelled, so a task that asks here learns
    // to stop.
    bool cancelled() const override { return !dialog_ || dialog_->wasCanceled(); }
    void on_cancel(std::function<void()> cancel) override
    {
        // An earlier cancel is not replayed, and with the dialog gone nothing is connected;
        // cancelled() tells of both cases.
        if (dialog_)
            QObject::connect(
                dialog_, &QProgressDialog::canceled, dialog_, [cancel = std::move(cancel)] {
                    if (cancel)
                        cancel();
                });
    }

private:
    static constexpr int SHOW_AFTER_MS = 500;
    QPointer<QProgressDialog> dialog_;
    QPointer<QProgressBar> bar_;
};

} // namespace

std::unique_ptr<HostProgress> QtHostDialogs::begin_progress(QWidget* parent, const QString& title)
{
    return std::make_unique<QtProgress>(parent, title);
}

} // namespace tunelot
