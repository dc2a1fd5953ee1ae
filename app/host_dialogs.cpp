/*
 * Puts the host's questions, messages and progress display on the screen through Qt's standard
 * dialogs. Questions and messages block the caller until answered, and a cancelled text, number or
 * folder question comes back as an empty optional. Progress works differently: begin_progress
 * hands out an object whose owner calls update during the task and stops when it returns false.
 * Those calls also run the event loop, so other handlers can run in the middle of the task.
 */
#include "app/host_dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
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
    // Tells Cancel from an empty text that was accepted: the latter returns an empty string, not
    // nullopt.
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<long long> QtHostDialogs::ask_integer(
    QWidget* parent, const QString& title, const QString& label, long long minimum)
{
    bool ok = false;
    // The minimum is also the number first shown.
    const int value = QInputDialog::getInt(parent, title, label, static_cast<int>(minimum),
        static_cast<int>(minimum), std::numeric_limits<int>::max(), 1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> QtHostDialogs::choose_folder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent);
    // Qt reports a cancelled choice as an empty path.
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
        dialog_->setMinimumDuration(500);
        // With both off, reaching the maximum neither resets nor hides the dialog.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // An empty range shows a busy bar until update brings a usable maximum.
        dialog_->setRange(0, 0);
        dialog_->setMinimumWidth(420);
        dialog_->setValue(0);
        clock_.start();
    }
    ~QtProgress() override
    {
        // The parent may have deleted the dialog already; the QPointer is then null.
        if (dialog_)
            delete dialog_.data();
    }

    bool update(long long done, long long maximum, const QString& detail) override
    {
        if (!dialog_)
            return false;
        // A maximum of 0 or beyond int leaves the range as it was. With 120 done of 100, the bar
        // stands at 100.
        if (maximum > 0 && maximum <= std::numeric_limits<int>::max()) {
            dialog_->setMaximum(static_cast<int>(maximum));
            dialog_->setValue(static_cast<int>(std::min(done, maximum)));
        }
        dialog_->setLabelText(detail);
        // Keep the window, the countdown and the guest screen alive while the task runs.
        if (clock_.elapsed() >= 500 && !dialog_->isVisible())
            dialog_->show();
        // Delivers the click on Cancel too, so cancelled is read only afterwards.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !cancelled();
    }
    // A dialog destroyed with its parent counts as cancelled.
    bool cancelled() const override { return !dialog_ || dialog_->wasCanceled(); }

private:
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer clock_;
};

} // namespace

std::unique_ptr<HostProgress> QtHostDialogs::begin_progress(QWidget* parent, const QString& title)
{
    return std::make_unique<QtProgress>(parent, title);
}

} // namespace tunelot
