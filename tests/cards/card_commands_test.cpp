// The print command end to end: the command built as the console builds it (the whole
// application where the test crosses features) under a temporary HOME, the real PDF writer, the
// cards file on disk, and the PDF read back with poppler.
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_numbers.h"
#include "cards/card_store.h"
#include "common/store_writer.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "tests/cards/pdf_probe.h"
#include "tests/support/app_fixture.h"
#include "verify/round_stages.h"

#include <QDateTime>
#include <QRadioButton>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

SongListPtr songs_titled(const QStringList& titles)
{
    auto songs = std::make_shared<SongList>();
    for (const QString& title : titles)
        songs->push_back({ QStringLiteral("/music/") + title + QStringLiteral(".mp3"), title });
    return songs;
}

QStringList numbered_titles(int count, const QString& stem = QStringLiteral("tune"))
{
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles.append(stem + QString::number(i).rightJustified(2, u'0'));
    return titles;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What both fixtures share: a home without the console's resources, the song lists and the
// places the command writes to.
template <class Base> class CardTestBase : public Base
{
protected:
    // The console's resources: none at all unless a test puts pictures there.
    void SetUp() override
    {
        Base::SetUp();
        const QString none = QDir(this->home()).filePath(QStringLiteral("no_resources"));
        ASSERT_TRUE(QDir().mkpath(none));
        this->settle_paths(none);
    }

    // A resource folder holding these pictures as the logo and the QR code; the next console
    // started uses it.
    void use_pictures(const QString& logo, const QString& qr)
    {
        const QDir folder(QDir(this->home()).filePath(QStringLiteral("pictures")));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        ASSERT_TRUE(QFile::copy(logo, folder.filePath(QStringLiteral("logo.png"))));
        ASSERT_TRUE(QFile::copy(qr, folder.filePath(QStringLiteral("qrcode.png"))));
        this->settle_paths(folder.path());
    }

    // The PDF viewer: records what it is asked to open.
    std::function<bool(const QString&)> recording_viewer()
    {
        return [this](const QString& path) {
            opened.append(path);
            return viewer_starts;
        };
    }

    QString cards_folder() const
    {
        return this->home() + QStringLiteral("/Desktop/TAVIX_Bingo_Cards");
    }
    QString cards_file() const { return this->paths().cards_file; }

    QStringList opened;
    bool viewer_starts = true;
};

// The print command on its own, built as the console builds it: the card store over the data
// folder's files (read at start as the console reads them), the command and its section
// "2. PRINTING" in a main window, the round, the settings, the stores' writer and the worker
// threads, with the scripted dialogs (or the real ones).
class CardCommandsTest : public CardTestBase<TempHomeTest>
{
protected:
    void TearDown() override
    {
        close_app();
        TempHomeTest::TearDown();
    }

    // A fresh printing part each time over the stores (the old one goes first, as the console
    // goes: the command, then the store, then the background work and the writes).
    void fresh_app(bool real_dialogs = false)
    {
        close_app();
        workers_ = std::make_unique<WorkerThreads>();
        writer_ = std::make_unique<StoreWriter>();
        settings_ = std::make_unique<SettingsModel>();
        round_ = std::make_unique<Round>();
        resources_ = ResourceFiles::look_up(paths());
        real_dialogs_ = real_dialogs ? std::make_unique<QtHostDialogs>() : nullptr;
        window = std::make_unique<QMainWindow>();
        store_ = std::make_unique<CardStore>(
            paths().cards_file, paths().card_numbers_file, *writer_, round_deck(*round_));
        cards_ = std::make_unique<CardsController>(paths(), resources_, *store_, *round_,
            *settings_, real_dialogs_ ? *real_dialogs_ : static_cast<HostDialogs&>(dialogs),
            *workers_, window.get());
        auto* central = new QWidget(window.get());
        window->setCentralWidget(central);
        cards_->build_section({ central, bare_column(central) });
        std::vector<StoreDamage> damaged;
        store_->begin_loading(*workers_);
        ASSERT_TRUE(store_->finish_loading(damaged, QDateTime::currentDateTime()));
    }
    void close_app()
    {
        cards_.reset();
        store_.reset();
        workers_.reset();
        writer_.reset();
        round_.reset();
        settings_.reset();
        window.reset();
    }

    // The printing part with the game of these songs chosen. No game name: the songs of a game
    // that was chosen and then deleted, which stay with the round.
    void app_with_game(const QString& game, const QStringList& titles)
    {
        fresh_app();
        select(game, titles);
        cards().set_document_opener(recording_viewer());
    }

    void select(const QString& game, const QStringList& titles)
    {
        if (!game.isEmpty()) {
            round().select_game(game, songs_titled(titles));
            return;
        }
        round().select_game(QStringLiteral("Deleted"), songs_titled(titles));
        round().end(RoundEnd::GameDeleted);
        ASSERT_TRUE(round().game().isEmpty());
        ASSERT_EQ(round().song_total(), titles.size());
    }

    void set_layout(const QString& value)
    {
        const std::optional<CardsPerSheet> layout = layout_from_text(value);
        ASSERT_TRUE(layout);
        settings().update([&](Settings& s) { s.print_layout = *layout; });
    }

    Round& round() const { return *round_; }
    SettingsModel& settings() const { return *settings_; }
    const ResourceFiles& resources() const { return resources_; }
    CardStore& card_store() const { return *store_; }
    CardsController& cards() const { return *cards_; }
    const CardDatabase& issued() const { return card_store().cards(); }

    // A print batch being drawn, or a write on its way.
    bool background_work_pending() const
    {
        return cards_ && (cards_->printing() || writer_->pending() > 0);
    }
    bool settle(int timeout_ms = 10000)
    {
        return wait_until([&] { return !background_work_pending(); }, timeout_ms);
    }

    template <class Widget = QWidget> Widget* control(const char* name) const
    {
        auto* found = window->findChild<Widget*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }

    std::vector<ShownMessage> all_but_progress() const
    {
        std::vector<ShownMessage> out;
        for (const ShownMessage& m : dialogs.shown)
            if (m.kind != QLatin1String("progress"))
                out.push_back(m);
        return out;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<QMainWindow> window;

private:
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<Round> round_;
    ResourceFiles resources_;
    std::unique_ptr<QtHostDialogs> real_dialogs_;
    std::unique_ptr<CardStore> store_;
    std::unique_ptr<CardsController> cards_;
};

// What crosses the console's features: the cards file read at start-up with the host told of a
// damaged one, the library's games deleted and added again, verification. The real application
// object.
class CardsAcrossTheConsoleTest : public CardTestBase<AppTest>
{
protected:
    // A fresh console each time (the old one goes first, before its window), started over the
    // stores alone: the round an earlier one left is not offered again.
    TavixBingoApp& fresh_app()
    {
        close_app();
        QFile::remove(paths().show_state_file);
        return make_app();
    }

    // The console with the game of these songs chosen in the drop-down.
    TavixBingoApp& app_with_game(const QString& game, const QStringList& titles)
    {
        TavixBingoApp& a = fresh_app();
        add_and_select_game(game, *songs_titled(titles));
        cards().set_document_opener(recording_viewer());
        return a;
    }

    const CardDatabase& issued() const { return card_store().cards(); }
};

// "GAME:key,key;…" in store order.
QString shape_keys(const CardDatabase& db)
{
    QStringList games;
    for (const auto& [game, cards] : db)
        games.append(game + u':' + cards.keys().join(u','));
    return games.join(u';');
}

// The word with this text on this page whose baseline is within half a point of `baseline`.
const PdfWord* word_on(
    const std::vector<PdfWord>& words, int page, const QString& text, double baseline, double size)
{
    for (const PdfWord& w : words)
        if (w.page == page && w.text == text && std::abs(w.baseline(size) - baseline) < 0.5)
            return &w;
    return nullptr;
}

} // namespace

TEST_F(CardCommandsTest, NothingIsPrintedWithoutSongsAGameOrACount)
{
    struct Case
    {
        const char* what;
        int songs;
        QString game;
        std::optional<long long> answer;
        std::vector<QString> shown; // kinds of the dialogs shown, in order
    };
    const Case cases[] = {
        { "24 songs: the button does nothing", 24, "Rock", 3, {} },
        { "no game selected", 25, "", 3, { "warning" } },
        { "prompt cancelled", 25, "Rock", std::nullopt, { "integer" } },
        { "count 0", 25, "Rock", 0, { "integer" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        dialogs.integers = { c.answer };
        app_with_game(c.game, numbered_titles(c.songs));
        cards().generate_cards();
        EXPECT_TRUE(settle());
        std::vector<QString> kinds;
        for (const ShownMessage& m : dialogs.shown)
            kinds.push_back(m.kind);
        EXPECT_EQ(kinds, c.shown);
        if (c.game.isEmpty()) {
            EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Warning"));
            EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Select a game first."));
        }
        EXPECT_TRUE(issued().empty()); // not even an empty map for the game
        EXPECT_FALSE(QFileInfo::exists(cards_file()));
        EXPECT_FALSE(QFileInfo::exists(cards_folder()));
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(CardCommandsTest, TwoCardSheetsContinueAfterTheStoredCards)
{
    // Cards 1 to 4 of "Rock Night" and a card 1 of "Pop" are in the file before start.
    CardDatabase before;
    for (int n = 1; n <= 4; ++n)
        before[QStringLiteral("Rock Night")].insert_or_assign(
            QString::number(n), numbered_titles(CARD_CELLS, QStringLiteral("old")));
    before[QStringLiteral("Pop")].insert_or_assign(
        QStringLiteral("1"), numbered_titles(CARD_CELLS));
    ASSERT_TRUE(save_cards_file(cards_file(), before));

    use_pictures(QStringLiteral(TUNELOT_FIXTURES "/cards/alpha.png"),
        QStringLiteral(TUNELOT_FIXTURES "/cards/cmyk.jpg"));
    dialogs.integers = { 3 };
    app_with_game(QStringLiteral("Rock Night"), numbered_titles(40));
    ASSERT_EQ(issued().size(), 2u);
    ASSERT_TRUE(resources().has_logo && resources().has_qr);
    ASSERT_EQ(settings().get().print_layout, CardsPerSheet::two);
    // Pressed like the host does.
    button("btn_generate_cards")->click();
    EXPECT_TRUE(settle());

    const QString name = QStringLiteral("Rock_Night_Cards_5_to_10.pdf");
    const QString pdf = cards_folder() + u'/' + name;
    ASSERT_EQ(opened, QStringList { pdf });
    const auto shown = all_but_progress();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, QStringLiteral("integer"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Print"));
    EXPECT_EQ(shown[0].text, QStringLiteral("How many sheets (2 cards per sheet)?"));
    EXPECT_EQ(shown[1].kind, QStringLiteral("info"));
    EXPECT_EQ(shown[1].title, QStringLiteral("Success"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + name);

    // The store: cards 5 to 10 after the old ones, titles as the songs have them; the file
    // holds exactly the store.
    const GameCards& rock = *issued().find(QStringLiteral("Rock Night"));
    EXPECT_EQ(rock.keys(), (QStringList { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }));
    const QStringList songs = numbered_titles(40);
    for (int n = 5; n <= 10; ++n) {
        const CardRecord& card = rock.find(QString::number(n))->titles;
        ASSERT_EQ(card.size(), CARD_CELLS);
        EXPECT_EQ(QSet<QString>(card.begin(), card.end()).size(), CARD_CELLS);
        for (const QString& title : card)
            EXPECT_TRUE(songs.contains(title)) << title.toStdString();
    }
    EXPECT_EQ(issued().keys(), (QStringList { "Rock Night", "Pop" }));
    EXPECT_EQ(file_bytes(cards_file()).toStdString(), cards_file_text(issued()));

    // The PDF: three pages, 5 above 6, 7 above 8, 9 above 10; names, numbers and the middle
    // column centred on x = 306; each picture embedded once for all six cards.
    EXPECT_EQ(pdf_pages(pdf), 3);
    EXPECT_EQ(pdf_image_kinds(pdf), (QStringList { "image", "smask", "image" }));
    const std::vector<PdfWord> words = pdf_words(pdf);
    for (int page = 0; page < 3; ++page) {
        for (int half = 0; half < 2; ++half) {
            const long long n = 5 + page * 2 + half;
            SCOPED_TRACE(n);
            const CardGeometry g = card_geometry(sheet_boxes(QStringLiteral("2"))[half]);
            const PdfWord* number = word_on(words, page, QString::number(n), g.number_baseline, 16);
            const PdfWord* card
                = word_on(words, page, QStringLiteral("CARD"), g.number_baseline, 16);
            ASSERT_TRUE(number && card);
            EXPECT_NEAR((card->x_min + number->x_max) / 2, 306, 0.5);
            const PdfWord* rock_word
                = word_on(words, page, QStringLiteral("ROCK"), g.name_baseline, 14);
            const PdfWord* night
                = word_on(words, page, QStringLiteral("NIGHT"), g.name_baseline, 14);
            ASSERT_TRUE(rock_word && night);
            EXPECT_NEAR((rock_word->x_min + night->x_max) / 2, 306, 0.5);
            const CardRecord& record = rock.find(QString::number(n))->titles;
            for (int r = 0; r < 5; ++r) {
                const PdfWord* title = word_on(
                    words, page, record[r * 5 + 2].toUpper(), g.cell_bottom(r) + 23.4, 11);
                ASSERT_TRUE(title) << record[r * 5 + 2].toStdString();
                EXPECT_NEAR(title->centre_x(), 306, 0.5);
            }
        }
    }
}

// The paper and the four-card layout chosen in the window: A4 pages of four cards in reading
// order, numbered on after the cards already issued, remembered by the settings; the two
// described choices stay where they were, Letter checked at start.
TEST_F(CardCommandsTest, FourCardsOnA4FromTheWindowsChoices)
{
    dialogs.integers = { 2 };
    app_with_game(QStringLiteral("Rock Night"), numbered_titles(30));
    auto* letter = control<QRadioButton>("radio_paper_Letter");
    auto* a4 = control<QRadioButton>("radio_paper_A4");
    auto* four = control<QRadioButton>("radio_layout_4");
    ASSERT_TRUE(letter && a4 && four);
    EXPECT_TRUE(letter->isChecked());
    EXPECT_TRUE(control<QRadioButton>("radio_layout_2")->isChecked());
    EXPECT_EQ(four->text(), QStringLiteral("4 Cards / Sheet"));
    // Beside the described two, on their row once the window is laid out.
    window->show();
    ASSERT_TRUE(wait_until([&] { return four->isVisible(); }));
    EXPECT_LT(control<QRadioButton>("radio_layout_2")->x(), four->x());
    four->click();
    a4->click();
    EXPECT_EQ(settings().get().paper, Paper::a4);
    EXPECT_EQ(settings().get().print_layout, CardsPerSheet::four);

    button("btn_generate_cards")->click();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(dialogs.of_kind(QStringLiteral("integer")).empty());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("integer")).front().text,
        QStringLiteral("How many sheets (4 cards per sheet)?"));
    const QString pdf = cards_folder() + QStringLiteral("/Rock_Night_Cards_1_to_8.pdf");
    ASSERT_EQ(opened, QStringList { pdf });
    const std::vector<PdfPageSize> sizes = pdf_page_sizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    for (const PdfPageSize& page : sizes) {
        EXPECT_NEAR(page.width, 595.28, 0.01);
        EXPECT_NEAR(page.height, 841.89, 0.01);
    }
    const std::vector<CardBox> boxes = sheet_plan({ Paper::a4, CardsPerSheet::four }).boxes;
    ASSERT_EQ(boxes.size(), 4u);
    // Each card's "CARD" and its number in that card's header, page by page in reading order.
    const std::vector<PdfWord> words = pdf_words(pdf);
    const auto in_header = [&](const PdfWord& w, int page, const CardGeometry& g) {
        const double top = 841.89 - w.y_min, bottom = 841.89 - w.y_max;
        return w.page == page && w.x_min > g.box.x && w.x_max < g.box.x + g.box.w
            && bottom >= g.header_bottom - 0.5 && top <= g.top + 0.5;
    };
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const CardGeometry g = card_geometry(boxes[(n - 1) % 4]);
        const int page = (n - 1) / 4;
        const bool numbered = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
            return w.text == QString::number(n) && in_header(w, page, g);
        });
        EXPECT_TRUE(numbered);
    }
    EXPECT_EQ(issued().find(QStringLiteral("Rock Night"))->size(), 8u);
}

TEST_F(CardCommandsTest, OneCardSheetsWithExactly25Songs)
{
    QStringList titles = numbered_titles(CARD_CELLS);
    titles[7] = QStringLiteral("Alpha Bravo Charlie Delta"); // two lines at size 11
    titles[8] = QStringLiteral("tune01"); // the same title twice
    dialogs.integers = { 5 };
    app_with_game(QStringLiteral("Rock"), titles);
    set_layout(QStringLiteral("1"));
    cards().generate_cards();
    EXPECT_TRUE(settle());

    EXPECT_EQ(dialogs.of_kind(QStringLiteral("integer"))[0].text,
        QStringLiteral("How many cards (1 card per sheet)?"));
    const QString pdf = cards_folder() + QStringLiteral("/Rock_Cards_1_to_5.pdf");
    ASSERT_EQ(opened, QStringList { pdf });
    EXPECT_EQ(pdf_pages(pdf), 5);
    const std::vector<PdfWord> words = pdf_words(pdf);
    const CardGeometry g = card_geometry(sheet_boxes(QStringLiteral("1"))[0]);
    QStringList sorted_titles = titles;
    sorted_titles.sort();
    for (int n = 1; n <= 5; ++n) {
        // Every card holds all 25 songs once, in its own order.
        QStringList card = issued().find(QStringLiteral("Rock"))->find(QString::number(n))->titles;
        const qsizetype at = card.indexOf(QStringLiteral("Alpha Bravo Charlie Delta"));
        card.sort();
        EXPECT_EQ(card, sorted_titles);
        ASSERT_GE(at, 0);
        const double bottom = g.cell_bottom(static_cast<int>(at / 5));
        const double centre = g.cell_centre_x(static_cast<int>(at % 5));
        const PdfWord* alpha = word_on(words, n - 1, QStringLiteral("ALPHA"), bottom + 42.5, 11);
        const PdfWord* bravo = word_on(words, n - 1, QStringLiteral("BRAVO"), bottom + 42.5, 11);
        const PdfWord* charlie
            = word_on(words, n - 1, QStringLiteral("CHARLIE"), bottom + 29.5, 11);
        const PdfWord* delta = word_on(words, n - 1, QStringLiteral("DELTA"), bottom + 29.5, 11);
        ASSERT_TRUE(alpha && bravo && charlie && delta) << "card " << n;
        EXPECT_NEAR((alpha->x_min + bravo->x_max) / 2, centre, 0.5);
        EXPECT_NEAR((charlie->x_min + delta->x_max) / 2, centre, 0.5);
        EXPECT_TRUE(word_on(words, n - 1, QString::number(n), g.number_baseline, 16));
    }
}

TEST_F(CardCommandsTest, FileNameFollowsTheGameName)
{
    struct Case
    {
        QString game;
        QString layout;
        long long count;
        QString name;
    };
    const Case cases[] = {
        { "Hits: 80s & 90s", "2", 10, "Hits_80s_&_90s_Cards_1_to_20.pdf" },
        { "<>:\"/\\|?*", "1", 2, "_Cards_1_to_2.pdf" },
        // Any script: only the listed characters go, every letter stays.
        { QString::fromUtf8("Łódź: Ağrı Dağı?"), "1", 1,
            QString::fromUtf8("Łódź_Ağrı_Dağı_Cards_1_to_1.pdf") },
        { QString::fromUtf8("Ελλάδα / Кино *"), "2", 1,
            QString::fromUtf8("Ελλάδα__Кино__Cards_1_to_2.pdf") },
        { QString::fromUtf8("東京タワー <사랑해> \"月亮\""), "1", 1,
            QString::fromUtf8("東京タワー_사랑해_月亮_Cards_1_to_1.pdf") },
        { QString::fromUtf8("🎉 Party|Hits"), "1", 1,
            QString::fromUtf8("🎉_PartyHits_Cards_1_to_1.pdf") },
    };
    for (const Case& c : cases) {
        dialogs.integers = { c.count };
        app_with_game(c.game, numbered_titles(30));
        set_layout(c.layout);
        cards().generate_cards();
        EXPECT_TRUE(settle());
        EXPECT_TRUE(QFileInfo(cards_folder() + u'/' + c.name).isFile()) << c.name.toStdString();
        // Listed by the file system under exactly that name.
        EXPECT_TRUE(QDir(cards_folder()).entryList(QDir::Files).contains(c.name))
            << c.name.toStdString();
        EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().text,
            QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + c.name);
    }
    // The header shows the game name as written, in capitals.
    const QString pdf = cards_folder() + QString::fromUtf8("/Łódź_Ağrı_Dağı_Cards_1_to_1.pdf");
    QStringList header;
    for (const PdfWord& w : pdf_words(pdf)) {
        // The game name's line (baseline 627.25), above the caption's (610).
        if (w.y_max < 792 - (627.25 + 610) / 2)
            header.append(w.text);
    }
    EXPECT_EQ(header.join(u' '), QString::fromUtf8("ŁÓDŹ: AĞRI DAĞI?"));
}

TEST_F(CardCommandsTest, OutputFolderFallsBackToTheDataFolderSilently)
{
    QDir(home()).mkpath(QStringLiteral("Desktop"));
    QFile blocker(cards_folder()); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    dialogs.integers = { 1 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(25));
    cards().generate_cards();
    EXPECT_TRUE(settle());
    const QString pdf = paths().data_folder + QStringLiteral("/Rock_Cards_1_to_2.pdf");
    EXPECT_EQ(opened, QStringList { pdf });
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().text,
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\nRock_Cards_1_to_2.pdf"));
}

// The cards are recorded in the cards file before their sheets are drawn. A batch whose cards
// cannot be recorded writes no PDF and issues no card; one whose PDF cannot be written keeps its
// recorded cards issued. Either way the host is told once, with the reason; a viewer that does
// not start still leaves the host told where the sheets are.
TEST_F(CardCommandsTest, AFailedStepEndsTheCommandAndTellsWhy)
{
    enum class Fault
    {
        pdf,
        cards_file,
        viewer
    };
    struct Case
    {
        const char* what;
        Fault fault;
        bool pdf_written, cards_file_written, opened;
        const char* told; // the start of the error box, if any
    };
    const Case cases[] = {
        { "PDF cannot be written", Fault::pdf, false, true, false,
            "The cards could not be printed: the PDF file could not be written, because a folder "
            "stands where the file goes" },
        { "cards file cannot be written", Fault::cards_file, false, false, false,
            "The cards could not be printed: the cards file could not be written, because a "
            "folder stands where the file goes" },
        { "viewer does not start", Fault::viewer, true, true, true, nullptr },
    };
    const QString pdf = home() + QStringLiteral("/Desktop/TAVIX_Bingo_Cards/Rock_Cards_1_to_2.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(cards_folder()).removeRecursively();
        QDir(cards_file()).removeRecursively();
        QFile::remove(cards_file());
        QFile::remove(paths().card_numbers_file);
        dialogs.shown.clear();
        opened.clear();
        viewer_starts = c.fault != Fault::viewer;
        // Directories where the files should go: even root cannot write over them.
        if (c.fault == Fault::pdf) {
            ASSERT_TRUE(QDir().mkpath(pdf));
        }
        if (c.fault == Fault::cards_file) {
            ASSERT_TRUE(QDir().mkpath(cards_file()));
        }

        dialogs.integers = { 1 };
        app_with_game(QStringLiteral("Rock"), numbered_titles(25));
        cards().generate_cards();
        EXPECT_TRUE(settle());
        EXPECT_EQ(QFileInfo(pdf).isFile(), c.pdf_written);
        EXPECT_EQ(QFileInfo(cards_file()).isFile(), c.cards_file_written);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
        const auto infos = dialogs.of_kind(QStringLiteral("info"));
        const auto errors = dialogs.of_kind(QStringLiteral("error"));
        if (c.fault == Fault::viewer) {
            ASSERT_EQ(infos.size(), 1u);
            EXPECT_EQ(infos[0].title, QStringLiteral("Success"));
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_TRUE(infos.empty());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].text.startsWith(QLatin1String(c.told)))
                << errors[0].text.toStdString();
        }
        // Memory holds what the cards file holds.
        const GameCards* rock = issued().find(QStringLiteral("Rock"));
        EXPECT_EQ(rock ? rock->keys() : QStringList {},
            c.cards_file_written ? (QStringList { "1", "2" }) : QStringList {});

        if (c.fault == Fault::pdf) {
            EXPECT_TRUE(errors[0].text.contains(QStringLiteral("Cards #1 to #2 are recorded")));
            // Once the path is free, the next batch follows on and writes all four cards.
            QDir(pdf).removeRecursively();
            dialogs.integers = { 1 };
            cards().generate_cards();
            EXPECT_TRUE(settle());
            EXPECT_TRUE(
                QFileInfo(cards_folder() + QStringLiteral("/Rock_Cards_3_to_4.pdf")).isFile());
            EXPECT_EQ(shape_keys(load_cards_file(cards_file())), QStringLiteral("Rock:1,2,3,4"));
        }
        if (c.fault == Fault::cards_file) {
            EXPECT_TRUE(errors[0].text.contains(QStringLiteral("No PDF was written")));
            // Once the file can be written, the same numbers are printed: none was given.
            QDir(cards_file()).removeRecursively();
            dialogs.integers = { 1 };
            cards().generate_cards();
            EXPECT_TRUE(settle());
            EXPECT_TRUE(QFileInfo(pdf).isFile());
            EXPECT_EQ(shape_keys(load_cards_file(cards_file())), QStringLiteral("Rock:1,2"));
        }
    }
}

TEST_F(CardCommandsTest, AnEmptiedStoreStartsAgainAndReplacesTheOldFile)
{
    dialogs.integers = { 1, 1 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(25));
    cards().generate_cards();
    EXPECT_TRUE(settle());
    const QString pdf = cards_folder() + QStringLiteral("/Rock_Cards_1_to_2.pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile());

    // What the master reset leaves: no cards, no cards file; the old PDF is still there.
    card_store().wipe();
    QFile::remove(cards_file());
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a PDF any more");
    }
    cards().generate_cards();
    EXPECT_TRUE(settle());
    EXPECT_EQ(opened, (QStringList { pdf, pdf }));
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_EQ(issued().find(QStringLiteral("Rock"))->keys(), (QStringList { "1", "2" }));
}

TEST_F(CardCommandsTest, CancellingALongPrintWritesNoSheet)
{
    dialogs.cancel_progress_at = 1; // at the first report, a tenth of a second in
    dialogs.integers = { MAX_PRINT_COUNT };
    dialogs.yes_no = { true }; // "Print 10000 cards (5000 sheets)?"
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    cards().generate_cards();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("progress")).size(), 1u);
    EXPECT_TRUE(QDir(cards_folder()).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("info")).empty());
    // Every card of the batch was recorded (in the cards file too) before the drawing began,
    // and stays issued.
    const size_t recorded = issued().find(QStringLiteral("Rock"))->size();
    EXPECT_EQ(recorded, size_t(2 * MAX_PRINT_COUNT));
    EXPECT_EQ(load_cards_file(cards_file()), issued());

    // The command is free again, and numbering goes on after the cards recorded.
    dialogs.cancel_progress_at = 0;
    dialogs.integers = { 1 };
    cards().generate_cards();
    EXPECT_TRUE(settle());
    EXPECT_EQ(opened,
        QStringList { cards_folder()
            + QStringLiteral("/Rock_Cards_%1_to_%2.pdf").arg(recorded + 1).arg(recorded + 2) });
}

// A mistyped count cannot ask for more than 5,000 sheets: the prompt holds it to 1 … 5,000.
TEST_F(CardCommandsTest, ThePromptTakesOneTo5000Sheets)
{
    dialogs.integers = { 2 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    cards().generate_cards();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.last_integer_minimum, 1);
    EXPECT_EQ(dialogs.last_integer_maximum, MAX_PRINT_COUNT);

    // And through the real prompt: ten million typed is not taken (OK waits for a number of
    // the range).
    fresh_app(true);
    select(QStringLiteral("Rock"), numbered_titles(30));
    int maximum = 0, minimum = 0;
    bool ok_enabled = true;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible() || maximum != 0)
            return;
        minimum = prompt->intMinimum();
        maximum = prompt->intMaximum();
        auto* entry = prompt->findChild<QLineEdit*>();
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("10000000"));
        ok_enabled
            = prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        QTest::keyClick(entry, Qt::Key_Return); // refused: the prompt stays
        prompt->reject();
    });
    answer.start(20);
    cards().generate_cards();
    answer.stop();
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, MAX_PRINT_COUNT);
    EXPECT_FALSE(ok_enabled);
    // Cancelled: the four cards of the first batch, nothing more.
    EXPECT_EQ(issued().find(QStringLiteral("Rock"))->size(), 4u);
}

// The count prompt, as the host types, forecasts the first win of each of the round's patterns
// (and of BLACKOUT, for the length of the game) over the game's cards as they would be after the
// print, off the UI thread; the prompt's own text stays as it is, and OK never waits for it.
TEST_F(CardCommandsTest, TheCountPromptPreviewsTheFirstWinsAsTheHostTypes)
{
    const QRegularExpression line(QStringLiteral(
        "^with 60 cards: first LINE \u2248 song (\\d+), BLACKOUT \u2248 song (\\d+) of 81$"));
    dialogs.integers = { 2, 28 }; // 4 cards, then 56 more
    dialogs.wait_for_preview = true;
    app_with_game(QStringLiteral("Rock"), numbered_titles(81));
    cards().generate_cards();
    ASSERT_TRUE(settle());
    dialogs.preview_lines.clear();
    cards().generate_cards();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(wait_until([&] { return !dialogs.preview_lines.empty(); }));
    const QRegularExpressionMatch match = line.match(dialogs.preview_lines.back());
    ASSERT_TRUE(match.hasMatch()) << dialogs.preview_lines.back().toStdString();
    // 60 cards of 25 titles of 81: a line takes a few songs, the full card nearly all of them.
    EXPECT_LT(match.captured(1).toInt(), 30);
    EXPECT_GT(match.captured(2).toInt(), 60);
    EXPECT_EQ(issued().find(QStringLiteral("Rock"))->size(), 60u);

    // Through the real prompt: the line under the described text follows the number typed.
    fresh_app(true);
    select(QStringLiteral("Rock"), numbered_titles(81));
    round().set_stages(RoundStages({ { *builtin_pattern(QStringLiteral("FIVE ANYWHERE")), {} },
        { single_bingo(), QStringLiteral("pizza") } }));
    QString label, shown;
    bool typed = false, laid_out = false;
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible())
            return;
        auto* preview = prompt->findChild<QLabel*>(QStringLiteral("lbl_number_preview"));
        if (!preview)
            return prompt->reject();
        if (!typed) {
            typed = true;
            label = prompt->labelText();
            // In the prompt's own column, under its text, not over it.
            laid_out = prompt->layout() && prompt->layout()->indexOf(preview) >= 0;
            auto* entry = prompt->findChild<QLineEdit*>();
            entry->selectAll();
            QTest::keyClicks(entry, QStringLiteral("30"));
            return;
        }
        if (preview->text().startsWith(QStringLiteral("with 120 cards"))) {
            // Broken into lines after its commas, to stay the prompt's width.
            shown = preview->text().replace(u'\n', u' ');
            prompt->reject();
        }
    });
    host.start(10);
    cards().generate_cards();
    host.stop();
    EXPECT_EQ(label, QStringLiteral("How many sheets (2 cards per sheet)?"));
    EXPECT_TRUE(laid_out);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^with 120 cards: first FIVE ANYWHERE \u2248 song "
                                          "\\d+, LINE \u2248 song \\d+, BLACKOUT \u2248 "
                                          "song \\d+ of 81$"))
            .match(shown)
            .hasMatch())
        << shown.toStdString();
    EXPECT_EQ(issued().find(QStringLiteral("Rock"))->size(), 60u); // cancelled: nothing printed
}

TEST_F(CardsAcrossTheConsoleTest, StartUpLoadsTheCardsFileAndSetsADamagedOneAside)
{
    struct Case
    {
        const char* what;
        QByteArray content;
        QString shape;
    };
    const Case cases[] = {
        { "well formed", QByteArray::fromStdString([] {
             CardDatabase db;
             db[QStringLiteral("A")].insert_or_assign(
                 QStringLiteral("3"), numbered_titles(CARD_CELLS));
             return cards_file_text(db);
         }()),
            "A:3" },
        // All ten bytes, the zeros included.
        { "not JSON", QByteArray("\x00\x01garbage{", 10), "" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile file(cards_file());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        ASSERT_EQ(file_bytes(cards_file()), c.content);
        dialogs.shown.clear();
        fresh_app();
        EXPECT_EQ(shape_keys(issued()), c.shape);
        const QStringList copies
            = QDir(paths().data_folder)
                  .entryList({ QStringLiteral("tavix_active_cards.damaged-*") });
        if (std::string_view(c.what) != "not JSON") {
            EXPECT_EQ(file_bytes(cards_file()), c.content);
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_TRUE(dialogs.of_kind(QStringLiteral("warning")).empty());
            continue;
        }
        // A damaged file is set aside whole, and the host is told once where it is.
        EXPECT_FALSE(QFileInfo::exists(cards_file()));
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QDir(paths().data_folder).filePath(copies[0]);
        EXPECT_EQ(file_bytes(copy), c.content);
        const auto warnings = dialogs.of_kind(QStringLiteral("warning"));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].title, QStringLiteral("Damaged Files"));
        EXPECT_TRUE(warnings[0].text.contains(QDir::toNativeSeparators(copy)));
        QFile::remove(copy);
    }
}

// A cards file that lost cards (cut at half, as a damaged disk leaves it) gives none of their
// numbers again: the numbering's mark, kept apart from it, says how far numbers were given.
TEST_F(CardsAcrossTheConsoleTest, ACutCardsFileGivesNoNumberAgain)
{
    dialogs.integers = { 10 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    cards().generate_cards();
    ASSERT_TRUE(settle());
    ASSERT_EQ(issued().find(QStringLiteral("Rock"))->size(), 20u);
    close_app();
    const QByteArray whole = file_bytes(cards_file());
    {
        QFile file(cards_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
    }
    dialogs.shown.clear();
    dialogs.integers = { 1 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    // The cards before the cut are kept; the file itself is kept aside.
    const GameCards* rock = issued().find(QStringLiteral("Rock"));
    ASSERT_TRUE(rock);
    EXPECT_GE(rock->size(), 8u);
    EXPECT_LT(rock->size(), 20u);
    ASSERT_EQ(dialogs.of_kind(QStringLiteral("warning")).size(), 1u);
    cards().generate_cards();
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened.back(), cards_folder() + QStringLiteral("/Rock_Cards_21_to_22.pdf"));
    EXPECT_TRUE(issued().find(QStringLiteral("Rock"))->contains(QStringLiteral("21")));
}

// Phones reserve numbers a few dozen at a time; a clean close brings the mark back to the last
// number given, so that the next start (printed or joined) goes on without a gap.
TEST_F(CardCommandsTest, NumbersReservedForPhonesLeaveNoGapAfterACleanClose)
{
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    for (long long n = 1; n <= 3; ++n) {
        bool stored = false;
        const auto card = card_store().issue_card(
            QStringLiteral("Rock"), [&](bool ok, const QString&) { stored = ok; });
        ASSERT_TRUE(card);
        EXPECT_EQ(card->number, n);
        ASSERT_TRUE(wait_until([&] { return stored; }));
    }
    const CardMarks reserved = load_card_numbers(paths().card_numbers_file);
    ASSERT_TRUE(reserved.find(QStringLiteral("Rock")));
    EXPECT_GT(*reserved.find(QStringLiteral("Rock")), 3);
    close_app();
    EXPECT_EQ(file_bytes(paths().card_numbers_file), QByteArray(R"({"Rock": 3})"));
    dialogs.integers = { 1 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    cards().generate_cards();
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened.back(), cards_folder() + QStringLiteral("/Rock_Cards_4_to_5.pdf"));
}

// A game deleted and added again under the same name goes on after its old cards, and its old
// cards verify again: through the real commands, with the stores on disk.
TEST_F(CardsAcrossTheConsoleTest, AGameDeletedAndAddedAgainKeepsItsCards)
{
    QTemporaryDir music;
    QFile source(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray audio = source.readAll();
    for (int i = 0; i < 26; ++i) {
        QFile song(music.filePath(QStringLiteral("%1 - Tune %1.mp3").arg(i + 10)));
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write(audio);
    }
    const QString game = QStringLiteral("Quiz");
    fresh_app();
    cards().set_document_opener(recording_viewer());
    const auto add_folder = [&] {
        dialogs.folders = { music.path() };
        dialogs.texts = { game };
        library().add_new_game();
        EXPECT_TRUE(settle());
        EXPECT_EQ(library().game_selector()->currentText(), game);
    };
    const auto print_sheets = [&](long long sheets) {
        dialogs.integers = { sheets };
        button("btn_generate_cards")->click();
        EXPECT_TRUE(settle());
    };
    const auto verify_card = [&](const QString& number) {
        verify().show_bingo_popup();
        verify().card_entry()->setText(number);
        verify().pop()->findChild<QPushButton*>(QStringLiteral("btn_verify_card"))->click();
        verify().pop()->close();
        return dialogs.shown.back();
    };

    add_folder();
    print_sheets(2);
    ASSERT_EQ(issued().find(game)->keys(), (QStringList { "1", "2", "3", "4" }));
    const CardRecord card_three = issued().find(game)->find(QStringLiteral("3"))->titles;

    dialogs.yes_no = { true };
    button("btn_delete_game")->click();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(library().games().contains(game));
    EXPECT_EQ(library().game_selector()->count(), 0);
    EXPECT_EQ(shape_keys(load_cards_file(cards_file())), QStringLiteral("Quiz:1,2,3,4"));

    add_folder();
    // Its old card 3 is found again, judged against what has been played: nothing yet.
    EXPECT_EQ(verify_card(QStringLiteral("3")).title, QStringLiteral("No Win"));
    EXPECT_EQ(round().winner_check().titles, card_three);
    print_sheets(1);
    EXPECT_EQ(opened.back(), cards_folder() + QStringLiteral("/Quiz_Cards_5_to_6.pdf"));
    EXPECT_EQ(shape_keys(load_cards_file(cards_file())), QStringLiteral("Quiz:1,2,3,4,5,6"));

    // And after a restart over the stores.
    fresh_app();
    QComboBox* selector = library().game_selector();
    selector->setCurrentIndex(selector->findText(game));
    Q_EMIT selector->activated(selector->currentIndex());
    EXPECT_EQ(verify_card(QStringLiteral("03")).title, QStringLiteral("No Win"));
    EXPECT_EQ(round().winner_check().titles, card_three);
}

// The batch is drawn while the event loop goes on: a timer due at the click fires before the
// cards file is written and before "Success", which come only once the drawing has reported.
TEST_F(CardCommandsTest, TheBatchIsDrawnWhileEventsGoOn)
{
    dialogs.integers = { 200 };
    app_with_game(QStringLiteral("Rock"), numbered_titles(30));
    bool fired = false, stored_then = true, told_then = true;
    QTimer::singleShot(0, window.get(), [&] {
        fired = true;
        stored_then = QFileInfo::exists(cards_file());
        told_then = !dialogs.of_kind(QStringLiteral("info")).empty();
    });
    cards().generate_cards();
    // Numbered and recorded before the drawing began.
    EXPECT_EQ(issued().find(QStringLiteral("Rock"))->size(), 400u);
    EXPECT_TRUE(background_work_pending());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(fired);
    EXPECT_FALSE(stored_then);
    EXPECT_FALSE(told_then);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().title, QStringLiteral("Success"));
    EXPECT_EQ(shape_keys(load_cards_file(cards_file())).count(u','), 399);
}
