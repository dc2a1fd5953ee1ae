// What the host sees of the songs' notes: the song list's columns beside "Song Title", the row of
// song commands under "DELETE TRACK" with the hook finder's line, and "UP NEXT: …" over the
// history.
#include "common/brand.h"
#include "common/ui/widgets.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "round/round.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tunelot {

namespace {

// Column positions in the song list. They must keep the order of the header labels and the column
// count that build_section sets, as show_row writes cells by these numbers.
enum SongColumn : int
{
    TITLE = 0,
    START = 1,
    PLAY = 2,
    ARTIST = 3,
};

const QString FOUND_COLOUR = QStringLiteral("#b45309");

// "from 1:05 · plays to its end": what the next song asks of its start, for the UP NEXT line.
QString timing_text(const SongNote& note)
{
    // Only what the host has settled is listed, so a start that is merely found adds nothing. A
    // start of 65 with a play time of 30 gives "from 1:05, 30 s".
    QStringList parts;
    if (note.start)
        parts << QStringLiteral("from ") + minutes_text(*note.start);
    // The choice of the full song wins over a play time, which may still be in the note; show_row
    // decides the same way.
    if (note.full)
        parts << QStringLiteral("full song");
    else if (note.play)
        parts << QStringLiteral("%1 s").arg(*note.play);
    // With nothing set this is an empty string, and show_up_next then leaves out the brackets.
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Writes all the note cells on every call, blanks included, because a row is shown again after its
// notes change or go: text left from before would otherwise stay.
void SongNotesController::show_row(QTreeWidgetItem& row, const SongEntry& song) const
{
    const SongNote note = note_of(song.file);
    // Starting from the title's font drops the italic that an earlier proposal may have left on
    // the start cell.
    QFont font = row.font(TITLE);
    // A start of the song's own hides a found one, the same precedence that audition_start
    // follows.
    if (note.start) {
        row.setText(START, minutes_text(*note.start));
        row.setToolTip(START, QStringLiteral("Its own start point"));
        // Takes back the proposal's colour once a start has been accepted, by copying the title's.
        row.setForeground(START, row.foreground(TITLE));
    } else if (note.found) {
        // A proposal waits for the host: shown apart from a start of its own.
        row.setText(START, minutes_text(accepted_start(*note.found)) + QStringLiteral("?"));
        row.setToolTip(START,
            QStringLiteral("Found by the hook finder, not yet used: accept it with EDIT SONG or "
                           "ACCEPT ALL STARTS"));
        row.setForeground(START, QColor(FOUND_COLOUR));
        font.setItalic(true);
    } else {
        row.setText(START, QString());
        row.setToolTip(START, QString());
    }
    row.setFont(START, font);
    row.setText(PLAY,
        note.full       ? QStringLiteral("FULL")
            : note.play ? QStringLiteral("%1 s").arg(*note.play)
                        : QString());
    row.setText(ARTIST, note.artist);
}

// Gives the positions of a file in the round's list, several if the file is listed more than once.
// The index is rebuilt only here, on the first call after a signal has marked it stale, so a burst
// of single changes costs one pass over the list. The returned reference holds only until the next
// rebuild.
const QList<int>& SongNotesController::rows_of(const QString& file)
{
    if (rows_stale_) {
        rows_by_file_.clear();
        if (const SongListPtr& songs = round_.songs())
            for (size_t i = 0; i < songs->size(); ++i)
                rows_by_file_[(*songs)[i].file].append(static_cast<int>(i));
        rows_stale_ = false;
    }
    // The function returns a reference, so a file without rows needs an empty list that outlives
    // the call.
    static const QList<int> none;
    const auto found = rows_by_file_.constFind(file);
    return found == rows_by_file_.constEnd() ? none : *found;
}

void SongNotesController::show_changed(const QString& file)
{
    QTreeWidget* tree = library_.song_list();
    const SongListPtr& songs = round_.songs();
    // A position stands for the same song in the tree and in the round's list only while both are
    // filled alike. When their sizes differ, as with 20 rows against 21 songs, no row is touched;
    // rows made later get their notes through the callback given to set_row_details.
    if (tree && songs && static_cast<size_t>(tree->topLevelItemCount()) == songs->size())
        for (const int row : rows_of(file))
            if (QTreeWidgetItem* item = tree->topLevelItem(row))
                show_row(*item, (*songs)[static_cast<size_t>(row)]);
    show_up_next();
}

// Goes through the list by position and so needs no index by file. It suits changes to many songs
// at once, where show_changed would be called for each.
void SongNotesController::show_all()
{
    QTreeWidget* tree = library_.song_list();
    const SongListPtr& songs = round_.songs();
    if (tree && songs && static_cast<size_t>(tree->topLevelItemCount()) == songs->size())
        for (size_t i = 0; i < songs->size(); ++i)
            show_row(*tree->topLevelItem(static_cast<int>(i)), (*songs)[i]);
    show_up_next();
    // The empty file name stands for all songs, so callers of show_all need not announce the
    // change themselves; set_note, which uses show_changed, does.
    Q_EMIT notes_changed(QString());
}

void SongNotesController::build_section(const Column& left)
{
    QWidget* parent = left.widget;
    if (QTreeWidget* tree = library_.song_list()) {
        // Beside "Song Title", which keeps its 400 pixels: the start point, the play time of
        // its own and the artist, which takes what is left of the list's width.
        tree->setColumnCount(4);
        tree->setHeaderLabels({ QStringLiteral("Song Title"), QStringLiteral("Start"),
            QStringLiteral("Play"), QStringLiteral("Artist") });
        tree->header()->setMinimumSectionSize(40);
        tree->setColumnWidth(TITLE, 400);
        tree->setColumnWidth(START, 52);
        tree->setColumnWidth(PLAY, 44);
        tree->setColumnWidth(ARTIST, 40);
        // The last column stretches, so the 40 set for the artist is only a starting width. The
        // other three take 400 + 52 + 44 = 496 pixels, and a list 600 pixels wide inside leaves
        // 104 for the artist.
        tree->header()->setStretchLastSection(true);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    auto* edit = named_button(
        parent, "btn_edit_song", QStringLiteral("EDIT SONG"), [this] { edit_selected_song(); },
        QStringLiteral("#38bdf8"));
    edit->setToolTip(QStringLiteral("The selected song's start point, play time and artist"));
    auto* audition = named_button(
        parent, "btn_audition", QStringLiteral("AUDITION"), [this] { audition_selected_song(); },
        QStringLiteral("#a3e635"));
    audition->setToolTip(
        QStringLiteral("Hear the selected song from its start point (only while nothing plays)"));
    auto* find = named_button(
        parent, "btn_find_starts", QStringLiteral("FIND STARTS"), [this] { find_starts(); },
        QStringLiteral("#facc15"));
    find->setToolTip(QStringLiteral("Find where each song of the game has its chorus"));
    auto* accept = named_button(
        parent, "btn_accept_starts", QStringLiteral("ACCEPT ALL STARTS"),
        [this] { accept_all_starts(); }, QStringLiteral("#4ade80"));
    accept->setToolTip(
        QStringLiteral("Every start point found in the game becomes its song's own"));
    place(left.layout,
        button_row(parent, QStringLiteral("song_buttons"), { edit, audition, find, accept }, 2),
        pad_y(5));
    // Built with the stored status, so a text that show_status was given before this label existed
    // still appears.
    status_label_ = make_label(parent, QStringLiteral("lbl_song_notes_status"), status_,
        arial(10, false), QStringLiteral("#cbd5e1"), from_palette(TAVIX_NAVY));
    status_label_->setWordWrap(true);
    // Hidden while there is nothing to say, so that an empty line takes no room under the buttons.
    status_label_->setVisible(!status_.isEmpty());
    place(left.layout, status_label_, pad_y(2));
}

void SongNotesController::build_up_next(const Column& right)
{
    QWidget* parent = right.widget;
    const QString bg = from_palette(PANEL_BG);
    auto* row = make_panel(parent, QStringLiteral("up_next_row"));
    auto* layout = bare_row(row);
    up_next_ = make_label(row, QStringLiteral("lbl_up_next"), QString(), arial(11, true),
        from_palette(LIGHT_HEADER), bg);
    // Titles are shown letter for letter; by default a QLabel would take one containing something
    // like "<b>" as rich text.
    up_next_->setTextFormat(Qt::PlainText);
    // Cut at the line's width: a long title must not widen the panel.
    up_next_->setMinimumWidth(1);
    up_next_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    up_next_->setToolTip(QStringLiteral("The song that plays next: only you see this"));
    skip_ = named_button(
        row, "btn_skip_next", QStringLiteral("SKIP"), [this] { skip_next_song(); },
        QStringLiteral("#64748b"));
    skip_->setToolTip(QStringLiteral("Play the next song last: it goes to the end of the queue"));
    edit_next_ = named_button(
        row, "btn_edit_next", QStringLiteral("EDIT"), [this] { edit_next_song(); },
        QStringLiteral("#38bdf8"));
    edit_next_->setToolTip(QStringLiteral("The next song's start point, play time and artist"));
    layout->addWidget(padded(up_next_, pad_x(5)), 1);
    // Small buttons on a slim line: the panel's described controls keep their room.
    for (QPushButton* button : { skip_, edit_next_ }) {
        button->setFont(arial(10, true));
        // Measured after setFont, since the width depends on the new font: a text 30 pixels wide
        // gives a button of at least 54.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        layout->addWidget(padded(button, pad_x(5)));
    }
    place(right.layout, row, pad_y(2));
    // Comes last because show_up_next tests only the label and then uses both buttons, so all
    // three must exist by now.
    show_up_next();
}

void SongNotesController::show_up_next()
{
    // The constructor connects this to the round's and the library's signals, which can arrive
    // before build_up_next has made the line.
    if (!up_next_)
        return;
    const std::optional<SongEntry> next = next_song();
    QString text = QStringLiteral("UP NEXT: ");
    if (next) {
        text += next->title;
        const QString timing = timing_text(note_of(next->file));
        if (!timing.isEmpty())
            text += QStringLiteral("  (") + timing + u')';
    } else {
        text += QStringLiteral("\u2014");
    }
    up_next_->setText(text);
    // Skipping needs a second entry in the queue: moving the only one to the end would change
    // nothing.
    skip_->setEnabled(next && round_.play_queue().size() >= 2);
    edit_next_->setEnabled(next.has_value());
}

void SongNotesController::show_status(const QString& text)
{
    // Kept even without a label, for build_section to show once it makes one.
    status_ = text;
    if (!status_label_)
        return;
    status_label_->setText(text);
    status_label_->setVisible(!text.isEmpty());
}

} // namespace tunelot
