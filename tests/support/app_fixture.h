// A test fixture with its own temporary HOME, the program values derived from it, and a way to
// build the whole application object on a real main window with scripted dialogs.
#pragma once

#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "tests/support/scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tunelot::testing {

// The names a drop-down offers, in order.
inline QStringList combo_items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        old_home_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        ASSERT_TRUE(init_program_values());
    }
    void TearDown() override { qputenv("HOME", old_home_); }

    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QByteArray old_home_;
};

class AppTest : public TempHomeTest
{
protected:
    void TearDown() override
    {
        app.reset();
        window.reset();
        TempHomeTest::TearDown();
    }

    // real_dialogs: the program's own Qt message boxes and prompts instead of the scripted ones.
    TavixBingoApp& make_app(bool real_dialogs = false)
    {
        window = std::make_unique<QMainWindow>();
        app = std::make_unique<TavixBingoApp>(window.get(), real_dialogs ? nullptr : &dialogs);
        return *app;
    }

    // Runs the event loop until pred holds or timeout_ms passes; the result of pred.
    template <class Pred> static bool wait_until(Pred pred, int timeout_ms = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!pred()) {
            if (clock.elapsed() > timeout_ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Runs the event loop until what the last commands left in the background (saves, a print
    // batch, a folder import) has ended and reported back; false when it has not in time.
    bool settle(int timeout_ms = 10000)
    {
        return wait_until([&] { return !app || !app->background_work_pending(); }, timeout_ms);
    }
    static void pump(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<TavixBingoApp> app;
};

} // namespace tunelot::testing
