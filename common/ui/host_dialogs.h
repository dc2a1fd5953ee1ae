// Everything the host is told or asked goes through this interface: the program uses the Qt
// dialogs, tests a scripted stand-in that answers from a queue and records what was shown.
#pragma once

#include <QString>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tunelot {

// A long task (a big import, hundreds of sheets) that runs in the background reports through
// this, as its progress comes in. The dialog appears once the task has run about half a second,
// whether or not progress has come; it is modal for the host while the event loop goes on, so
// the countdown, the timers and the guest screen go on too.
class HostProgress
{
public:
    virtual ~HostProgress() = default;
    // done out of maximum (maximum 0: unknown). Lets no event through.
    virtual void update(long long done, long long maximum, const QString& detail) = 0;
    // Whether the host has cancelled the task.
    virtual bool cancelled() const = 0;
    // Runs once, at the moment the host cancels the task.
    virtual void on_cancel(std::function<void()> cancel) = 0;
};

class HostDialogs
{
public:
    virtual ~HostDialogs() = default;

    // A yes/no question. Its default answer, which Return, Escape and the close box give, is No.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question whose Yes keeps what the host has and whose No destroys it: Return,
    // Escape and the close box answer Yes, and only a deliberate No goes ahead. A stand-in
    // that has no such question of its own answers it as ask_yes_no.
    virtual bool ask_yes_no_keeping(QWidget* parent, const QString& title, const QString& text)
    {
        return ask_yes_no(parent, title, text);
    }
    // Nothing when cancelled. The entry starts with `initial`.
    virtual std::optional<QString> ask_text(
        QWidget* parent, const QString& title, const QString& label, const QString& initial = {})
        = 0;
    // A whole number from `minimum` to `maximum`; nothing when cancelled.
    virtual std::optional<long long> ask_integer(QWidget* parent, const QString& title,
        const QString& label, long long minimum = 0, long long maximum = INT_MAX)
        = 0;
    // What a number prompt shows under its text as the host types: for each whole number of
    // the range typed (and the first one shown), `preview` is asked, and may call `show` then
    // or later, from the UI thread, with the line to show for that number. The prompt never
    // waits for it, and drops a line that comes for a number no longer typed, or after it closed.
    using ShowLine = std::function<void(const QString& line)>;
    using NumberPreview = std::function<void(long long value, ShowLine show)>;
    // ask_integer with such a line; a stand-in without one answers as ask_integer.
    virtual std::optional<long long> ask_integer_previewed(QWidget* parent, const QString& title,
        const QString& label, long long minimum, long long maximum, const NumberPreview& preview)
    {
        (void)preview;
        return ask_integer(parent, title, label, minimum, maximum);
    }
    // A folder path as chosen; nothing when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent) = 0;
    // A picture file (PNG or JPEG) as chosen; nothing when cancelled. A stand-in without a
    // chooser of its own chooses nothing.
    virtual std::optional<QString> choose_picture(QWidget* parent, const QString& title)
    {
        (void)parent;
        (void)title;
        return std::nullopt;
    }

    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;

    // A progress dialog that appears only once the task has run about half a second.
    virtual std::unique_ptr<HostProgress> begin_progress(QWidget* parent, const QString& title) = 0;
};

// The real dialogs.
class QtHostDialogs final : public HostDialogs
{
public:
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no_keeping(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
        const QString& initial) override;
    std::optional<long long> ask_integer(QWidget* parent, const QString& title,
        const QString& label, long long minimum, long long maximum) override;
    std::optional<long long> ask_integer_previewed(QWidget* parent, const QString& title,
        const QString& label, long long minimum, long long maximum,
        const NumberPreview& preview) override;
    std::optional<QString> choose_folder(QWidget* parent) override;
    std::optional<QString> choose_picture(QWidget* parent, const QString& title) override;
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    std::unique_ptr<HostProgress> begin_progress(QWidget* parent, const QString& title) override;
};

} // namespace tunelot
