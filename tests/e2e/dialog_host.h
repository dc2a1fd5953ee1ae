// A stand-in host at the real Qt dialogs, for the end-to-end tests that drive the program with
// its own message boxes, prompts and folder chooser.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace tunelot::testing {

// Plays the host at the real Qt dialogs: a short repeating timer finds the active modal dialog
// and answers it from a script, in order, by pressing its buttons. A dialog the script does not
// expect is recorded as a failure and closed, so no box is ever left waiting for an answer.
// The verification dialog and progress dialogs are not answered: the test drives the first,
// and the second closes by itself.
class DialogHost
{
public:
    struct Step
    {
        QString title; // the window title; empty for the folder chooser, whose title is Qt's
        QString text; // the message or prompt
        std::optional<QMessageBox::Icon> icon; // for message boxes
        std::function<bool(QDialog*)> answer; // false when the dialog could not be answered
        std::function<void()> while_open; // runs while the dialog is on screen
    };

    DialogHost()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    void expect(Step step) { steps_.push_back(std::move(step)); }
    bool idle() const { return steps_.empty(); }
    const QStringList& unexpected() const { return unexpected_; }

    static Step box(const QString& title, const QString& text, QMessageBox::Icon icon,
        QMessageBox::StandardButton press, std::function<void()> while_open = {})
    {
        return { title, text, icon,
            [press](QDialog* dialog) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                QAbstractButton* button = box ? box->button(press) : nullptr;
                if (!button)
                    return false;
                button->click();
                return true;
            },
            std::move(while_open) };
    }

    static Step text_prompt(const QString& title, const QString& label, const QString& answer)
    {
        return { title, label, std::nullopt,
            [answer](QDialog* dialog) {
                auto* input = qobject_cast<QInputDialog*>(dialog);
                if (!input)
                    return false;
                input->setTextValue(answer);
                return press_ok(input);
            },
            {} };
    }

    static Step number_prompt(const QString& title, const QString& label, int answer)
    {
        return { title, label, std::nullopt,
            [answer](QDialog* dialog) {
                auto* input = qobject_cast<QInputDialog*>(dialog);
                if (!input)
                    return false;
                input->setIntValue(answer);
                return press_ok(input);
            },
            {} };
    }

    static Step folder_choice(const QString& folder)
    {
        return { QString(), QString(), std::nullopt,
            [folder](QDialog* dialog) {
                auto* chooser = qobject_cast<QFileDialog*>(dialog);
                if (!chooser)
                    return false;
                // Opening the folder and choosing it, as the host does.
                chooser->setDirectory(folder);
                static_cast<QDialog*>(chooser)->accept(); // what its Choose button does
                return true;
            },
            {} };
    }

private:
    static bool press_ok(QDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (!ok)
            return false;
        ok->click();
        return true;
    }

    static QString shown_text(QDialog* dialog)
    {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            return box->text();
        if (auto* input = qobject_cast<QInputDialog*>(dialog))
            return input->labelText();
        return QString();
    }

    void tick()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!qobject_cast<QMessageBox*>(dialog) && !qobject_cast<QInputDialog*>(dialog)
            && !qobject_cast<QFileDialog*>(dialog))
            return;
        // A dialog just answered can stay on the modal stack until its exec() returns; one
        // that stays open long after its answer did not take it, and is closed.
        for (const auto& [done, clock] : answered_) {
            if (done != dialog)
                continue;
            if (clock.elapsed() > STUCK_MS) {
                fail(dialog, dialog->windowTitle(),
                    QStringLiteral("it stayed open after its answer"));
                dialog->done(QDialog::Rejected);
            }
            return;
        }
        QElapsedTimer clock;
        clock.start();
        answered_.emplace_back(dialog, clock);

        const QString seen = dialog->windowTitle() + QStringLiteral(" | ") + shown_text(dialog);
        const bool chooser = qobject_cast<QFileDialog*>(dialog) != nullptr;
        if (steps_.empty()) {
            fail(dialog, seen, QStringLiteral("no dialog was expected"));
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        const bool expected_chooser = step.title.isEmpty();
        if (chooser != expected_chooser
            || (!chooser
                && (dialog->windowTitle() != step.title || shown_text(dialog) != step.text))) {
            fail(dialog, seen,
                QStringLiteral("expected ") + step.title + QStringLiteral(" | ") + step.text);
            return;
        }
        if (step.icon) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            EXPECT_TRUE(box && box->icon() == *step.icon) << seen.toStdString();
        }
        if (step.while_open)
            step.while_open();
        if (!step.answer(dialog))
            fail(dialog, seen, QStringLiteral("its answer could not be given"));
    }

    void fail(QDialog* dialog, const QString& seen, const QString& why)
    {
        unexpected_ << seen;
        ADD_FAILURE() << "dialog " << seen.toStdString() << ": " << why.toStdString();
        dialog->reject();
    }

    static constexpr qint64 STUCK_MS = 10000;
    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<std::pair<QPointer<QDialog>, QElapsedTimer>> answered_;
    QStringList unexpected_;
};

} // namespace tunelot::testing
