// Answers the real Qt message boxes of a test the way a host does, after reading them: a short
// repeating timer finds the open box, and once it has been open for the time a step gives,
// presses a key on it (sent where the keyboard focus is) or clicks one of its buttons. It also
// notes every box it saw, in order, and the most boxes that were ever open at once.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace tunelot::testing {

class BoxAnswerer
{
public:
    struct Step
    {
        QString title;
        int after_ms = 0;
        // A key pressed on the box, or else a button clicked.
        std::optional<Qt::Key> key;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        // Runs just before the answer, while the box is still open.
        std::function<void(QMessageBox*)> before_answer;
    };

    BoxAnswerer()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    void press_key(const QString& title, int after_ms, Qt::Key key,
        std::function<void(QMessageBox*)> before = {})
    {
        steps_.push_back({ title, after_ms, key, QMessageBox::NoButton, std::move(before) });
    }
    void click(const QString& title, int after_ms, QMessageBox::StandardButton button,
        std::function<void(QMessageBox*)> before = {})
    {
        steps_.push_back({ title, after_ms, std::nullopt, button, std::move(before) });
    }

    bool idle() const { return steps_.empty(); }
    const QStringList& seen() const { return seen_; }
    int most_open() const { return most_open_; }

private:
    void tick()
    {
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                ++open;
        most_open_ = std::max(most_open_, open);

        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != current_) {
            current_ = box;
            opened_.start();
            seen_.append(box->windowTitle());
        }
        if (answered_ == box)
            return;
        if (steps_.empty() || steps_.front().title != box->windowTitle()) {
            ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
            answered_ = box;
            box->reject();
            return;
        }
        if (opened_.elapsed() < steps_.front().after_ms)
            return;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        answered_ = box;
        if (step.before_answer)
            step.before_answer(box);
        if (step.key) {
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, *step.key);
        } else if (QAbstractButton* button = box->button(step.button)) {
            button->click();
        } else {
            ADD_FAILURE() << "no such button on " << box->windowTitle().toStdString();
            box->reject();
        }
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QMessageBox> current_;
    QPointer<QMessageBox> answered_;
    QElapsedTimer opened_;
    QStringList seen_;
    int most_open_ = 0;
};

} // namespace tunelot::testing
