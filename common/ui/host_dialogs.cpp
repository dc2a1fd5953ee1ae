#include "common/ui/host_dialogs.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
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

bool QtHostDialogs::ask_yes_no_keeping(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Yes);
    // The close box gives the escape button's answer.
    return box.exec() == QMessageBox::Yes;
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

namespace {

// The number a whole-number prompt's text stands for: digits alone (blanks around them
// allowed, a minus sign first where the range goes below nought), within the range.
std::optional<long long> whole_number_in(const QString& text, long long minimum, long long maximum)
{
    const QString trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const QString digits = negative ? trimmed.mid(1) : trimmed;
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const long long value = negative ? -digits.toLongLong() : digits.toLongLong();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

// A spin box drops a typed point and reads "12.5" as 125: the prompt takes text as typed, and
// OK (and with it Return) waits for a whole number of the range, the hint under the question
// saying why. Its bounds stay those of a number prompt.
std::optional<long long> QtHostDialogs::ask_integer(QWidget* parent, const QString& title,
    const QString& label, long long minimum, long long maximum)
{
    return ask_integer_previewed(parent, title, label, minimum, maximum, {});
}

namespace {

// A text of comma-separated parts as lines of about `width` characters, broken after commas.
QString broken_at_commas(const QString& text, int width)
{
    QString out;
    int column = 0;
    const QStringList parts = text.split(QStringLiteral(", "));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i] + (i + 1 < parts.size() ? QStringLiteral(",") : QString());
        if (column > 0 && column + 1 + part.size() > width) {
            out += u'\n';
            column = 0;
        } else if (column > 0) {
            out += u' ';
            ++column;
        }
        out += part;
        column += static_cast<int>(part.size());
    }
    return out;
}

// The preview's line under a number prompt's text: the line for the number typed last, and
// nothing for one typed before it, nor once the prompt is gone.
void add_preview_line(QInputDialog& dialog, const HostDialogs::NumberPreview& preview,
    const std::function<std::optional<long long>(const QString&)>& number)
{
    auto* line = new QLabel(&dialog);
    line->setObjectName(QStringLiteral("lbl_number_preview"));
    line->setStyleSheet(QStringLiteral("QLabel { color: #64748b; }"));
    // The prompt makes its layout only when it is first measured or shown.
    (void)dialog.sizeHint();
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout()))
        box->insertWidget(std::max(0, box->count() - 1), line);
    auto asked = std::make_shared<long long>(0);
    const auto ask
        = [preview, asked, line = QPointer<QLabel>(line)](const std::optional<long long>& value) {
              const long long mine = ++*asked;
              if (line)
                  line->clear();
              if (!value)
                  return;
              preview(*value, [asked, mine, line](const QString& text) {
                  if (!line || *asked != mine)
                      return;
                  line->setText(broken_at_commas(text, 64));
                  // The prompt grows to the line rather than cutting it off.
                  line->window()->adjustSize();
              });
          };
    QObject::connect(&dialog, &QInputDialog::textValueChanged, &dialog,
        [ask, number](const QString& text) { ask(number(text)); });
    ask(number(dialog.textValue()));
}

} // namespace

std::optional<long long> QtHostDialogs::ask_integer_previewed(QWidget* parent, const QString& title,
    const QString& label, long long minimum, long long maximum, const NumberPreview& preview)
{
    constexpr long long lowest = std::numeric_limits<int>::min();
    constexpr long long highest = std::numeric_limits<int>::max();
    const int low = static_cast<int>(std::clamp(minimum, lowest, highest));
    const int high = static_cast<int>(std::clamp(maximum, static_cast<long long>(low), highest));
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setIntRange(low, high);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString::number(low));
    // Selected, so that the number the host types replaces it, as in a spin box.
    if (auto* entry = dialog.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        entry->selectAll();
    const QString hint
        = QStringLiteral("\n\nA whole number from %1 to %2, please.").arg(low).arg(high);
    QObject::connect(&dialog, &QInputDialog::textValueChanged, &dialog, [&](const QString& text) {
        const bool whole = whole_number_in(text, low, high).has_value();
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                ok->setEnabled(whole);
        dialog.setLabelText(whole || text.trimmed().isEmpty() ? label : label + hint);
    });
    if (preview)
        add_preview_line(dialog, preview,
            [low, high](const QString& text) { return whole_number_in(text, low, high); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A program that sets the number rather than typing it turns the prompt into a spin box.
    if (dialog.inputMode() == QInputDialog::IntInput)
        return dialog.intValue();
    return whole_number_in(dialog.textValue(), low, high);
}

std::optional<QString> QtHostDialogs::choose_folder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent);
    // Qt reports a cancelled folder choice as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtHostDialogs::choose_picture(QWidget* parent, const QString& title)
{
    const QString file = QFileDialog::getOpenFileName(parent, title, QDir::homePath(),
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG);;All files (*)"));
    if (file.isEmpty())
        return std::nullopt;
    return file;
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
