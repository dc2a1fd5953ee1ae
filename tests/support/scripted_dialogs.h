// A stand-in for the host's dialogs: answers come from queues, everything shown is recorded.
#pragma once

#include "common/ui/host_dialogs.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tunelot::testing {

struct ShownMessage
{
    QString kind; // "info", "warning", "error", "question", "text", "integer", "folder", "picture"
    QString title;
    QString text;
    // A question whose default answer (Return, Escape, the close box) is Yes.
    bool default_yes = false;
};

class ScriptedDialogs final : public HostDialogs
{
public:
    // Queued answers; an empty queue answers as Return would: No / cancel, and Yes to a
    // question whose default is Yes.
    std::deque<bool> yes_no;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<long long>> integers;
    // The bounds of the last number prompt.
    long long last_integer_minimum = 0, last_integer_maximum = 0;
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<QString>> pictures;
    // Runs while a message box would be open (the event loop keeps going there too).
    std::function<void(const ShownMessage&)> on_message;
    // The progress of a long task is cancelled at this update count (0 = never).
    int cancel_progress_at = 0;

    std::vector<ShownMessage> shown;

    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override;
    bool ask_yes_no_keeping(QWidget*, const QString& title, const QString& text) override;
    std::optional<QString> ask_text(
        QWidget*, const QString& title, const QString& label, const QString& initial) override;
    std::optional<long long> ask_integer(QWidget*, const QString& title, const QString& label,
        long long minimum, long long maximum) override;
    // As ask_integer; with wait_for_preview, the preview is asked for the queued answer and its
    // line waited for (at most 10 s) and recorded before the answer is given, as a host reads it.
    std::optional<long long> ask_integer_previewed(QWidget*, const QString& title,
        const QString& label, long long minimum, long long maximum,
        const NumberPreview& preview) override;
    std::optional<QString> choose_folder(QWidget*) override;
    std::optional<QString> choose_picture(QWidget*, const QString& title) override;
    void info(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void error(QWidget*, const QString& title, const QString& text) override;
    std::unique_ptr<HostProgress> begin_progress(QWidget*, const QString& title) override;

    // The messages of one kind ("info", "error", …), in order.
    std::vector<ShownMessage> of_kind(const QString& kind) const;
    // The initial text of the last text prompt.
    QString last_text_initial;
    // The lines a number prompt's preview showed, as they came (also after it closed).
    std::vector<QString> preview_lines;
    bool wait_for_preview = false;

private:
    void record(const QString& kind, const QString& title, const QString& text);
};

} // namespace tunelot::testing
