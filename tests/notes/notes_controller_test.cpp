// The songs' notes at the console: the edit dialog and the song list's columns, the notes file
// across a rename and a restart, the hook finder after an import and on demand, its cache, the
// host taking its proposals over, "UP NEXT" and its "SKIP", the audition asked for. The notes'
// controller with its real dependencies (the library, the round, the writer, real files and the
// real hook finder); the whole console only for the start-up report and the master reset.
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "guest/ui/guest_window.h"
#include "notes/ui/song_dialog.h"
#include "notes/ui/song_notes_controller.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"
#include "tools/structured_songs.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <atomic>
#include <future>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The notes with the library, the round and the settings they read, the stores' writer, and
// the song list's section with the notes' row and the "UP NEXT" line in a window of their own.
class NotesTest : public ConsoleTest
{
protected:
    void TearDown() override
    {
        close_console();
        TempHomeTest::TearDown();
    }
    QWidget* console_window() const override { return window.get(); }
    SettingsModel& console_settings() const override { return *settings_; }

    void make_console()
    {
        window = std::make_unique<QMainWindow>();
        settings_ = std::make_unique<SettingsModel>();
        round_ = std::make_unique<Round>();
        round_->set_play_order(in_list_order);
        writer_ = std::make_unique<StoreWriter>();
        workers_ = std::make_unique<WorkerThreads>();
        library_ = std::make_unique<LibraryController>(
            paths(), *round_, dialogs, *writer_, *workers_, window.get());
        notes_ = std::make_unique<SongNotesController>(
            paths(), *round_, *library_, *settings_, dialogs, *writer_, *workers_, window.get());
        std::vector<StoreDamage> damaged;
        ASSERT_TRUE(library_->load_library(&damaged, QDateTime::currentDateTime()));
        notes_->load_notes(damaged, QDateTime::currentDateTime());
        EXPECT_TRUE(damaged.empty());
        auto* central = new QWidget(window.get());
        auto* layout = new QVBoxLayout(central);
        window->setCentralWidget(central);
        const Column column { central, layout };
        library_->build_section(column);
        notes_->build_section(column);
        notes_->build_up_next(column);
    }
    void close_console()
    {
        notes_.reset();
        library_.reset();
        workers_.reset();
        writer_.reset();
        round_.reset();
        settings_.reset();
        window.reset();
    }
    Round& round() const { return *round_; }
    LibraryController& library() const { return *library_; }
    SongNotesController& notes() const { return *notes_; }

    // A game of these songs in the library, chosen.
    void add_game(const QString& name, const SongList& songs)
    {
        library().add_game(name, songs);
        ASSERT_TRUE(wait_until([&] { return round().game() == name; }));
    }
    // Everything asked of the writer is on the disk.
    bool written()
    {
        return wait_until([&] { return !notes().saving() && writer_->pending() == 0; });
    }
    QTreeWidget* tree() const { return library().song_list(); }
    QString cell(int row, int column) const { return tree()->topLevelItem(row)->text(column); }
    void select_row(int row) const { tree()->setCurrentItem(tree()->topLevelItem(row)); }
    const SongEntry& song(int row) const { return (*round().songs())[size_t(row)]; }

    // The edit dialog of the row's song, as "EDIT SONG" opens it.
    SongDialog* edit(int row)
    {
        select_row(row);
        button("btn_edit_song")->click();
        SongDialog* dialog = notes().dialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    static void type(SongDialog* dialog, const char* entry, const QString& text)
    {
        auto* line = dialog->findChild<QLineEdit*>(QLatin1String(entry));
        ASSERT_TRUE(line) << entry;
        line->setText(text);
    }
    static void press(SongDialog* dialog, const char* name)
    {
        auto* pressed = dialog->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(pressed) << name;
        pressed->click();
    }

    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<Round> round_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<LibraryController> library_;
    std::unique_ptr<SongNotesController> notes_;
};

} // namespace

TEST_F(NotesTest, AStartPointSetInTheDialogShowsInItsRowAndOutlivesARenameAndARestart)
{
    make_console();
    add_game(QStringLiteral("Pub"), songs_on_fixtures({ "One", "Two", "Three" }));
    ASSERT_EQ(tree()->columnCount(), 4);
    EXPECT_EQ(tree()->headerItem()->text(0), QStringLiteral("Song Title"));
    EXPECT_EQ(tree()->columnWidth(0), 400);

    SongDialog* dialog = edit(1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->file(), song(1).file);
    type(dialog, "ent_song_start", QStringLiteral("1:05"));
    type(dialog, "ent_song_play", QStringLiteral("20"));
    type(dialog, "ent_song_artist", QStringLiteral(" Earth, Wind & Fire "));
    press(dialog, "btn_save_song");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(cell(1, 1), QStringLiteral("1:05"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("20 s"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Earth, Wind & Fire"));
    EXPECT_EQ(cell(0, 1), QString());
    ASSERT_TRUE(written());
    EXPECT_EQ(file_bytes(notes().notes_file()),
        QByteArray("{\"songs\": [{\"file\": \"") + song(1).file.toUtf8()
            + "\", \"artist\": \"Earth, Wind & Fire\", \"start\": 65, \"play\": 20}]}");

    // A time that is none is told in the dialog, which stays open, and nothing changes.
    dialog = edit(1);
    type(dialog, "ent_song_start", QStringLiteral("1:75"));
    press(dialog, "btn_save_song");
    ASSERT_TRUE(dialog->isVisible());
    auto* problem = dialog->findChild<QLabel*>(QStringLiteral("lbl_song_problem"));
    EXPECT_TRUE(problem->isVisibleTo(dialog));
    EXPECT_TRUE(problem->text().contains(QStringLiteral("\"1:75\"")));
    press(dialog, "btn_cancel_song");
    EXPECT_EQ(notes().note_of(song(1).file).start, 65);

    // A renamed song keeps its start point: it is the song's file that holds it. The library
    // file keeps its two members a song.
    dialogs.texts.push_back(QStringLiteral("Two, Renamed"));
    select_row(1);
    library().rename_song_permanent();
    EXPECT_EQ(cell(1, 0), QStringLiteral("Two, Renamed"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("1:05"));
    ASSERT_TRUE(written());
    const QByteArray library_bytes = file_bytes(paths().library_file);
    EXPECT_TRUE(library_bytes.contains("Two, Renamed"));
    EXPECT_FALSE(library_bytes.contains("start") || library_bytes.contains("artist"));

    // "PLAY FULL SONG" for another; CLEAR takes a start away.
    dialog = edit(2);
    dialog->findChild<QCheckBox*>(QStringLiteral("chk_full_song"))->setChecked(true);
    press(dialog, "btn_save_song");
    EXPECT_EQ(cell(2, 2), QStringLiteral("FULL"));
    dialog = edit(0);
    type(dialog, "ent_song_start", QStringLiteral("7"));
    press(dialog, "btn_save_song");
    dialog = edit(0);
    press(dialog, "btn_clear_start");
    press(dialog, "btn_save_song");
    EXPECT_EQ(cell(0, 1), QString());
    EXPECT_TRUE(notes().note_of(song(0).file).empty());

    // The next start: every note as it was left, under the new title.
    ASSERT_TRUE(written());
    close_console();
    make_console();
    library().select_game(QStringLiteral("Pub"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("Two, Renamed"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("1:05"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Earth, Wind & Fire"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("FULL"));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("error")).size(), 0u);
}

// A notes file that cannot be written is told once, in words, and the notes stay: the next
// change that can be saved writes them all.
TEST_F(NotesTest, ANotesFileThatCannotBeWrittenIsToldOnceAndNothingIsLost)
{
    make_console();
    add_game(QStringLiteral("Pub"), songs_on_fixtures({ "One", "Two" }));
    ASSERT_TRUE(QDir().mkpath(notes().notes_file())); // a folder where the file goes
    SongNote note;
    note.start = 12;
    notes().set_note(song(0).file, note);
    note.start = 13;
    notes().set_note(song(1).file, note);
    ASSERT_TRUE(written());
    const auto errors = dialogs.of_kind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith(
        QStringLiteral("The songs' start points and artists could not be saved: the song notes "
                       "file could not be written, because a folder stands where the file goes")))
        << errors[0].text.toStdString();
    EXPECT_EQ(cell(0, 1), QStringLiteral("0:12"));
    ASSERT_TRUE(QDir(notes().notes_file()).removeRecursively());
    note.start = 14;
    notes().set_note(song(1).file, note);
    ASSERT_TRUE(written());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("error")).size(), 1u);
    ReadDamage damage;
    const SongNotes kept = load_song_notes(notes().notes_file(), &damage);
    EXPECT_FALSE(damage.any());
    EXPECT_EQ(kept.value(song(0).file).start, 12);
    EXPECT_EQ(kept.value(song(1).file).start, 14);
}

// After "+ ADD FOLDER" the hook finder hears every song in the background and proposes its
// chorus as its start ("?"), which the host accepts all at once, or one by one in the dialog.
// A second import is answered from the cache without decoding a song; a start of the host's
// own is never replaced.
TEST_F(NotesTest, TheHookFinderProposesAfterAnImportAndTheHostTakesThemOver)
{
    QTemporaryDir music;
    // Every plan is made before any song is rendered from it: a plan added while another
    // thread renders would move the one it reads.
    std::vector<songs::SongPlan> plans;
    for (int i = 0; i < 2; ++i)
        plans.push_back(songs::plan_song(10101 + std::uint32_t(i), songs::Length::Short));
    std::vector<std::future<bool>> made;
    for (int i = 0; i < 2; ++i) {
        const std::string path = music.filePath(QStringLiteral("song_%1.ogg").arg(i)).toStdString();
        made.push_back(std::async(std::launch::async, [&plans, i, path] {
            return songs::write_song(plans[size_t(i)], songs::Format::Ogg, path);
        }));
    }
    for (auto& m : made)
        ASSERT_TRUE(m.get());
    // One song with its artist in its tags, and one too short to have a chorus.
    {
        TagLib::Ogg::Vorbis::File tagged(
            QFile::encodeName(music.filePath(QStringLiteral("song_0.ogg"))).constData());
        tagged.tag()->addField("ARTIST", TagLib::String("The Known Band"));
        ASSERT_TRUE(tagged.save());
    }
    ASSERT_TRUE(
        QFile::copy(fixture_song("steps.ogg"), music.filePath(QStringLiteral("short.ogg"))));

    make_console();
    std::atomic<int> decoded { 0 };
    notes().analyser().set_before_decoding([&](const QString&) { ++decoded; });
    dialogs.folders.push_back(music.path());
    dialogs.texts.push_back(QStringLiteral("Hooks"));
    library().add_new_game();
    ASSERT_TRUE(wait_until([&] { return round().game() == QStringLiteral("Hooks"); }));
    ASSERT_TRUE(wait_until([&] { return !notes().finding(); }, 20000));
    EXPECT_EQ(decoded.load(), 3);
    int proposed = 0;
    for (int row = 0; row < 3; ++row) {
        const SongNote note = notes().note_of(song(row).file);
        SCOPED_TRACE(song(row).file.toStdString());
        if (song(row).file.endsWith(QStringLiteral("short.ogg"))) {
            EXPECT_FALSE(note.found) << "a 4 s song has no chorus to find";
            continue;
        }
        ASSERT_TRUE(note.found);
        ++proposed;
        EXPECT_FALSE(note.start) << "a proposal waits for the host";
        EXPECT_EQ(cell(row, 1), minutes_text(accepted_start(*note.found)) + u'?');
        EXPECT_EQ(cell(row, 3),
            song(row).file.endsWith(QStringLiteral("song_0.ogg")) ? QStringLiteral("The Known Band")
                                                                  : QString());
    }
    EXPECT_EQ(proposed, 2);
    EXPECT_TRUE(text_of("lbl_song_notes_status")
                    .startsWith(QStringLiteral("Start points found for 2 of 3 songs in 'Hooks'")));
    ASSERT_TRUE(written());
    EXPECT_TRUE(QFileInfo::exists(notes().analysis_file()));

    // A start of the host's own for one song; the same folder again under another name: every
    // song known from the cache, nothing decoded, the host's start kept.
    const int own = song(0).file.endsWith(QStringLiteral("short.ogg")) ? 1 : 0;
    const QString own_file = song(own).file;
    SongNote mine = notes().note_of(own_file);
    mine.start = 7;
    mine.found.reset();
    notes().set_note(own_file, mine);
    dialogs.folders.push_back(music.path());
    dialogs.texts.push_back(QStringLiteral("Hooks Again"));
    library().add_new_game();
    ASSERT_TRUE(wait_until([&] { return round().game() == QStringLiteral("Hooks Again"); }));
    ASSERT_TRUE(wait_until([&] { return !notes().finding(); }, 20000));
    EXPECT_EQ(decoded.load(), 3);
    EXPECT_EQ(notes().note_of(own_file).start, 7);
    EXPECT_FALSE(notes().note_of(own_file).found);

    // FIND STARTS on demand: from the cache too. ACCEPT ALL STARTS: every proposal taken.
    button("btn_find_starts")->click();
    ASSERT_TRUE(wait_until([&] { return !notes().finding(); }, 20000));
    EXPECT_EQ(decoded.load(), 3);
    button("btn_accept_starts")->click();
    for (int row = 0; row < 3; ++row) {
        const SongNote note = notes().note_of(song(row).file);
        EXPECT_FALSE(note.found);
        if (song(row).file != own_file && !song(row).file.endsWith(QStringLiteral("short.ogg"))) {
            ASSERT_TRUE(note.start);
            EXPECT_EQ(cell(row, 1), minutes_text(*note.start));
        }
    }
    EXPECT_EQ(notes().note_of(own_file).start, 7);
    EXPECT_TRUE(text_of("lbl_song_notes_status").startsWith(QStringLiteral("1 start point")));
}

// The dialog takes a proposal over ("USE FOUND START"), or clears it; AUDITION asks for the
// song from its start: its own, else the one found, else Start(s); the dialog's from the start
// typed.
TEST_F(NotesTest, TheAuditionAsksForTheSongFromItsStartPoint)
{
    make_console();
    add_game(QStringLiteral("Pub"), songs_on_fixtures({ "One", "Two", "Three" }));
    set(&Settings::start_offset, QStringLiteral("30"));
    SongNote found;
    found.found = 64.7;
    notes().set_note(song(1).file, found);
    SongNote own;
    own.start = 12;
    own.found = 80; // a start of its own comes first
    notes().set_note(song(2).file, own);
    QSignalSpy asked(&notes(), &SongNotesController::audition_wanted);
    for (int row = 0; row < 3; ++row) {
        select_row(row);
        button("btn_audition")->click();
    }
    ASSERT_EQ(asked.count(), 3);
    const long long expected[] = { 30, 64, 12 };
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(asked.at(row).at(0).toString(), song(row).file);
        EXPECT_EQ(asked.at(row).at(1).toLongLong(), expected[row]);
    }

    SongDialog* dialog = edit(1);
    auto* found_line = dialog->findChild<QLabel*>(QStringLiteral("lbl_song_found"));
    EXPECT_TRUE(found_line->isVisibleTo(dialog));
    EXPECT_TRUE(found_line->text().contains(QStringLiteral("1:04")));
    type(dialog, "ent_song_start", QStringLiteral("0:50"));
    press(dialog, "btn_audition_song");
    ASSERT_EQ(asked.count(), 4);
    EXPECT_EQ(asked.at(3).at(1).toLongLong(), 50);
    press(dialog, "btn_use_found");
    press(dialog, "btn_save_song");
    EXPECT_EQ(notes().note_of(song(1).file).start, 64);
    EXPECT_FALSE(notes().note_of(song(1).file).found);
    EXPECT_EQ(cell(1, 1), QStringLiteral("1:04"));
}

// "UP NEXT" names the song the queue plays next, with what it asks of its start; "SKIP" sends it
// to the end of the queue, "EDIT" opens its dialog. Only the control window shows it.
TEST_F(NotesTest, UpNextShowsTheNextSongAndSkipPlaysItLast)
{
    make_console();
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: \u2014"));
    add_game(QStringLiteral("Pub"), songs_on_fixtures({ "One", "Two", "Three" }));
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: One"));
    SongNote note;
    note.start = 65;
    note.full = true;
    notes().set_note(song(0).file, note);
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: One  (from 1:05, full song)"));

    button("btn_skip_next")->click();
    EXPECT_EQ(round().play_queue(), (std::deque<int> { 1, 2, 0 }));
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: Two"));
    button("btn_edit_next")->click();
    ASSERT_TRUE(notes().dialog());
    EXPECT_EQ(notes().dialog()->file(), song(1).file);
    notes().dialog()->reject();

    // The round takes its songs: the line follows, and with one song left nothing can skip.
    ASSERT_TRUE(round().take_next_song());
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: Three"));
    ASSERT_TRUE(round().take_next_song());
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: One  (from 1:05, full song)"));
    EXPECT_FALSE(button("btn_skip_next")->isEnabled());
    EXPECT_TRUE(button("btn_edit_next")->isEnabled());
    ASSERT_TRUE(round().take_next_song());
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: \u2014"));
    EXPECT_FALSE(button("btn_edit_next")->isEnabled());
}

namespace {

class NotesAppTest : public AppTest
{ };

} // namespace

// A damaged notes file is set aside, told in the start's one box with the other stores, and
// what stands whole in it is kept; the master reset deletes the notes, the hook finder's cache
// and the damaged copy.
TEST_F(NotesAppTest, ADamagedNotesFileIsToldAtStartAndTheResetDeletesTheSongsFiles)
{
    const QString notes_file
        = QDir(paths().data_folder).filePath(QStringLiteral("tavix_song_notes.json"));
    const QString cache_file
        = QDir(paths().data_folder).filePath(QStringLiteral("tavix_song_analysis.json"));
    ASSERT_TRUE(QDir().mkpath(paths().data_folder));
    {
        QFile file(notes_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"songs": [{"file": "/music/a.mp3", "start": 65}, {"file": "/music/b.mp3", "sta)");
        QFile cache(cache_file);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("{}");
    }
    make_app();
    const auto warnings = dialogs.of_kind(QStringLiteral("warning"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, QStringLiteral("Damaged Files"));
    EXPECT_TRUE(warnings[0].text.contains(
        QStringLiteral("The songs' start points and artists (tavix_song_notes.json)\nRecovered: "
                       "the notes of 1 song.")))
        << warnings[0].text.toStdString();
    EXPECT_EQ(notes().note_of(QStringLiteral("/music/a.mp3")).start, 65);
    // The original is set aside, never overwritten; what it gave is written where it stood.
    ASSERT_TRUE(settle());
    ReadDamage again;
    EXPECT_EQ(load_song_notes(notes_file, &again).value(QStringLiteral("/music/a.mp3")).start, 65);
    EXPECT_FALSE(again.any());
    const QStringList copies
        = QDir(paths().data_folder)
              .entryList({ QStringLiteral("tavix_song_notes.damaged-*.json") });
    ASSERT_EQ(copies.size(), 1);

    // A change writes the file anew; the master reset takes all of it away.
    SongNote note;
    note.artist = QStringLiteral("Queen");
    notes().set_note(QStringLiteral("/music/c.mp3"), note);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(QFileInfo::exists(notes_file));
    dialogs.yes_no.push_back(true);
    app->wipe_all_memory();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(QFileInfo::exists(notes_file));
    EXPECT_FALSE(QFileInfo::exists(cache_file));
    EXPECT_TRUE(QDir(paths().data_folder)
                    .entryList({ QStringLiteral("tavix_song_notes.damaged-*.json") })
                    .isEmpty());
    EXPECT_TRUE(notes().notes().isEmpty());
    EXPECT_EQ(
        dialogs.of_kind(QStringLiteral("info")).back().text, QStringLiteral("System wiped clean."));
}

// The next song is the host's alone: the control window names it, the TV never does, neither
// the line nor the title, while the TV draws the round.
TEST_F(NotesAppTest, TheNextSongIsShownToTheHostAndNeverOnTheTv)
{
    make_app();
    set(&Settings::start_offset, QStringLiteral("0"));
    set(&Settings::reveal_time, QStringLiteral("0"));
    add_and_select_game(
        QStringLiteral("Pub"), songs_on_fixtures({ "Now Playing", "Coming Next", "Later" }));
    guest().open_second_screen();
    ASSERT_TRUE(wait_until([&] { return guest().is_open(); }));
    playback().play_next_song();
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));
    EXPECT_EQ(text_of("lbl_up_next"), QStringLiteral("UP NEXT: Coming Next"));
    GuestCanvas* canvas = guest().second_window()->canvas();
    QSignalSpy frames(guest().second_window()->frame_timer(), &QTimer::timeout);
    ASSERT_TRUE(wait_until([&] { return frames.count() >= 3; }));
    bool revealed_drawn = false;
    for (const FrameItems* items : { &canvas->content(), &canvas->static_ui() })
        for (const FrameItem& item : *items) {
            revealed_drawn = revealed_drawn || item.text.contains(QStringLiteral("Now Playing"));
            EXPECT_FALSE(item.text.contains(QStringLiteral("UP NEXT"))) << item.text.toStdString();
            EXPECT_FALSE(item.text.contains(QStringLiteral("Coming Next")));
        }
    EXPECT_TRUE(revealed_drawn) << "the TV draws the round meanwhile";
}
