// The library commands: load and save, game selection, renaming and deleting.
#include "library/ui/library_controller.h"

#include "common/program_paths.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "library/library_store.h"
#include "library/tag_reader.h"
#include "library/title_cleaner.h"
#include "round/round.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <new>

namespace tunelot {

namespace {

// The position of the topmost selected row of the song list.
std::optional<int> topmost_selected_row(QTreeWidget* tree)
{
    if (!tree || !tree->selectionModel())
        return std::nullopt;
    std::optional<int> top;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        if (index.parent().isValid())
            continue;
        if (!top || index.row() < *top)
            top = index.row();
    }
    return top;
}

// The positions of every selected row of the song list, each once.
std::vector<int> selected_rows(QTreeWidget* tree)
{
    std::vector<int> rows;
    if (!tree || !tree->selectionModel())
        return rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows())
        if (!index.parent().isValid())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

LibraryController::LibraryController(const ProgramPaths& paths, Round& round, HostDialogs& dialogs,
    StoreWriter& writer, WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , round_(round)
    , dialogs_(dialogs)
    , writer_(writer)
    , workers_(workers)
    , window_(window)
{ }

// Dropping a walk under way stops it; its thread ends within a file.
LibraryController::~LibraryController() = default;

bool LibraryController::load_library(std::vector<StoreDamage>* damaged, const QDateTime& when)
{
    ReadDamage damage;
    try {
        games_ = load_library_file(paths_.library_file, &damage);
    } catch (const std::bad_alloc&) {
        games_ = GamesLibrary {};
        return false;
    }
    if (damaged && damage.any()) {
        long long songs = 0;
        for (const auto& game : games_)
            songs += game.second ? static_cast<long long>(game.second->size()) : 0;
        damaged->push_back(
            set_damaged_file_aside(QStringLiteral("The library"), paths_.library_file, when,
                count_of(static_cast<long long>(games_.size()), "game", "games")
                    + QStringLiteral(" with ") + count_of(songs, "song", "songs"),
                damage, "game or song", "games or songs"));
        // What the damaged file gave is written at once where it stood, its original being aside:
        // what the host is told is kept stays kept at the next start. A file that gave nothing is
        // left missing, as a missing file is.
        if (!games_.empty())
            save_library();
    }
    return true;
}

void LibraryController::save_library(
    std::function<void()> then, std::function<void(const QString& reason)> failed)
{
    if (!failed)
        failed = [this](const QString& reason) {
            dialogs_.error(window_, QStringLiteral("Error"),
                QStringLiteral("The change could not be saved: the library file could not be "
                               "written, because %1:\n%2\n\nThe change stays for now and is "
                               "written with the next change that can be saved; if Tunelot "
                               "closed before that, it would be lost.")
                    .arg(reason, QDir::toNativeSeparators(paths_.library_file)));
        };
    // The writer's thread gets lists of its own: the host goes on editing these meanwhile.
    auto snapshot = std::make_shared<const GamesLibrary>(copy_library(games_));
    writer_.replace_and_tell(
        paths_.library_file,
        [snapshot](const PieceWriter& write) { return write(library_to_json(*snapshot)); },
        [then = std::move(then), failed = std::move(failed)](bool ok, const QString& reason) {
            if (!ok)
                failed(reason);
            else if (then)
                then();
        });
}

// Sets the drop-down's list to the library's names and its text to current (none when empty).
// No signal goes out: a change made here is not the host choosing a game.
void LibraryController::show_game_names(const QString& current)
{
    if (!selector_)
        return;
    const QSignalBlocker quiet(selector_);
    selector_->clear();
    selector_->addItems(games_.keys());
    selector_->setCurrentIndex(current.isEmpty() ? -1 : selector_->findText(current));
}

void LibraryController::show_songs()
{
    if (!tree_)
        return;
    tree_->clear();
    if (!round_.songs())
        return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(round_.songs()->size()));
    for (const SongEntry& song : *round_.songs()) {
        auto* row = new QTreeWidgetItem(QStringList { song.title });
        if (row_details_)
            row_details_(*row, song);
        rows.append(row);
    }
    tree_->addTopLevelItems(rows);
}

void LibraryController::on_game_selected()
{
    if (!selector_)
        return;
    const QString name = selector_->currentText();
    const SongListPtr* songs = games_.find(name);
    if (!songs || !*songs)
        return;
    round_.select_game(name, *songs);
    show_songs();
}

void LibraryController::select_game(const QString& name)
{
    show_game_names(name);
    on_game_selected();
}

void LibraryController::rename_song_permanent()
{
    const std::optional<int> row = topmost_selected_row(tree_);
    const SongListPtr songs = round_.songs(); // held across the prompt, whose loop runs timers
    if (!row || !songs || static_cast<size_t>(*row) >= songs->size())
        return;
    const std::optional<QString> title = dialogs_.ask_text(window_, QStringLiteral("Rename"),
        QStringLiteral("Edit Title:"), (*songs)[static_cast<size_t>(*row)].title);
    // A title of blanks alone would print empty cells: refused as an empty one is.
    if (!title || title->trimmed().isEmpty() || static_cast<size_t>(*row) >= songs->size())
        return;
    (*songs)[static_cast<size_t>(*row)].title = *title;
    if (QTreeWidgetItem* item = tree_->topLevelItem(*row))
        item->setText(0, *title);
    Q_EMIT library_changed();
    save_library();
}

// Every selected row goes: one asks "Remove track?" as always, several say how many.
void LibraryController::delete_single_track()
{
    std::vector<int> rows = selected_rows(tree_);
    if (rows.empty())
        return;
    const SongListPtr songs = round_.songs(); // held across the question, whose loop runs timers
    const QString question = rows.size() == 1
        ? QStringLiteral("Remove track?")
        : QStringLiteral("Remove %1 tracks?").arg(static_cast<long long>(rows.size()));
    {
        const HeldRound hold(round_);
        if (!dialogs_.ask_yes_no(window_, QStringLiteral("Delete"), question))
            return;
    }
    // The rows name songs of the list they were chosen from, and of no other.
    if (!songs || songs != round_.songs())
        return;
    std::erase_if(rows, [&](int row) { return static_cast<size_t>(row) >= songs->size(); });
    if (rows.empty())
        return;
    round_.remove_songs(rows);
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows)
        delete tree_->takeTopLevelItem(row);
    Q_EMIT library_changed();
    save_library();
}

void LibraryController::delete_game()
{
    if (!selector_)
        return;
    const QString name = selector_->currentText();
    if (name.isEmpty())
        return;
    {
        const HeldRound hold(round_);
        if (!dialogs_.ask_yes_no(window_, QStringLiteral("Confirm"),
                QStringLiteral("Delete '") + name + QStringLiteral("'?")))
            return;
    }
    // A name the library no longer holds (a deletion whose save failed) removes nothing; the
    // save then retries writing the library as it stands, and on success the list catches up.
    if (games_.erase(name)) {
        Q_EMIT library_changed();
        if (round_.game() == name)
            round_.end(RoundEnd::GameDeleted);
    }
    save_library([this] {
        show_game_names(QString());
        if (tree_)
            tree_->clear();
    });
}

void LibraryController::show_round_game()
{
    show_game_names(round_.game());
    show_songs();
}

void LibraryController::wipe()
{
    games_ = GamesLibrary {};
    if (selector_) {
        selector_->clear();
        selector_->setCurrentIndex(-1);
    }
    if (tree_)
        tree_->clear();
    Q_EMIT library_changed();
}

std::optional<QString> LibraryController::get_audio_title(const QString& file_path) const
{
    if (!paths_.tag_reader_ok)
        return std::nullopt;
    return read_title_tag(file_path);
}

QString LibraryController::clean_filename(const QString& f) const
{
    return tunelot::clean_filename(f);
}

} // namespace tunelot
