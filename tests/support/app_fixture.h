// A test fixture with its own temporary HOME, the program's paths settled in it, and a way to
// build the whole console on a real main window with scripted dialogs. Tests drive the console
// through its interfaces: the round's getters, the controllers' commands, the settings model
// and the widgets themselves (found by their object names); none writes another object's state.
#pragma once

#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "cards/ui/cards_controller.h"
#include "common/settings_model.h"
#include "guest/ui/guest_controller.h"
#include "journal/ui/journal_controller.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "playback/ui/playback_controller.h"
#include "report/ui/report_controller.h"
#include "round/round.h"
#include "tests/support/scripted_dialogs.h"
#include "verify/ui/verify_controller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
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

// Runs the event loop until pred holds or timeout_ms passes; the result of pred.
template <class Pred> bool wait_until(Pred pred, int timeout_ms = 3000)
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

// Runs the event loop for a while: only where a test must show that nothing happens meanwhile.
inline void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        old_home_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        settle_paths();
    }
    void TearDown() override { qputenv("HOME", old_home_); }

    QString home() const { return home_.path(); }
    // The paths under the temporary home, with the program's own resources.
    const ProgramPaths& paths() const { return paths_; }
    // Settles the paths again (after a test changed the home folder's contents).
    void settle_paths(const QString& resources = QStringLiteral(TUNELOT_SOURCE_DIR "/resources"))
    {
        const std::optional<ProgramPaths> settled = settle_program_paths(resources);
        ASSERT_TRUE(settled);
        paths_ = *settled;
    }
    // For the tests of titles made from file names alone.
    void turn_tag_reader_off() { paths_.tag_reader_ok = false; }

private:
    QTemporaryDir home_;
    QByteArray old_home_;
    ProgramPaths paths_;
};

// Drives a console's window as the host would: its controls found by their object names, its
// settings changed as in their controls. The console is the whole program (AppTest) or one
// feature's controller with its real dependencies.
class ConsoleTest : public TempHomeTest
{
protected:
    virtual QWidget* console_window() const = 0;
    virtual SettingsModel& console_settings() const = 0;

    // A control of the window by its object name.
    template <class Widget = QWidget> Widget* control(const char* name) const
    {
        auto* found = console_window()->findChild<Widget*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    QLabel* label(const char* name) const { return control<QLabel>(name); }
    QString text_of(const char* name) const { return label(name)->text(); }

    // A setting changed as the host would change it in its control.
    template <class Value> void set(Value Settings::*field, Value value)
    {
        console_settings().update([&](Settings& s) { s.*field = value; });
    }
    void set(WholeSetting Settings::*field, const QString& text)
    {
        set(field, WholeSetting::from_text(text));
    }
    void set(RealSetting Settings::*field, const QString& text)
    {
        set(field, RealSetting::from_text(text));
    }

    static std::deque<int> in_list_order(int n)
    {
        std::deque<int> order;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        return order;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<QMainWindow> window;
};

class AppTest : public ConsoleTest
{
protected:
    void TearDown() override
    {
        app.reset();
        window.reset();
        TempHomeTest::TearDown();
    }
    QWidget* console_window() const override { return window.get(); }
    SettingsModel& console_settings() const override { return app->settings(); }

    // real_dialogs: the program's own Qt message boxes and prompts instead of the scripted ones.
    TavixBingoApp& make_app(bool real_dialogs = false)
    {
        window = std::make_unique<QMainWindow>();
        app = std::make_unique<TavixBingoApp>(
            window.get(), paths(), real_dialogs ? nullptr : &dialogs);
        return *app;
    }
    void close_app()
    {
        app.reset();
        window.reset();
    }

    // The parts of the console.
    Round& round() const { return app->round(); }
    PlaybackController& playback() const { return app->playback(); }
    LibraryController& library() const { return app->library(); }
    CardStore& card_store() const { return app->card_store(); }
    CardsController& cards() const { return app->cards(); }
    VerifyController& verify() const { return app->verify(); }
    GuestController& guest() const { return app->guest(); }
    SongNotesController& notes() const { return app->notes(); }

    // A game of these songs in the library, chosen as the host would, its songs queued in list
    // order; the library file is written first.
    void add_and_select_game(const QString& name, const SongList& songs)
    {
        round().set_play_order(in_list_order);
        library().add_game(name, songs);
        ASSERT_TRUE(settle());
        ASSERT_EQ(round().game(), name);
    }

    // Runs the event loop until what the last commands left in the background (saves, a print
    // batch, a folder import) has ended and reported back; false when it has not in time.
    bool settle(int timeout_ms = 10000)
    {
        return wait_until([&] { return !app || !app->background_work_pending(); }, timeout_ms);
    }

    std::unique_ptr<TavixBingoApp> app;
};

} // namespace tunelot::testing
