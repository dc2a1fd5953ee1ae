/*
 * Answers the console's dialogs without opening a window: each prompt records what it was asked,
 * then takes the front of its own answer queue or, if that is empty, a fixed answer. The recording
 * comes first because it runs on_message, which can therefore still queue the answer to the very
 * prompt it is told about. Progress is a separate object that counts its reports and cancels
 * itself at a set one.
 */
#include "tests/support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tunelot::testing {

void ScriptedDialogs::record(const QString& kind, const QString& title, const QString& text)
{
    // Stored before the hook runs, so the hook finds the message in shown too. The reference it
    // gets points into that vector and holds only until the next message is stored.
    shown.push_back({ kind, title, text });
    if (on_message)
        on_message(shown.back());
}

bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text)
{
    record(QStringLiteral("question"), title, text);
    if (yes_no.empty())
        return false;
    const bool answer = yes_no.front();
    yes_no.pop_front();
    return answer;
}

bool ScriptedDialogs::ask_yes_no_keeping(QWidget*, const QString& title, const QString& text)
{
    // Not passed through record(), which would leave default_yes false.
    shown.push_back({ QStringLiteral("question"), title, text, true });
    if (on_message)
        on_message(shown.back());
    if (yes_no.empty())
        return true;
    const bool answer = yes_no.front();
    yes_no.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::ask_text(
    QWidget*, const QString& title, const QString& label, const QString& initial)
{
    last_text_initial = initial;
    record(QStringLiteral("text"), title, label);
    if (texts.empty())
        return std::nullopt;
    // A queued nullopt is a cancel that uses up its place, so later answers stay in step with
    // their prompts.
    auto answer = texts.front();
    texts.pop_front();
    return answer;
}

std::optional<long long> ScriptedDialogs::ask_integer(
    QWidget*, const QString& title, const QString& label, long long minimum, long long maximum)
{
    // The bounds are only noted, not applied: with a maximum of 75, a queued 500 is still
    // returned.
    last_integer_minimum = minimum;
    last_integer_maximum = maximum;
    record(QStringLiteral("integer"), title, label);
    if (integers.empty())
        return std::nullopt;
    auto answer = integers.front();
    integers.pop_front();
    return answer;
}

std::optional<long long> ScriptedDialogs::ask_integer_previewed(QWidget* parent,
    const QString& title, const QString& label, long long minimum, long long maximum,
    const NumberPreview& preview)
{
    // As a host does: the number typed, its line read once it shows (the event loop goes on
    // meanwhile, as under the real prompt), then the answer.
    if (preview && wait_for_preview && !integers.empty() && integers.front()) {
        // Lines of earlier prompts stay in the list, so the wait is for growth: from 2 lines to 3,
        // say. Counting before the call also catches a line delivered at once.
        const size_t before = preview_lines.size();
        preview(*integers.front(), [this](const QString& line) { preview_lines.push_back(line); });
        QElapsedTimer waited;
        waited.start();
        while (preview_lines.size() == before && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The queued number was only read for the preview; it is taken off here. After a timeout the
    // answer is given all the same.
    return ask_integer(parent, title, label, minimum, maximum);
}

std::optional<QString> ScriptedDialogs::choose_folder(QWidget*)
{
    record(QStringLiteral("folder"), QString(), QString());
    if (folders.empty())
        return std::nullopt;
    auto answer = folders.front();
    folders.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::choose_picture(QWidget*, const QString& title)
{
    record(QStringLiteral("picture"), title, QString());
    if (pictures.empty())
        return std::nullopt;
    auto answer = pictures.front();
    pictures.pop_front();
    return answer;
}

void ScriptedDialogs::info(QWidget*, const QString& title, const QString& text)
{
    record(QStringLiteral("info"), title, text);
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text)
{
    record(QStringLiteral("warning"), title, text);
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text)
{
    record(QStringLiteral("error"), title, text);
}

namespace {

class ScriptedProgress final : public HostProgress
{
public:
    explicit ScriptedProgress(int cancel_at)
        : cancel_at_(cancel_at)
    { }
    // The host's Cancel comes with the cancel_at-th report.
    void update(long long, long long, const QString&) override
    {
        ++updates_;
        if (cancel_at_ > 0 && updates_ >= cancel_at_ && !cancelled_) {
            // Set before the callback, so that a report made from inside it cannot cancel twice.
            // With cancel_at 3, reports 1 and 2 pass and the third cancels.
            cancelled_ = true;
            if (cancel_)
                cancel_();
        }
    }
    bool cancelled() const override { return cancelled_; }
    // Only stored: a callback set after the cancel is not run, and cancelled() alone tells of it.
    void on_cancel(std::function<void()> cancel) override { cancel_ = std::move(cancel); }

private:
    int cancel_at_;
    int updates_ = 0;
    bool cancelled_ = false;
    std::function<void()> cancel_;
};

} // namespace

std::unique_ptr<HostProgress> ScriptedDialogs::begin_progress(QWidget*, const QString& title)
{
    record(QStringLiteral("progress"), title, QString());
    // The count is copied here, so changing cancel_progress_at later affects only the next task.
    return std::make_unique<ScriptedProgress>(cancel_progress_at);
}

std::vector<ShownMessage> ScriptedDialogs::of_kind(const QString& kind) const
{
    // Copies, which stay valid while further messages are recorded.
    std::vector<ShownMessage> out;
    for (const auto& m : shown)
        if (m.kind == kind)
            out.push_back(m);
    return out;
}

} // namespace tunelot::testing
