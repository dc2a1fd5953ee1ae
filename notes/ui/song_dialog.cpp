// The edit dialog of one song.
#include "notes/ui/song_dialog.h"

#include "common/brand.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString WHITE = QStringLiteral("white");

// With `chars` of 0 the width is left to the layout; otherwise it is fixed to about that many
// average characters and 16 pixels more. The parent owns the entry.
QLineEdit* make_song_entry(QWidget* parent, const char* name, const QString& text, int chars)
{
    auto* entry = new QLineEdit(text, parent);
    entry->setObjectName(QLatin1String(name));
    entry->setFont(arial(12, false));
    if (chars > 0)
        entry->setFixedWidth(entry->fontMetrics().averageCharWidth() * chars + 16);
    return entry;
}

// For 64.5 this reads 1:04 as the start and 1:04.5 as the chorus: the tenth is 645 % 10. The times
// are filled in by one call and the digit by the next, which takes the remaining %3.
QString found_text(double found)
{
    return QStringLiteral("Found by the hook finder: %1 (the chorus at %2.%3)")
        .arg(minutes_text(accepted_start(found)), minutes_text(static_cast<long long>(found)))
        .arg(static_cast<long long>(found * 10) % 10);
}

} // namespace

// `note_` is a copy that fills the entries here and is later the base of what is saved.
// `settings_start` is kept because the audition may fall back on it; `settings_play` is needed
// just for the placeholder and hint.
SongDialog::SongDialog(const QString& file, const QString& title, const SongNote& note,
    long long settings_start, long long settings_play, QWidget* parent)
    : QDialog(parent, Qt::Dialog)
    , file_(file)
    , note_(note)
    , settings_start_(settings_start)
{
    setObjectName(QStringLiteral("song_dialog"));
    setWindowTitle(QStringLiteral("Edit Song"));
    // The dialog deletes itself once it is closed, accepted or rejected, so it must be created
    // with new, and a plain pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString navy = from_palette(TAVIX_NAVY);
    // The selector uses the object name set above, so the background applies to the dialog and
    // does not spread to its child widgets.
    setStyleSheet(QStringLiteral("QDialog#song_dialog { background-color: %1; }").arg(navy));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* heading = make_label(this, QStringLiteral("lbl_song_title"), title, arial(16, true),
        from_palette(TAVIX_PINK), navy);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* path = make_label(this, QStringLiteral("lbl_song_file"), file, arial(9, false),
        QStringLiteral("#94a3b8"), navy);
    path->setWordWrap(true);
    column->addWidget(path);
    // Must run before the loop below, which connects the three entries made here. The order of the
    // two build calls is also the order on screen.
    build_entries(column, settings_play);
    build_choices(column);
    // Return in an entry saves, as the dialog's default would.
    for (QLineEdit* entry : { artist_, start_, play_ })
        connect(entry, &QLineEdit::returnPressed, this, &SongDialog::save);
    // Comes last because the height hint depends on everything added to the column.
    resize(560, sizeHint().height());
}

// Artist, start and play time, each with its label and what an empty entry means.
void SongDialog::build_entries(QVBoxLayout* column, long long settings_play)
{
    const QString navy = from_palette(TAVIX_NAVY);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const auto add_row = [&](int row, const QString& label, QWidget* entry, const QString& hint) {
        auto* name = make_label(this, QString(), label, arial(12, true), WHITE, navy);
        label_control(name, entry);
        grid->addWidget(name, row, 0);
        // An entry without a hint (the artist) takes the row's width; the times are short.
        grid->addWidget(entry, row, 1, 1, hint.isEmpty() ? 2 : 1);
        if (!hint.isEmpty())
            grid->addWidget(make_label(this, QString(), hint, arial(10, false),
                                QStringLiteral("#cbd5e1"), navy),
                row, 2);
    };
    artist_ = make_song_entry(this, "ent_song_artist", note_.artist, 0);
    // The same limit as the file reader's, so an artist typed here is not cut when the notes are
    // read again.
    artist_->setMaxLength(MAX_ARTIST_CHARACTERS);
    add_row(0, QStringLiteral("Artist:"), artist_, QString());
    // Tests whether there is a start, not its value: a start of 0 shows as "0:00", and no start
    // leaves the entry empty so that the placeholder shows.
    start_ = make_song_entry(
        this, "ent_song_start", note_.start ? minutes_text(*note_.start) : QString(), 7);
    start_->setPlaceholderText(minutes_text(settings_start_));
    add_row(1, QStringLiteral("Start at:"), start_,
        QStringLiteral("m:ss or seconds; empty: Start(s), now %1 s").arg(settings_start_));
    // Shown as plain seconds, though the entry also takes minutes: "90" and "1:30" both give 90.
    play_ = make_song_entry(
        this, "ent_song_play", note_.play ? QString::number(*note_.play) : QString(), 7);
    play_->setPlaceholderText(QString::number(settings_play));
    add_row(2, QStringLiteral("Play for:"), play_,
        QStringLiteral("seconds; empty: Play(s), now %1 s").arg(settings_play));
    // Spare width goes to the hints, which keeps the short time entries next to their labels.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
}

// The found start with its button, "PLAY FULL SONG", the line that tells what is wrong, and
// the dialog's buttons.
void SongDialog::build_choices(QVBoxLayout* column)
{
    const QString navy = from_palette(TAVIX_NAVY);
    auto* found_row = new QHBoxLayout;
    // Built even when there is no proposal and then hidden, because clear_start() uses the label
    // and the button without testing them for null.
    found_ = make_label(this, QStringLiteral("lbl_song_found"),
        note_.found ? found_text(*note_.found) : QString(), arial(11, false),
        from_palette(TAVIX_YELLOW), navy);
    use_found_ = named_button(
        this, "btn_use_found", QStringLiteral("USE FOUND START"), [this] { use_found(); },
        from_palette(TAVIX_YELLOW));
    found_row->addWidget(found_, 1);
    found_row->addWidget(use_found_);
    column->addLayout(found_row);
    found_->setVisible(note_.found.has_value());
    use_found_->setVisible(note_.found.has_value());

    full_ = new QCheckBox(QStringLiteral("PLAY FULL SONG"), this);
    full_->setObjectName(QStringLiteral("chk_full_song"));
    full_->setChecked(note_.full);
    full_->setToolTip(QStringLiteral("The song plays to its end instead of for its play time"));
    colour_indicator(full_, navy);
    full_->setFont(arial(12, true));
    QPalette white_text = full_->palette();
    // The disabled group keeps its own colour, so a disabled box would still look different.
    for (const auto group : { QPalette::Active, QPalette::Inactive })
        white_text.setColor(group, QPalette::WindowText, Qt::white);
    full_->setPalette(white_text);
    column->addWidget(full_);

    problem_ = make_label(this, QStringLiteral("lbl_song_problem"), QString(), arial(11, true),
        QStringLiteral("#f87171"), navy);
    problem_->setWordWrap(true);
    // Takes no room until show_problem() has something to tell.
    problem_->hide();
    column->addWidget(problem_);

    auto* audition = named_button(
        this, "btn_audition_song", QStringLiteral("AUDITION"),
        [this] {
            // On an entry that is not valid no signal goes out, and audition_start() has already
            // shown why. The test is for a value being there, so a start of 0 is auditioned too.
            if (const auto start = audition_start())
                Q_EMIT audition_wanted(file_, *start);
        },
        from_palette(TAVIX_BLUE));
    audition->setToolTip(QStringLiteral("Hear a few seconds of the song from the start typed"));
    // Changes the form and this dialog's copy of the note; nothing reaches the opener until SAVE.
    auto* clear = named_button(
        this, "btn_clear_start", QStringLiteral("CLEAR"), [this] { clear_start(); },
        from_palette(MODE_IDLE_BG));
    clear->setToolTip(QStringLiteral("No start point of its own: the song starts at Start(s)"));
    auto* save_button = named_button(
        this, "btn_save_song", QStringLiteral("SAVE"), [this] { save(); },
        from_palette(TAVIX_GREEN));
    // Closes without emitting `saved`, so edits, and a proposal removed by CLEAR, are dropped with
    // the dialog.
    auto* cancel = named_button(
        this, "btn_cancel_song", QStringLiteral("CANCEL"), [this] { reject(); },
        QStringLiteral("#64748b"));
    column->addWidget(button_row(
        this, QStringLiteral("song_dialog_buttons"), { audition, clear, save_button, cancel }, 4));
}

// Const because the checks that call it are const; it changes the label, not the dialog's own
// members. An empty text hides the line.
void SongDialog::show_problem(const QString& text) const
{
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
}

// The entry's whole seconds: none when it is empty, nothing (and the problem shown) when it is
// not a time within the bounds.
std::optional<std::optional<long long>> SongDialog::typed_seconds(
    const QLineEdit* entry, long long lowest, long long highest, const QString& what) const
{
    const QString text = entry->text().trimmed();
    // An empty inner value in a filled outer one: the entry is valid and asks for no time of its
    // own. Callers test the outer layer for errors and the inner one for a time.
    if (text.isEmpty())
        return std::optional<long long> {};
    const std::optional<long long> seconds = parse_minutes(text);
    // A well-formed time can still fail here: "61:00" is 3660 seconds, above 3600, and "0" is
    // below the play time's lowest of 1.
    if (!seconds || *seconds < lowest || *seconds > highest) {
        // All four texts are filled in by one call, so a "%3" typed by the host is shown as typed
        // and not replaced.
        show_problem(QStringLiteral("%1 \"%2\" is not a time from %3 to %4: type seconds "
                                    "(65) or minutes and seconds (1:05), or leave it empty.")
                         .arg(what, text, minutes_text(lowest), minutes_text(highest)));
        return std::nullopt;
    }
    return std::optional<long long>(seconds);
}

// Stops at the first entry that is not valid, so one problem is shown at a time, the start's
// before the play time's.
std::optional<SongNote> SongDialog::entered() const
{
    const auto start = typed_seconds(start_, 0, MAX_START_SECONDS, QStringLiteral("Start at"));
    if (!start)
        return std::nullopt;
    const auto play = typed_seconds(play_, 1, MAX_PLAY_SECONDS, QStringLiteral("Play for"));
    if (!play)
        return std::nullopt;
    // An old message goes away once both times have passed.
    show_problem(QString());
    // Begins from the dialog's note rather than a blank one, so a proposal not yet accepted or
    // cleared survives a change of artist or play time.
    SongNote note = note_;
    note.artist = artist_->text().trimmed();
    // Takes off the outer layer; an empty entry leaves no value here and so removes the song's own
    // start. A typed "0" is a start of its own and also ends the proposal below.
    note.start = *start;
    note.play = *play;
    note.full = full_->isChecked();
    // A song with a start of its own has nothing left to propose.
    if (note.start)
        note.found.reset();
    return note;
}

// The play time is not looked at, so a mistake there does not stop an audition.
std::optional<long long> SongDialog::audition_start() const
{
    const auto start = typed_seconds(start_, 0, MAX_START_SECONDS, QStringLiteral("Start at"));
    if (!start)
        return std::nullopt;
    show_problem(QString());
    // Tests the inner value for being there, so a typed 0 is used and does not fall through to the
    // proposal.
    if (*start)
        return **start;
    if (note_.found)
        return accepted_start(*note_.found);
    // The setting as it was when the dialog was made; it is not updated while the dialog is open.
    return settings_start_;
}

void SongDialog::save()
{
    const std::optional<SongNote> note = entered();
    if (!note)
        return;
    // Emitted before accept(), which ends the dialog, while the file and note passed by reference
    // surely exist.
    Q_EMIT saved(file_, *note);
    accept();
}

void SongDialog::clear_start()
{
    start_->clear();
    // Hiding the label would not be enough: entered() copies `note_`, so the proposal has to leave
    // it to be gone after saving. An audition then starts at the setting.
    note_.found.reset();
    found_->hide();
    use_found_->hide();
    show_problem(QString());
}

void SongDialog::use_found()
{
    if (!note_.found)
        return;
    // Fills the entry and leaves `note_` alone: 64.5 is written as "1:04", which reads back as 64.
    // The proposal is dropped when entered() finds a start, so until then the host can empty the
    // entry and take it again.
    start_->setText(minutes_text(accepted_start(*note_.found)));
    show_problem(QString());
}

} // namespace tunelot
