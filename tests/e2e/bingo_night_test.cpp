// One whole bingo night, driven as a host drives it: through the buttons, entries, sliders, radio
// buttons, check box and game drop-down of the real control window, with a folder of real tagged
// songs under a temporary HOME, the real mixer on the dummy audio driver, the printed PDF read
// back with poppler and the guest screen's own frames. The first night answers scripted dialogs;
// the second answers the real Qt dialogs the way a host does, by pressing their buttons.
//
// No check depends on the machine's speed: every wait is for a state, with a generous limit and
// a message naming what never came. The two short pauses that show a song does not start are
// longer than the automatic advance's delay, so they catch an advance that was not withdrawn.
#include "app/startup.h"
#include "common/brand.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "guest/ui/guest_window.h"
#include "library/play_order.h"
#include "tests/cards/pdf_probe.h"
#include "tests/e2e/dialog_host.h"
#include "tests/support/app_fixture.h"
#include "tests/support/tagged_song.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <SDL_mixer.h>
#include <algorithm>
#include <deque>
#include <map>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace tunelot;
using namespace tunelot::testing;

namespace {

constexpr int SONGS = 26;
// Every wait is for a state; the limit only keeps a broken build from hanging, and is generous
// for a busy machine.
constexpr int WAIT_MS = 20000;

const QString SLATE = QStringLiteral("#475569");
const QString STOP_QUESTION
    = QStringLiteral("\u26A0\uFE0F WARNING \u26A0\uFE0F\n\nStop game and RESET session?");
const QString RESET_QUESTION = QStringLiteral("\u26A0\uFE0F MASTER RESET \u26A0\uFE0F\n"
                                              "This will permanently DELETE ALL data (libraries "
                                              "and cards). Continue?");
const QString NOT_FOUND = QStringLiteral("Card ID not found in library.");
const QString NO_WIN = QStringLiteral("Card found, but does not match current pattern.");

QString tune(int n)
{
    return QStringLiteral("Tune %1").arg(n, 2, 10, QLatin1Char('0'));
}

// The game's folder, made from the one committed song: songs 1 to 25 tagged "Tune NN" under file
// names that would clean to other titles, the last five in a sub-folder; song 26 untagged, so
// its title comes from its cleaned file name "26 - Tune_26 (Radio Edit).mp3".
void make_song_folder(const QString& folder)
{
    const QString source = QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/encore")));
    for (int n = 1; n <= SONGS; ++n) {
        const bool tagged = n < SONGS;
        const QString name = tagged ? QStringLiteral("%1%2 - Various - take %2.mp3")
                                          .arg(n > 20 ? QStringLiteral("encore/") : QString())
                                          .arg(n, 2, 10, QLatin1Char('0'))
                                    : QStringLiteral("%1 - Tune_%1 (Radio Edit).mp3").arg(n);
        const QString path = QDir(folder).filePath(name);
        ASSERT_TRUE(QFile::copy(source, path)) << path.toStdString();
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(retag(path, tagged ? std::optional<QString>(tune(n)) : std::nullopt));
    }
}

QStringList all_tunes()
{
    QStringList titles;
    for (int n = 1; n <= SONGS; ++n)
        titles << tune(n);
    return titles;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList tree_titles(const QTreeWidget* tree)
{
    QStringList titles;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        titles << tree->topLevelItem(i)->text(0);
    return titles;
}

QStringList list_rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Where each "CARD # n" stands in a PDF: its page and the top of its line (from the page top).
struct PrintedNumber
{
    int page = -1;
    double top = 0;
};

std::map<int, PrintedNumber> printed_card_numbers(const std::vector<PdfWord>& words)
{
    std::map<int, PrintedNumber> found;
    for (size_t i = 0; i + 2 < words.size(); ++i) {
        if (words[i].text == QLatin1String("CARD") && words[i + 1].text == QLatin1String("#"))
            found[words[i + 2].text.toInt()] = { words[i].page, words[i].y_min };
    }
    return found;
}

// The two-digit title numbers printed in one card's half of a page ("TUNE 07" → "07").
QStringList printed_title_numbers(
    const std::vector<PdfWord>& words, int page, double from_top, double to_top)
{
    static const QRegularExpression two_digits(QStringLiteral("^\\d\\d$"));
    QStringList numbers;
    for (const PdfWord& w : words)
        if (w.page == page && w.y_min >= from_top && w.y_max <= to_top
            && two_digits.match(w.text).hasMatch())
            numbers << w.text;
    return sorted(numbers);
}

QStringList title_numbers(const QStringList& titles)
{
    QStringList numbers;
    for (const QString& title : titles)
        numbers << title.right(2);
    return sorted(numbers);
}

} // namespace

class BingoNight : public AppTest
{
protected:
    void SetUp() override
    {
        // The program's own pictures and win sound, as they ship (the fixture's paths).
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        music = QDir(home()).filePath(QStringLiteral("music"));
        make_song_folder(music);
    }

    // Starts the program as the host does: a new main window and application object over what
    // is stored under HOME. Scripted dialogs, or the real Qt ones.
    TavixBingoApp& start_program(bool real_dialogs = false)
    {
        app.reset();
        window.reset();
        window = std::make_unique<QMainWindow>();
        app = std::make_unique<TavixBingoApp>(
            window.get(), paths(), real_dialogs ? nullptr : &dialogs);
        // The PDF viewer must not start: the documents it would open are recorded instead.
        cards().set_document_opener([this](const QString& path) {
            opened.append(path);
            return true;
        });
        window->show();
        return *app;
    }

    QWidget* control_window() const { return window->centralWidget(); }

    // The one button (push button, radio button or check box) with this text in scope.
    static QAbstractButton* find_button(QWidget* scope, const QString& text)
    {
        QAbstractButton* found = nullptr;
        for (QAbstractButton* button : scope->findChildren<QAbstractButton*>()) {
            if (button->text() != text)
                continue;
            if (found)
                return nullptr; // not one button: a test of the wrong control
            found = button;
        }
        return found;
    }

    // Presses a button that the host can see and use.
    [[nodiscard]] static ::testing::AssertionResult press(QWidget* scope, const QString& text)
    {
        if (!scope)
            return ::testing::AssertionFailure() << "no window to find " << text.toStdString();
        QAbstractButton* button = find_button(scope, text);
        if (!button)
            return ::testing::AssertionFailure() << "no single button " << text.toStdString();
        if (!button->isVisible() || !button->isEnabled())
            return ::testing::AssertionFailure() << text.toStdString() << " cannot be pressed";
        button->click();
        return ::testing::AssertionSuccess();
    }

    // Presses a control of the control window, then lets what the command left in the
    // background (a save, a print batch, a folder walk) finish, as a host's pace does.
    [[nodiscard]] ::testing::AssertionResult press(const QString& text)
    {
        ::testing::AssertionResult pressed = press(control_window(), text);
        if (pressed && !settle(WAIT_MS))
            return ::testing::AssertionFailure() << text.toStdString() << " never finished";
        return pressed;
    }

    // Types into an entry as the host does: select what is there, delete it, type.
    static void type_into(QLineEdit* entry, const QString& text)
    {
        ASSERT_NE(entry, nullptr);
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClicks(entry, text);
        EXPECT_EQ(entry->text(), text);
    }

    void type_setting(const char* name, const QString& text)
    {
        type_into(control_window()->findChild<QLineEdit*>(QLatin1String(name)), text);
    }

    // Picks a game from the drop-down's list with the mouse.
    [[nodiscard]] ::testing::AssertionResult choose_game(const QString& name)
    {
        QComboBox* combo = library().game_selector();
        const int row = combo->findText(name);
        if (row < 0)
            return ::testing::AssertionFailure()
                << "the drop-down offers no " << name.toStdString();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        if (!wait_until([&] { return list->isVisible(); }, WAIT_MS))
            return ::testing::AssertionFailure() << "the drop-down's list never opened";
        // The open list ignores a button release that follows its opening by less than a
        // double-click interval (the release of the click that opened it).
        pump(QApplication::doubleClickInterval() + 100);
        const QRect cell = list->visualRect(list->model()->index(row, combo->modelColumn()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        if (!wait_until([&] { return !list->isVisible(); }, WAIT_MS))
            return ::testing::AssertionFailure() << "the drop-down's list never closed";
        return ::testing::AssertionSuccess();
    }

    // The next game chosen queues its songs shuffled, but with the songs of these titles in
    // `game` first, in this order; their positions in the game's list.
    std::deque<int> queue_first(const QString& game, const QStringList& titles)
    {
        std::deque<int> first;
        const SongList& songs = **library().games().find(game);
        for (const QString& title : titles)
            for (int i = 0; i < int(songs.size()); ++i)
                if (songs[size_t(i)].title == title)
                    first.push_back(i);
        EXPECT_EQ(first.size(), size_t(titles.size()));
        round().set_play_order([first](int n) {
            std::deque<int> queue = first;
            for (int position : shuffled_positions(n))
                if (std::find(queue.begin(), queue.end(), position) == queue.end())
                    queue.push_back(position);
            return queue;
        });
        return first;
    }

    // "Song: k / n" → k.
    int songs_started() const
    {
        static const QRegularExpression counter(QStringLiteral("^Song: (\\d+) / (\\d+)$"));
        const QRegularExpressionMatch m = counter.match(counter_text());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QString counter_text() const { return text_of("lbl_song_counter"); }
    QStringList history_rows() const { return list_rows(control<QListWidget>("history_list")); }
    QString mode_text() const { return round().pattern().name; }
    const Settings& settings() const { return app->settings().get(); }

    bool dialog_open() const { return verify().pop() && verify().pop()->isVisible(); }

    // The guest screen's last frame.
    const GuestCanvas* guest_canvas() const
    {
        GuestWindow* screen = guest().second_window();
        return screen ? screen->canvas() : nullptr;
    }

    // A text item of the guest screen's last frame, in that colour when one is given.
    const FrameItem* guest_text(const QString& text, GuestLayer layer = GuestLayer::content,
        const std::optional<QColor>& fill = std::nullopt) const
    {
        const GuestCanvas* canvas = guest_canvas();
        if (!canvas)
            return nullptr;
        const FrameItems& items
            = layer == GuestLayer::content ? canvas->content() : canvas->static_ui();
        for (const FrameItem& item : items)
            if (item.kind == GuestItemKind::text && item.text == text
                && (!fill || item.fill == *fill))
                return &item;
        return nullptr;
    }

    int guest_text_count(const QString& text) const
    {
        const GuestCanvas* canvas = guest_canvas();
        int count = 0;
        if (canvas)
            for (const FrameItem& item : canvas->content())
                count += item.kind == GuestItemKind::text && item.text == text;
        return count;
    }

    int guest_marked_cells() const
    {
        const GuestCanvas* canvas = guest_canvas();
        int marked = 0;
        if (canvas)
            for (const FrameItem& item : canvas->content())
                if (item.kind == GuestItemKind::rectangle && item.fill == QColor("#15803d"))
                    ++marked;
        return marked;
    }

    const CardRecord* card(const QString& game, const QString& number) const
    {
        return find_card(card_store().cards(), game, number);
    }

    // The last message shown through the scripted dialogs.
    ShownMessage last_message() const
    {
        return dialogs.shown.empty() ? ShownMessage {} : dialogs.shown.back();
    }

    // Claims a card in the open verification dialog as the host does.
    void verify_card(const QString& typed)
    {
        ASSERT_TRUE(dialog_open());
        type_into(verify().card_entry(), typed);
        ASSERT_TRUE(press(verify().pop(), QStringLiteral("VERIFY CARD")));
    }

    QString music;
    QStringList opened;
};

TEST_F(BingoNight, AWholeNightThroughTheControlWindow)
{
    const QString game = QStringLiteral("Friday Night");
    start_program();
    ASSERT_TRUE(app->audio_enabled()) << "the mixer must open on the dummy driver";
    EXPECT_EQ(library().game_selector()->count(), 0);

    // ---- The host adds the folder of songs as a game ----
    dialogs.folders.push_back(music);
    dialogs.texts.push_back(game);
    ASSERT_TRUE(press(QStringLiteral("+ ADD FOLDER")));
    EXPECT_EQ(library().game_selector()->currentText(), game);
    EXPECT_EQ(sorted(tree_titles(library().song_list())), all_tunes())
        << "tag titles, and the cleaned file name for the untagged song";
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 26"));
    EXPECT_TRUE(QFileInfo::exists(paths().library_file));

    // ---- Two sheets of two cards, titles one point smaller ----
    ASSERT_TRUE(press(QStringLiteral("2 Cards / Sheet")));
    EXPECT_EQ(layout_text(settings().print_layout), QStringLiteral("2"));
    auto* card_font = control_window()->findChild<QSlider*>(QStringLiteral("slider_card_font"));
    ASSERT_NE(card_font, nullptr);
    QTest::keyClick(card_font, Qt::Key_Left);
    EXPECT_EQ(settings().card_font_size, 10);
    dialogs.integers.push_back(2);
    ASSERT_TRUE(press(QStringLiteral("GENERATE PDF CARDS")));
    ASSERT_FALSE(dialogs.of_kind("integer").empty());
    EXPECT_EQ(dialogs.of_kind("integer").back().text,
        QStringLiteral("How many sheets (2 cards per sheet)?"));
    EXPECT_EQ(last_message().kind, QStringLiteral("info"));
    EXPECT_EQ(last_message().title, QStringLiteral("Success"));
    EXPECT_EQ(last_message().text,
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\nFriday_Night_Cards_1_to_4.pdf"));
    const QString pdf = QDir(home()).filePath(
        QStringLiteral("Desktop/TAVIX_Bingo_Cards/Friday_Night_Cards_1_to_4.pdf"));
    EXPECT_EQ(opened, QStringList { pdf }) << "the viewer is asked to open the document once";
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(pdf_pages(pdf), 2);

    const std::vector<PdfWord> words = pdf_words(pdf);
    const std::map<int, PrintedNumber> numbers = printed_card_numbers(words);
    ASSERT_EQ(numbers.size(), 4u) << "the PDF names cards 1 to 4";
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(numbers.count(n)) << "card " << n;
        EXPECT_EQ(numbers.at(n).page, (n - 1) / 2) << "card " << n;
    }
    EXPECT_LT(numbers.at(1).top, numbers.at(2).top) << "the lower number is the upper card";
    EXPECT_LT(numbers.at(3).top, numbers.at(4).top);
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                  [](const PdfWord& w) { return w.text == QLatin1String("FRIDAY"); }),
        4);

    for (int n = 1; n <= 4; ++n) {
        const CardRecord* record = card(game, QString::number(n));
        ASSERT_NE(record, nullptr) << "card " << n;
        ASSERT_EQ(record->size(), 25);
        EXPECT_EQ(QSet<QString>(record->begin(), record->end()).size(), 25);
        for (const QString& title : *record)
            EXPECT_TRUE(all_tunes().contains(title)) << title.toStdString();
    }
    // What card 1 shows on paper is what is recorded under its number (the upper half of page 1
    // lies above 396 pt from the top, the lower half below it).
    EXPECT_EQ(printed_title_numbers(words, 0, 0, 396), title_numbers(*card(game, "1")));
    EXPECT_EQ(printed_title_numbers(words, 0, 396, 792), title_numbers(*card(game, "2")));
    EXPECT_TRUE(QFileInfo::exists(paths().cards_file));
    const GameCards printed = *app->card_store().cards().find(game);

    // ---- The next evening: the program starts again over what it stored ----
    start_program();
    ASSERT_EQ(library().game_selector()->count(), 1);
    EXPECT_TRUE(library().game_selector()->currentText().isEmpty());
    EXPECT_EQ(library().song_list()->topLevelItemCount(), 0);
    for (const QString& number : printed.keys())
        EXPECT_EQ(*card(game, number), *printed.find(number)) << "card " << number.toStdString();

    // A win must not hang on luck: the game's songs are queued in a shuffled order with the five
    // titles of card 1's top row first (the host cannot steer the order; this stands for a night
    // on which they happen to come early). Everything else is played as it comes.
    const CardRecord card_one = *card(game, "1");
    const QStringList top_row = card_one.mid(0, 5);
    const std::deque<int> top_positions = queue_first(game, top_row);
    ASSERT_TRUE(choose_game(game));
    EXPECT_EQ(sorted(tree_titles(library().song_list())), all_tunes());
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 26"));
    ASSERT_EQ(round().play_queue().size(), size_t(SONGS));
    EXPECT_EQ(std::deque<int>(round().play_queue().begin(), round().play_queue().begin() + 5),
        top_positions);

    // Short settings, typed into the entries; the smallest TV font.
    type_setting("ent_start_offset", QStringLiteral("0"));
    type_setting("ent_play_duration", QStringLiteral("1"));
    type_setting("ent_reveal_time", QStringLiteral("0"));
    type_setting("ent_fade_in_time", QStringLiteral("0"));
    type_setting("ent_fade_out_time", QStringLiteral("0"));
    EXPECT_EQ(settings().play_duration.text, QStringLiteral("1"));
    EXPECT_EQ(settings().reveal_time.text, QStringLiteral("0"));
    EXPECT_EQ(settings().start_offset.text, QStringLiteral("0"));
    auto* tv_font = control_window()->findChild<QSlider*>(QStringLiteral("slider_tv_font"));
    ASSERT_NE(tv_font, nullptr);
    QTest::keyClick(tv_font, Qt::Key_Home);
    EXPECT_EQ(settings().tv_font_size, 30);
    auto* auto_play = qobject_cast<QCheckBox*>(find_button(control_window(), "AUTO-PLAY"));
    ASSERT_NE(auto_play, nullptr);
    EXPECT_TRUE(auto_play->isChecked() && settings().auto_play_active);

    // ---- The guest screen ----
    ASSERT_TRUE(press(QStringLiteral("OPEN TV SCREEN")));
    ASSERT_TRUE(guest().second_window() && guest().second_window()->isVisible());
    EXPECT_EQ(guest().second_window()->windowTitle(), QStringLiteral("Guest Screen"));
    EXPECT_NE(guest_text(QString::fromLatin1(MODE_SINGLE), GuestLayer::static_ui), nullptr);
    EXPECT_NE(guest_text(QString::fromLatin1(BRAND_CAPTION), GuestLayer::static_ui), nullptr);

    // ---- Song 1: started by hand, revealed at once, counted down, ended ----
    ASSERT_TRUE(press(QStringLiteral("NEXT SONG >>")));
    // The sound begins once its clip is decoded; the titles and the counter change at once.
    ASSERT_TRUE(wait_until([&] { return !playback().song_start_pending(); }, WAIT_MS));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("PLAYING: ") + top_row[0]);
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 1 / 26"));
    EXPECT_EQ(button("btn_play_pause")->text(), QStringLiteral("PAUSE"));
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_TRUE(round().played_song_titles().contains(top_row[0]));
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }, WAIT_MS)) << "no reveal";
    EXPECT_EQ(history_texts(round().played_history()),
        QStringList { QStringLiteral("#1: ") + top_row[0] });
    EXPECT_EQ(history_rows(), history_texts(round().played_history()));
    EXPECT_TRUE(wait_until(
        [&] { return guest_text(top_row[0], GuestLayer::content, QColor(TAVIX_PINK)); }, WAIT_MS))
        << "the guest screen never showed the revealed title";

    QStringList ticks;
    ASSERT_TRUE(wait_until([&] { return text_of("lbl_countdown") != "TIMER: 00.0"; }, WAIT_MS))
        << "no countdown tick";
    ASSERT_TRUE(wait_until(
        [&] {
            const QString text = text_of("lbl_countdown");
            if (ticks.isEmpty() || ticks.back() != text)
                ticks << text;
            return !round().is_playing();
        },
        WAIT_MS))
        << "the play time of 1 s never ended";
    ASSERT_GE(ticks.size(), 2);
    EXPECT_EQ(ticks.back(), QStringLiteral("TIMER: 00.0")) << "the end of the play time";
    ticks.removeLast();
    static const QRegularExpression tick_form(QStringLiteral("^TIMER: (0|[1-9]\\d*)\\.\\d$"));
    double previous = 1.0;
    for (const QString& tick : std::as_const(ticks)) {
        const QRegularExpressionMatch m = tick_form.match(tick);
        ASSERT_TRUE(m.hasMatch()) << tick.toStdString();
        const double left = tick.mid(7).toDouble();
        EXPECT_LE(left, previous) << "the countdown never goes up";
        previous = left;
    }

    // ---- Song 2 comes by itself (AUTO-PLAY) ----
    ASSERT_TRUE(wait_until([&] { return songs_started() >= 2; }, WAIT_MS))
        << "the automatic advance never started song 2";
    ASSERT_TRUE(wait_until([&] { return round().played_history().size() >= 2; }, WAIT_MS));
    const QStringList first_two
        = history_texts(round().played_history()).mid(round().played_history().size() - 2);
    EXPECT_EQ(first_two,
        QStringList({ QStringLiteral("#2: ") + top_row[1], QStringLiteral("#1: ") + top_row[0] }));
    EXPECT_EQ(history_rows(), history_texts(round().played_history()));
    EXPECT_TRUE(
        wait_until([&] { return guest_text(top_row[0]) && guest_text(top_row[1]); }, WAIT_MS))
        << "the guest screen's list lacks the titles played";

    // ---- A claim that does not win: card 3, right after song 2's time ran out ----
    ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }, WAIT_MS))
        << "song 2's play time never ended";
    const int started_before_claim = songs_started();
    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(QApplication::activeModalWidget(), verify().pop()) << "it holds the control window";
    EXPECT_EQ(verify().pop()->windowTitle(), QStringLiteral("WINNER VERIFICATION"));
    EXPECT_NE(find_button(verify().pop(), QStringLiteral("CONTINUE CURRENT ROUND")), nullptr);
    bool pattern_shown = false;
    for (QLabel* label : verify().pop()->findChildren<QLabel*>())
        pattern_shown |= label->text() == QStringLiteral("CURRENT PATTERN: SINGLE BINGO");
    EXPECT_TRUE(pattern_shown);
    EXPECT_TRUE(round().is_paused());
    EXPECT_EQ(button("btn_play_pause")->text(), QStringLiteral("RESUME"));
    // The automatic advance that the song's end armed must not start a song under the claim:
    // that would change the titles the card is judged against.
    pump(2500);
    EXPECT_EQ(songs_started(), started_before_claim) << "a song started while a claim was open";

    verify_card(QStringLiteral("  003  "));
    EXPECT_EQ(last_message().kind, QStringLiteral("warning"));
    EXPECT_EQ(last_message().title, QStringLiteral("No Win"));
    EXPECT_EQ(last_message().text, NO_WIN);
    EXPECT_TRUE(round().winner_check().active);
    EXPECT_EQ(round().winner_check().card_number, 3);
    EXPECT_EQ(round().winner_check().titles, *card(game, "3"));
    EXPECT_TRUE(wait_until([&] { return guest_text("WINNER CHECK: CARD #3"); }, WAIT_MS))
        << "the guest screen never showed card 3";

    verify_card(QStringLiteral("99"));
    EXPECT_EQ(last_message().kind, QStringLiteral("error"));
    EXPECT_EQ(last_message().text, NOT_FOUND);
    EXPECT_EQ(round().winner_check().card_number, 3) << "a card not found leaves the grid shown";
    EXPECT_TRUE(round().winner_check().active);

    // Continuing a song whose time ran out ends it again at once, and AUTO-PLAY goes on.
    ASSERT_TRUE(press(verify().pop(), QStringLiteral("CONTINUE CURRENT ROUND")));
    EXPECT_FALSE(dialog_open());
    EXPECT_FALSE(round().winner_check().active);
    EXPECT_FALSE(round().is_paused());
    EXPECT_EQ(mode_text(), QString::fromLatin1(MODE_SINGLE));
    EXPECT_TRUE(wait_until([&] { return !guest_text("WINNER CHECK: CARD #3"); }, WAIT_MS));
    ASSERT_TRUE(wait_until([&] { return songs_started() > started_before_claim; }, WAIT_MS))
        << "after the claim the game never went on";

    // ---- Songs by hand until card 1's top row is complete, with a talk-over across them ----
    ASSERT_TRUE(press(QStringLiteral("TALKOVER")));
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("UNMUTE"));
    EXPECT_EQ(Mix_VolumeMusic(-1), 13) << "a tenth of full volume";
    while (songs_started() < 5) {
        const int before = songs_started();
        ASSERT_TRUE(press(QStringLiteral("NEXT SONG >>")));
        ASSERT_TRUE(wait_until([&] { return songs_started() > before; }, WAIT_MS));
    }
    EXPECT_EQ(Mix_VolumeMusic(-1), 13) << "talk-over stays on across songs";
    ASSERT_TRUE(press(QStringLiteral("UNMUTE")));
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("TALKOVER"));
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    for (const QString& title : top_row)
        EXPECT_TRUE(round().played_song_titles().contains(title)) << title.toStdString();
    ASSERT_TRUE(wait_until(
        [&] { return round().played_history().size() == round().played_song_titles().size(); },
        WAIT_MS));
    EXPECT_EQ(history_rows(), history_texts(round().played_history()));
    EXPECT_TRUE(history_entry_text(round().played_history().front())
                    .startsWith(QStringLiteral("#%1: ").arg(round().played_history().size())));

    // ---- The winning claim: card 1, with the win sound over the paused song ----
    bool sound_while_box = false;
    bool music_paused_while_box = false;
    dialogs.on_message = [&](const ShownMessage& shown) {
        if (shown.title == QLatin1String("BINGO!")) {
            sound_while_box = Mix_Playing(-1) > 0;
            music_paused_while_box = Mix_PausedMusic() == 1;
        }
    };
    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    verify_card(QStringLiteral("1"));
    dialogs.on_message = nullptr;
    EXPECT_EQ(last_message().kind, QStringLiteral("info"));
    EXPECT_EQ(last_message().title, QStringLiteral("BINGO!"));
    EXPECT_EQ(last_message().text, QStringLiteral("CARD #1 IS A SINGLE BINGO WINNER!"));
    EXPECT_TRUE(sound_while_box) << "the win sound plays while the verdict is shown";
    EXPECT_TRUE(music_paused_while_box);
    const auto played_on_card_one = std::count_if(card_one.begin(), card_one.end(),
        [&](const QString& title) { return round().played_song_titles().contains(title); });
    EXPECT_TRUE(wait_until(
        [&] {
            return guest_text("WINNER CHECK: CARD #1")
                && guest_marked_cells() == int(played_on_card_one);
        },
        WAIT_MS))
        << "the guest screen's grid marks card 1's " << played_on_card_one << " played titles";

    // ---- Continue to DOUBLE ----
    ASSERT_TRUE(press(verify().pop(), QStringLiteral("Continue to DOUBLE")));
    EXPECT_EQ(mode_text(), QString::fromLatin1(MODE_DOUBLE));
    EXPECT_EQ(button_background(button("btn_double")), QString::fromLatin1(TAVIX_PINK));
    EXPECT_EQ(button_background(button("btn_single")), SLATE);
    EXPECT_EQ(button_background(button("btn_blackout")), SLATE);
    EXPECT_NE(guest_text(QString::fromLatin1(MODE_DOUBLE), GuestLayer::static_ui), nullptr)
        << "the guest screen shows the new pattern at once";
    EXPECT_FALSE(round().winner_check().active);
    EXPECT_FALSE(dialog_open());
    EXPECT_FALSE(round().is_paused());

    // Card 1 again, now under DOUBLE: one line is not two. A second line needs at least nine
    // titles played, and the dialog's pause keeps the count where it is.
    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    ASSERT_LE(round().played_song_titles().size(), 8);
    pattern_shown = false;
    for (QLabel* label : verify().pop()->findChildren<QLabel*>())
        pattern_shown |= label->text() == QStringLiteral("CURRENT PATTERN: DOUBLE BINGO");
    EXPECT_TRUE(pattern_shown);
    verify_card(QStringLiteral("1"));
    EXPECT_EQ(last_message().title, QStringLiteral("No Win"));
    // The close box: the song stays paused, the grid and the pattern stay.
    verify().pop()->close();
    EXPECT_FALSE(dialog_open());
    EXPECT_TRUE(round().is_paused());
    EXPECT_TRUE(round().winner_check().active);
    EXPECT_EQ(mode_text(), QString::fromLatin1(MODE_DOUBLE));
    button("btn_play_pause")->click();
    EXPECT_FALSE(round().is_paused());
    // The resume is written to the show journal in the background; it lands before Stop, whose
    // checks below look at the guest screen before its next frame.
    ASSERT_TRUE(settle(WAIT_MS));

    // ---- Stop, answered yes ----
    dialogs.yes_no.push_back(true);
    ASSERT_TRUE(press(QStringLiteral("STOP")));
    EXPECT_EQ(last_message().kind, QStringLiteral("question"));
    EXPECT_EQ(last_message().title, QStringLiteral("Stop"));
    EXPECT_EQ(last_message().text, STOP_QUESTION);
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(round().current_song().has_value());
    EXPECT_TRUE(round().played_history().isEmpty());
    EXPECT_TRUE(round().played_song_titles().isEmpty());
    EXPECT_EQ(control<QListWidget>("history_list")->count(), 0);
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 26"));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("READY"));
    EXPECT_EQ(button("btn_play_pause")->text(), QStringLiteral("PLAY"));
    EXPECT_EQ(text_of("lbl_countdown"), QStringLiteral("TIMER: 00.0"));
    EXPECT_EQ(guest().scroll_y(), 600);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(mode_text(), QString::fromLatin1(MODE_DOUBLE));
    EXPECT_EQ(round().play_queue().size(), size_t(SONGS)) << "a fresh order of every song";
    // Whatever the last song left pending (its end, an automatic advance) starts nothing now.
    pump(2500);
    EXPECT_EQ(songs_started(), 0);
    EXPECT_FALSE(round().current_song().has_value());
    // The grid of card 1 is still up (the close box left it), so each of its titles is on the
    // guest screen once, in its cell; the list of titles played starts empty.
    for (const QString& title : top_row)
        EXPECT_EQ(guest_text_count(title), 1) << title.toStdString();

    // ---- MASTER RESET, answered yes ----
    dialogs.yes_no.push_back(true);
    ASSERT_TRUE(press(QStringLiteral("MASTER RESET")));
    ASSERT_GE(dialogs.shown.size(), 2u);
    const ShownMessage question = dialogs.shown[dialogs.shown.size() - 2];
    EXPECT_EQ(question.title, QStringLiteral("MASTER RESET"));
    EXPECT_EQ(question.text, RESET_QUESTION);
    EXPECT_EQ(last_message().kind, QStringLiteral("info"));
    EXPECT_EQ(last_message().title, QStringLiteral("Reset"));
    EXPECT_EQ(last_message().text, QStringLiteral("System wiped clean."));
    EXPECT_EQ(library().game_selector()->count(), 0);
    EXPECT_TRUE(library().game_selector()->currentText().isEmpty());
    EXPECT_EQ(library().song_list()->topLevelItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(paths().library_file));
    EXPECT_FALSE(QFileInfo::exists(paths().cards_file));
    EXPECT_TRUE(QFileInfo(paths().data_folder).isDir());
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "printed sheets stay";

    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    verify_card(QStringLiteral("1"));
    EXPECT_EQ(last_message().text, NOT_FOUND) << "no card survives the reset";
    verify().pop()->close();

    // ---- The same folder again: card numbers start at 1 ----
    dialogs.folders.push_back(music);
    dialogs.texts.push_back(game);
    ASSERT_TRUE(press(QStringLiteral("+ ADD FOLDER")));
    ASSERT_EQ(library().game_selector()->currentText(), game);
    ASSERT_TRUE(press(QStringLiteral("1 Card / Sheet")));
    EXPECT_EQ(layout_text(settings().print_layout), QStringLiteral("1"));
    dialogs.integers.push_back(1);
    ASSERT_TRUE(press(QStringLiteral("GENERATE PDF CARDS")));
    EXPECT_EQ(dialogs.of_kind("integer").back().text,
        QStringLiteral("How many cards (1 card per sheet)?"));
    EXPECT_EQ(last_message().text,
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\nFriday_Night_Cards_1_to_1.pdf"));
    ASSERT_NE(app->card_store().cards().find(game), nullptr);
    EXPECT_EQ(app->card_store().cards().find(game)->keys(), QStringList { QStringLiteral("1") });
    const QString again = QDir(home()).filePath(
        QStringLiteral("Desktop/TAVIX_Bingo_Cards/Friday_Night_Cards_1_to_1.pdf"));
    EXPECT_EQ(pdf_pages(again), 1);
    EXPECT_EQ(printed_card_numbers(pdf_words(again)).count(1), 1u);
    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    verify_card(QStringLiteral("3"));
    EXPECT_EQ(last_message().text, NOT_FOUND) << "an old number is not found";
    verify().pop()->close();

    // Nothing else went wrong along the way.
    for (const ShownMessage& shown : dialogs.of_kind("error"))
        EXPECT_EQ(shown.text, NOT_FOUND) << shown.title.toStdString();
}

// The real Qt dialogs, answered by pressing their buttons: the folder chooser and the name
// prompt, the count prompt and "Success", the Stop question raised by a song's end, "BINGO!",
// "Done!" and its Stop question, and the reset's question and box.
TEST_F(BingoNight, TheHostAnswersTheRealDialogs)
{
    const QString game = QStringLiteral("Saturday Quiz");
    start_program(/*real_dialogs=*/true);
    ASSERT_TRUE(app->audio_enabled());
    DialogHost host;
    const auto answered = [&](const char* what) {
        return ::testing::AssertionResult(wait_until([&] { return host.idle(); }, WAIT_MS))
            << "the dialogs of " << what << " were not all shown";
    };

    host.expect(DialogHost::folder_choice(music));
    host.expect(DialogHost::text_prompt(
        QStringLiteral("New Game"), QStringLiteral("Enter Game Name:"), game));
    ASSERT_TRUE(press(QStringLiteral("+ ADD FOLDER")));
    ASSERT_TRUE(answered("adding the folder"));
    ASSERT_EQ(library().game_selector()->currentText(), game);
    EXPECT_EQ(sorted(tree_titles(library().song_list())), all_tunes());

    ASSERT_TRUE(press(QStringLiteral("1 Card / Sheet")));
    host.expect(DialogHost::number_prompt(
        QStringLiteral("Print"), QStringLiteral("How many cards (1 card per sheet)?"), 1));
    host.expect(DialogHost::box(QStringLiteral("Success"),
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\nSaturday_Quiz_Cards_1_to_1.pdf"),
        QMessageBox::Information, QMessageBox::Ok));
    ASSERT_TRUE(press(QStringLiteral("GENERATE PDF CARDS")));
    ASSERT_TRUE(answered("printing"));
    ASSERT_NE(card(game, "1"), nullptr);
    EXPECT_EQ(opened.size(), 1);

    // Long songs for now, AUTO-PLAY off: the host runs through the game by hand.
    type_setting("ent_start_offset", QStringLiteral("0"));
    type_setting("ent_play_duration", QStringLiteral("30"));
    type_setting("ent_reveal_time", QStringLiteral("0"));
    type_setting("ent_fade_in_time", QStringLiteral("0"));
    type_setting("ent_fade_out_time", QStringLiteral("0"));
    ASSERT_TRUE(press(QStringLiteral("AUTO-PLAY")));
    EXPECT_FALSE(settings().auto_play_active);
    for (int n = 1; n < SONGS; ++n) {
        ASSERT_TRUE(press(QStringLiteral("NEXT SONG >>")));
        ASSERT_EQ(songs_started(), n);
    }

    // The last song plays for 1 s; its end asks whether to stop, and the host says no.
    type_setting("ent_play_duration", QStringLiteral("1"));
    host.expect(DialogHost::box(
        QStringLiteral("Stop"), STOP_QUESTION, QMessageBox::Question, QMessageBox::No));
    ASSERT_TRUE(press(QStringLiteral("NEXT SONG >>")));
    EXPECT_EQ(songs_started(), SONGS);
    ASSERT_TRUE(answered("the end of the last song"));
    EXPECT_FALSE(round().is_playing());
    EXPECT_TRUE(round().current_song().has_value()) << "answered no, the song stays ended";
    EXPECT_EQ(text_of("lbl_countdown"), QStringLiteral("TIMER: 00.0"));
    const QStringList tunes = all_tunes();
    EXPECT_EQ(QSet<QString>(tunes.begin(), tunes.end()), round().played_song_titles());

    // Every title has been played: card 1 is a full card. The guest screen is closed, so it
    // opens once the host has closed the verdict.
    ASSERT_TRUE(press(QStringLiteral("BLACKOUT")));
    EXPECT_EQ(mode_text(), QString::fromLatin1(MODE_BLACKOUT));
    bool guest_closed_during_box = false;
    bool sound_during_box = false;
    host.expect(DialogHost::box(QStringLiteral("BINGO!"),
        QStringLiteral("CARD #1 IS A BLACKOUT BINGO WINNER!"), QMessageBox::Information,
        QMessageBox::Ok, [&] {
            guest_closed_during_box = !guest().second_window();
            sound_during_box = Mix_Playing(-1) > 0;
        }));
    ASSERT_TRUE(press(QStringLiteral("BINGO / PAUSE")));
    verify_card(QStringLiteral("1"));
    ASSERT_TRUE(answered("the winning claim"));
    EXPECT_TRUE(guest_closed_during_box);
    EXPECT_TRUE(sound_during_box);
    ASSERT_TRUE(guest().second_window() && guest().second_window()->isVisible())
        << "the guest screen opens after the verdict";
    // From its first frame, drawn as it opens: card 1 with all 25 cells marked.
    EXPECT_NE(guest_text("WINNER CHECK: CARD #1"), nullptr);
    EXPECT_EQ(guest_marked_cells(), 25);

    // The song's time ran out before the claim: continuing ends it again at once, and with
    // AUTO-PLAY off the Stop question comes back.
    host.expect(DialogHost::box(
        QStringLiteral("Stop"), STOP_QUESTION, QMessageBox::Question, QMessageBox::No));
    ASSERT_TRUE(press(verify().pop(), QStringLiteral("CONTINUE CURRENT ROUND")));
    ASSERT_TRUE(answered("continuing an ended song"));
    EXPECT_FALSE(dialog_open());
    EXPECT_FALSE(round().winner_check().active);
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(round().is_paused());
    EXPECT_EQ(text_of("lbl_countdown"), QStringLiteral("TIMER: 00.0"));

    // The queue is empty: "Done!", then Stop, answered yes.
    host.expect(DialogHost::box(
        QStringLiteral("End"), QStringLiteral("Done!"), QMessageBox::Information, QMessageBox::Ok));
    host.expect(DialogHost::box(
        QStringLiteral("Stop"), STOP_QUESTION, QMessageBox::Question, QMessageBox::Yes));
    ASSERT_TRUE(press(QStringLiteral("NEXT SONG >>")));
    ASSERT_TRUE(answered("the end of the game"));
    EXPECT_FALSE(round().current_song().has_value());
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 26"));
    EXPECT_EQ(control<QListWidget>("history_list")->count(), 0);
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("READY"));

    host.expect(DialogHost::box(
        QStringLiteral("MASTER RESET"), RESET_QUESTION, QMessageBox::Question, QMessageBox::Yes));
    host.expect(DialogHost::box(QStringLiteral("Reset"), QStringLiteral("System wiped clean."),
        QMessageBox::Information, QMessageBox::Ok));
    ASSERT_TRUE(press(QStringLiteral("MASTER RESET")));
    ASSERT_TRUE(answered("the reset"));
    EXPECT_EQ(library().game_selector()->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(paths().library_file));
    EXPECT_FALSE(QFileInfo::exists(paths().cards_file));
    EXPECT_TRUE(app->card_store().cards().empty());

    EXPECT_TRUE(host.unexpected().isEmpty());
}
