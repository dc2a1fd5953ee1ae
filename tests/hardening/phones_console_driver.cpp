// The child of the kill tests: the program's own start (as resume_driver does it) with the first
// game of the library chosen and "PHONES" on, its server on loopback at a port the system picks.
// It prints "port: {n}" once phones are on, every message box as "message: {title} | {text}",
// and then serves until it is killed (or a minute has passed).
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"
#include "library/ui/library_controller.h"
#include "phones/ui/phones_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QTimer>
#include <SDL.h>
#include <cstdio>

using namespace tunelot;

namespace {

void say(const QString& key, const QString& value)
{
    std::printf("%s: %s\n", qPrintable(key), qPrintable(value));
    std::fflush(stdout);
}

// Answers every question No, and reports every message.
class DriverDialogs final : public HostDialogs
{
public:
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> ask_text(
        QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<long long> ask_integer(
        QWidget*, const QString&, const QString&, long long, long long) override
    {
        return std::nullopt;
    }
    std::optional<QString> choose_folder(QWidget*) override { return std::nullopt; }
    void info(QWidget*, const QString& title, const QString& text) override { shown(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        shown(title, text);
    }
    void error(QWidget*, const QString& title, const QString& text) override { shown(title, text); }
    std::unique_ptr<HostProgress> begin_progress(QWidget*, const QString&) override
    {
        return nullptr;
    }

private:
    static void shown(const QString& title, const QString& text)
    {
        say(QStringLiteral("message"), title + QStringLiteral(" | ") + text);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelot"));
    DriverDialogs dialogs;
    const std::optional<ProgramPaths> paths = settle_program_paths(resource_folder());
    if (!paths)
        return 2;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        QComboBox* selector = app.library().game_selector();
        selector->setCurrentIndex(0);
        Q_EMIT selector->activated(0);
        app.phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        if (!app.phones().set_on(true))
            QApplication::exit(5);
        say(QStringLiteral("port"), QString::number(app.phones().port()));
    });
    QTimer::singleShot(60000, [] { QApplication::exit(4); });
    return QApplication::exec();
}
