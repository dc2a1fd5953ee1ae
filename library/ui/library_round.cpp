// The library commands beside a round in progress: a round with songs played is never ended
// without asking. Choosing another game in the drop-down asks first; a folder imported
// meanwhile joins the library and the drop-down but leaves the round as it is; a folder
// imported under the name of a game that has songs asks before it replaces them.
#include "common/ui/host_dialogs.h"
#include "library/shared_titles.h"
#include "library/ui/library_controller.h"
#include "round/round.h"

#include <QComboBox>

namespace tunelot {

namespace {

QString songs_text(long long n)
{
    return n == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(n);
}

} // namespace

bool LibraryController::round_in_progress() const
{
    return !round_.game().isEmpty() && !round_.played_song_titles().isEmpty();
}

void LibraryController::choose_game()
{
    if (!selector_)
        return;
    const QString name = selector_->currentText();
    if (round_in_progress() && games_.find(name)) {
        bool yes = false;
        {
            const HeldRound hold(round_);
            yes = dialogs_.ask_yes_no(window_, QStringLiteral("Change Game"),
                QStringLiteral("End the round of '%1' at song %2?")
                    .arg(round_.game())
                    .arg(round_.song_counter()));
        }
        // The drop-down shows the round's game again, or the game chosen, whatever the
        // question's own event loop did to the list.
        show_game_names(yes ? name : round_.game());
        if (!yes)
            return;
    }
    on_game_selected();
}

bool LibraryController::may_replace(const QString& name)
{
    const SongListPtr* stored = games_.find(name);
    if (!stored || !*stored || (*stored)->empty())
        return true;
    const HeldRound hold(round_);
    return dialogs_.ask_yes_no(window_, QStringLiteral("Replace Game"),
        QStringLiteral("'%1' already holds %2. Replace them with the songs of this folder?")
            .arg(name, songs_text(static_cast<long long>((*stored)->size()))));
}

void LibraryController::import_game(const QString& name, SongList songs, QStringList artists)
{
    // Told once the game is stored, whatever the host is told about it.
    const auto imported = [this, name, songs, artists = std::move(artists)] {
        Q_EMIT game_imported(name, songs, artists);
    };
    const QString added = QStringLiteral("'%1' was added to the library with %2.")
                              .arg(name, songs_text(static_cast<long long>(songs.size())));
    const QString shared = shared_titles_text(shared_titles(songs));
    if (!round_in_progress()) {
        // As always: the new game is stored, then chosen; the host hears of shared titles.
        add_game(name, std::move(songs), true, [this, added, shared, imported] {
            imported();
            if (!shared.isEmpty())
                dialogs_.info(window_, QStringLiteral("Success"), added + u"\n\n" + shared);
        });
        return;
    }
    // The round goes on with its own game; the new one waits in the drop-down.
    add_game(name, std::move(songs), false, [this, name, added, shared, imported] {
        imported();
        show_game_names(round_.game());
        QString text = added;
        if (!round_.game().isEmpty())
            text += QStringLiteral("\n\nThe round of '%1' goes on at song %2: choose '%3' in the "
                                   "list when you want to play it.")
                        .arg(round_.game())
                        .arg(round_.song_counter())
                        .arg(name);
        if (!shared.isEmpty())
            text += u"\n\n" + shared;
        dialogs_.info(window_, QStringLiteral("Success"), text);
    });
}

} // namespace tunelot
