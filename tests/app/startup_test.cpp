// Program start: the data folder and its fallback, the facilities check, the win-sound lookup,
// the settings as the window shows them after start, and reading the settings' numbers.
#include "cards/card_store.h"
#include "common/number_text.h"
#include "common/ui/host_dialogs.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <SDL_mixer.h>
#include <cmath>
#include <csignal>
#include <sys/types.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString good_wav()
{
    return QStringLiteral(TUNELOT_SOURCE_DIR "/resources/win.wav");
}

// Begins like a WAV file and then stops making sense: a file that exists but does not load.
const QByteArray DAMAGED_WAV
    = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(20, '\x7f');

// Whether the process runs SDL's audio thread ("SDLAudioP…"): its audio device is open, after
// SDL's own start-up.
bool audio_device_open(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SDLAudio"))
            return true;
    }
    return false;
}

bool main_window_exists()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget))
            return true;
    return false;
}

// A temporary home folder that start-up has not touched yet.
class FreshHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        old_home_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("HOME", old_home_); }
    QString home_path(const QString& relative) const
    {
        return QDir(home_.path()).filePath(relative);
    }
    // Start-up's paths under this home, with the program's own resources.
    static std::optional<ProgramPaths> settle()
    {
        return settle_program_paths(QStringLiteral(TUNELOT_SOURCE_DIR "/resources"));
    }

    ScriptedDialogs dialogs;

private:
    QTemporaryDir home_;
    QByteArray old_home_;
};

} // namespace

// ---- Data folder ----

TEST_F(FreshHomeTest, CreatesTheDataFolderUnderDesktopWithItsPaths)
{
    const std::optional<ProgramPaths> paths = settle();
    ASSERT_TRUE(paths);
    const QString expected = QDir::toNativeSeparators(home_path("Desktop/TAVIX_Music_Bingo"));
    EXPECT_EQ(paths->data_folder, expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(paths->library_file, QDir(expected).filePath("tavix_library.json"));
    EXPECT_EQ(paths->cards_file, QDir(expected).filePath("tavix_active_cards.json"));
    EXPECT_EQ(paths->win_sound_path, QDir(expected).filePath("win.wav"));
    EXPECT_FALSE(QFileInfo::exists(home_path("Documents/TAVIX_Music_Bingo")));
}

TEST_F(FreshHomeTest, AnExistingDataFolderIsUsedUntouched)
{
    const QString library = home_path("Desktop/TAVIX_Music_Bingo/tavix_library.json");
    write_file(library, "{\"Quiz\": []}");
    write_file(home_path("Desktop/TAVIX_Music_Bingo/notes.txt"), "keep me");
    const std::optional<ProgramPaths> paths = settle();
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->data_folder, QDir::toNativeSeparators(home_path("Desktop/TAVIX_Music_Bingo")));
    EXPECT_EQ(read_file(library), "{\"Quiz\": []}");
    EXPECT_EQ(read_file(home_path("Desktop/TAVIX_Music_Bingo/notes.txt")), "keep me");
    EXPECT_EQ(
        QDir(paths->data_folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
}

TEST_F(FreshHomeTest, FallsBackToDocumentsWhenDesktopCannotBeMade)
{
    // A file named Desktop: nothing can be created under it, even by root.
    write_file(home_path("Desktop"), "not a folder");
    const std::optional<ProgramPaths> paths = settle();
    ASSERT_TRUE(paths);
    const QString documents = QDir::toNativeSeparators(home_path("Documents/TAVIX_Music_Bingo"));
    EXPECT_EQ(paths->data_folder, documents);
    EXPECT_TRUE(QFileInfo(documents).isDir());
    EXPECT_EQ(paths->library_file, QDir(documents).filePath("tavix_library.json"));
    // The manual tells the host where the data really is.
    EXPECT_EQ(paths->user_manual_text.split('\n').at(4), "   - Data Folder: " + documents);
}

TEST_F(FreshHomeTest, NoDataFolderAnywhereShowsAnErrorAndNoWindow)
{
    write_file(home_path("Desktop"), "not a folder");
    write_file(home_path("Documents"), "not a folder either");
    bool facilities_asked = false;
    const int result = run_program(
        [&]() -> std::optional<QString> {
            facilities_asked = true;
            return std::nullopt;
        },
        dialogs);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(facilities_asked);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QDir::toNativeSeparators(home_path("Documents/TAVIX_Music_Bingo"))));
    EXPECT_FALSE(main_window_exists());
}

// ---- Facilities ----

TEST_F(FreshHomeTest, MissingLibrariesShowOneErrorBoxAndNoMainWindow)
{
    bool window_during_box = true;
    dialogs.on_message = [&](const ShownMessage&) { window_during_box = main_window_exists(); };
    const int result = run_program(
        [] {
            return std::optional<QString>(
                QStringLiteral("libharu (the PDF writer) is not available."));
        },
        dialogs);
    EXPECT_NE(result, 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].title, "Error");
    EXPECT_EQ(
        dialogs.shown[0].text, "Missing Libraries: libharu (the PDF writer) is not available.");
    EXPECT_FALSE(window_during_box);
    EXPECT_FALSE(main_window_exists());
    // The data folder is settled before the check, and nothing else is written.
    const QString data_folder = home_path("Desktop/TAVIX_Music_Bingo");
    EXPECT_TRUE(QFileInfo(data_folder).isDir());
    EXPECT_TRUE(QDir(data_folder).isEmpty());
}

TEST_F(FreshHomeTest, WithTheFacilitiesTheMainWindowOpensAndTheProgramEndsWithIt)
{
    ASSERT_TRUE(check_facilities() == std::nullopt);
    QString title;
    bool visible = false;
    // Closing the main window alone ends the program, as it ends for the host. (Ending the loop
    // besides would leave the close's own quit queued, to end the next test's dialogs.)
    QTimer::singleShot(0, [&] {
        bool closed = false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(widget)) {
                title = window->windowTitle();
                visible = window->isVisible();
                closed = window->close();
            }
        if (!closed)
            QCoreApplication::exit(1);
    });
    EXPECT_EQ(run_program(check_facilities, dialogs), 0);
    EXPECT_EQ(title, "Tunelot");
    EXPECT_TRUE(visible);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(QFileInfo(home_path("Desktop/TAVIX_Music_Bingo")).isDir());
}

// A logout or a shutdown ends the program with SIGTERM, a terminal with SIGINT: the real
// program, started in a process of its own, ends on either as any program does.
TEST_F(FreshHomeTest, TermAndInterruptEndTheProgram)
{
    for (const int signal_number : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal_number);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_path(QString()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TUNELOT_EXECUTABLE), QStringList {});
        ASSERT_TRUE(program.waitForStarted(5000));
        // Past the start, the audio device open: the moment SDL used to take the signals.
        ASSERT_TRUE(wait_until(
            [&] {
                return audio_device_open(program.processId())
                    || program.state() != QProcess::Running;
            },
            20000));
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().data();
        ASSERT_TRUE(audio_device_open(program.processId()));
        ::kill(static_cast<pid_t>(program.processId()), signal_number);
        const bool ended = program.waitForFinished(5000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << "the program went on after the signal";
    }
}

// ---- The win sound ----

namespace {

enum class Wav
{
    None,
    Good,
    Damaged
};

struct WinSoundCase
{
    const char* name;
    Wav in_resources;
    Wav in_data_folder;
    bool audio_enabled;
    bool has_win_sound;
};

class WinSoundTest : public AppTest, public ::testing::WithParamInterface<WinSoundCase>
{
protected:
    // A resource folder of the test's own making.
    QString resources() const { return resources_.path(); }

    // Whether a winning claim plays the win sound: a game of 25 songs whose one card holds them
    // all, every song chosen, and the card verified; the sound is looked for while the verdict
    // is shown.
    bool claim_sounds()
    {
        SongList songs;
        CardRecord titles;
        for (int i = 0; i < CARD_CELLS; ++i) {
            songs.push_back(
                { QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("T%1").arg(i) });
            titles.append(songs.back().title);
        }
        CardDatabase db;
        db[QStringLiteral("Quiz")].insert_or_assign(QStringLiteral("1"), titles);
        EXPECT_TRUE(save_cards_file(paths().cards_file, db));
        make_app();
        add_and_select_game(QStringLiteral("Quiz"), songs);
        if (HasFatalFailure())
            return false;
        while (round().take_next_song()) { }
        bool sounding = false;
        dialogs.on_message = [&](const ShownMessage& shown) {
            if (shown.title == QLatin1String("BINGO!"))
                sounding = Mix_Playing(-1) > 0;
        };
        verify().show_bingo_popup();
        EXPECT_TRUE(verify().card_entry());
        if (!verify().card_entry())
            return false;
        verify().card_entry()->setText(QStringLiteral("1"));
        verify().process_popup_verify();
        dialogs.on_message = nullptr;
        EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).size(), 1u) << "the verdict BINGO!";
        if (verify().pop())
            verify().pop()->close();
        return sounding;
    }

private:
    QTemporaryDir resources_;
};

void place_wav(Wav kind, const QString& path)
{
    if (kind == Wav::Good)
        ASSERT_TRUE(QFile::copy(good_wav(), path));
    else if (kind == Wav::Damaged)
        write_file(path, DAMAGED_WAV);
}

} // namespace

TEST_P(WinSoundTest, ResourceFolderFirstThenDataFolder)
{
    const WinSoundCase& c = GetParam();
    ASSERT_TRUE(QFileInfo::exists(good_wav()));
    settle_paths(resources());
    place_wav(c.in_resources, QDir(resources()).filePath("win.wav"));
    place_wav(c.in_data_folder, paths().win_sound_path);

    const bool sounding = claim_sounds();
    EXPECT_EQ(app->audio_enabled(), c.audio_enabled);
    EXPECT_EQ(sounding, c.has_win_sound);
    // The console is built either way.
    EXPECT_NE(button("btn_play_pause"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lookup, WinSoundTest,
    ::testing::Values(WinSoundCase { "neither", Wav::None, Wav::None, true, false },
        WinSoundCase { "resources_only", Wav::Good, Wav::None, true, true },
        WinSoundCase { "data_folder_only", Wav::None, Wav::Good, true, true },
        // The resource folder's file wins, so a damaged data-folder copy is never read...
        WinSoundCase { "both_resources_good", Wav::Good, Wav::Damaged, true, true },
        // ...and a damaged resource file is not rescued by a good one in the data folder.
        WinSoundCase { "resources_damaged", Wav::Damaged, Wav::Good, false, false },
        WinSoundCase { "data_folder_damaged", Wav::None, Wav::Damaged, false, false }),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Settings after start ----

using SettingsTest = AppTest;

TEST_F(SettingsTest, ControlsShowTheDefaultsAndEditsReachTheFields)
{
    make_app();
    const auto entry = [&](const char* name) { return window->findChild<QLineEdit*>(name); };
    const std::pair<const char*, const char*> entries[] = {
        { "ent_play_duration", "42" },
        { "ent_start_offset", "30" },
        { "ent_reveal_time", "15" },
        { "ent_fade_in_time", "1.0" },
        { "ent_fade_out_time", "1.0" },
    };
    for (const auto& [name, text] : entries) {
        ASSERT_NE(entry(name), nullptr) << name;
        EXPECT_EQ(entry(name)->text(), text) << name;
    }
    auto* tv_font = window->findChild<QSlider*>("slider_tv_font");
    auto* card_font = window->findChild<QSlider*>("slider_card_font");
    auto* auto_play = window->findChild<QCheckBox*>("chk_auto_play");
    auto* one = window->findChild<QRadioButton*>("radio_layout_1");
    auto* two = window->findChild<QRadioButton*>("radio_layout_2");
    ASSERT_TRUE(tv_font && card_font && auto_play && one && two);
    EXPECT_EQ(tv_font->value(), 60);
    EXPECT_EQ(tv_font->minimum(), 30);
    EXPECT_EQ(tv_font->maximum(), 100);
    EXPECT_EQ(card_font->value(), 11);
    EXPECT_EQ(card_font->minimum(), 8);
    EXPECT_EQ(card_font->maximum(), 16);
    EXPECT_TRUE(auto_play->isChecked());
    EXPECT_TRUE(two->isChecked());
    EXPECT_FALSE(one->isChecked());
    EXPECT_EQ(round().pattern().name, "SINGLE BINGO");

    // Every edit that reads as a number of its range changes its setting at once; any other
    // text is not taken, and the setting keeps its number.
    entry("ent_play_duration")->setText("7.5");
    entry("ent_start_offset")->setText("");
    entry("ent_reveal_time")->setText("soon");
    entry("ent_fade_in_time")->setText("0.25");
    entry("ent_fade_out_time")->setText("2");
    tv_font->setValue(85);
    card_font->setValue(16);
    auto_play->setChecked(false);
    one->setChecked(true);
    const Settings& s = app->settings().get();
    EXPECT_EQ(s.play_duration.text, "7.5");
    EXPECT_EQ(s.start_offset.text, "30");
    EXPECT_EQ(s.reveal_time.text, "15");
    EXPECT_EQ(s.fade_in_time.text, "0.25");
    EXPECT_EQ(s.fade_out_time.text, "2");
    // Each text is read once, where it is typed: whole numbers drop their fraction.
    EXPECT_EQ(s.play_duration.value, 7);
    EXPECT_EQ(s.start_offset.value, 30);
    EXPECT_EQ(s.reveal_time.value, 15);
    EXPECT_EQ(s.fade_in_time.value, 0.25);
    EXPECT_EQ(s.fade_out_time.value, 2.0);
    EXPECT_EQ(s.tv_font_size, 85);
    EXPECT_EQ(s.card_font_size, 16);
    EXPECT_FALSE(s.auto_play_active);
    EXPECT_EQ(layout_text(s.print_layout), "1");
    two->setChecked(true);
    EXPECT_EQ(layout_text(app->settings().get().print_layout), "2");
}

TEST(NumberReading, WholeNumbersDropTheFractionAndBadTextFails)
{
    struct Case
    {
        const char* text;
        std::optional<long long> whole;
        std::optional<double> real;
    };
    const Case cases[] = {
        { "42", 42, 42.0 },
        { "42.9", 42, 42.9 },
        { "-3.7", -3, -3.7 },
        { "0.5", 0, 0.5 },
        { "1.0", 1, 1.0 },
        { " 15 ", 15, 15.0 },
        { "+8", 8, 8.0 },
        { "1e2", 100, 100.0 },
        { ".5", 0, 0.5 },
        { "", std::nullopt, std::nullopt },
        { "   ", std::nullopt, std::nullopt },
        { "abc", std::nullopt, std::nullopt },
        { "12abc", std::nullopt, std::nullopt },
        { "1,5", std::nullopt, std::nullopt },
        { "1.2.3", std::nullopt, std::nullopt },
        { "-", std::nullopt, std::nullopt },
        { "inf", std::nullopt, std::nullopt },
        { "nan", std::nullopt, std::nullopt },
        { "1e400", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_whole_number(QString::fromUtf8(c.text)), c.whole);
        const auto real = read_real_number(QString::fromUtf8(c.text));
        ASSERT_EQ(real.has_value(), c.real.has_value());
        if (real) {
            EXPECT_DOUBLE_EQ(*real, *c.real);
        }
    }
}
