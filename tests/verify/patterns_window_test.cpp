// The patterns at the console, built as the console builds them: the round, the card store over a
// real cards file, the verification with its dialog and board, and the patterns beside the three
// buttons with the host's own patterns in their file through the stores' writer, on the worker
// threads. The other patterns chosen from "MORE PATTERNS", a pattern drawn on the grid and kept,
// a damaged patterns file, a claim judged and named for any pattern, the stages moved on from the
// verification dialog, and the forecast beside the board.
#include "cards/card_store.h"
#include "common/brand.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "round/round.h"
#include "tests/support/app_fixture.h"
#include "verify/patterns_file.h"
#include "verify/ui/host_forecast.h"
#include "verify/ui/pattern_dialogs.h"
#include "verify/ui/pattern_grid.h"
#include "verify/ui/patterns_controller.h"
#include "verify/ui/verify_controller.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Pub Night");
const QString PINK = QString::fromLatin1(TAVIX_PINK);
const QString SLATE = QString::fromLatin1(MODE_IDLE_BG);

// A T drawn on the grid: the top row and the middle column.
constexpr CellMask BIG_T = 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22);

QString title_of(int cell)
{
    return QStringLiteral("Tune %1").arg(cell, 2, 10, QLatin1Char('0'));
}

// Card 7 holds "Tune 00" … "Tune 24" in its cells in order, so playing the titles of a mask's
// cells marks exactly those cells of it.
QStringList card_seven()
{
    QStringList card;
    for (int i = 0; i < CARD_CELLS; ++i)
        card << title_of(i);
    return card;
}

// The stamp in the top-left corner.
constexpr CellMask cells_of_stamp()
{
    return cell_bit(0) | cell_bit(1) | cell_bit(5) | cell_bit(6);
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class PatternsWindowTest : public TempHomeTest
{
protected:
    void TearDown() override
    {
        patterns_.reset();
        verify_.reset();
        store_.reset();
        workers_.reset();
        writer_.reset();
        round_.reset();
        window_.reset();
        TempHomeTest::TearDown();
    }

    QString patterns_file() const
    {
        return QDir(paths().data_folder).filePath(QString::fromLatin1(PATTERNS_FILE_NAME));
    }

    // The console's verification and patterns over card 7 of GAME (and `more` cards), the game
    // chosen with its 25 songs "Tune 00" … "Tune 24" queued in list order, the section built.
    void make_console(const GameCards& more = {})
    {
        CardDatabase issued;
        issued[GAME].insert_or_assign(QStringLiteral("7"), card_seven());
        for (const auto& [key, card] : more)
            issued[GAME].insert_or_assign(key, card);
        ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
        songs_ = std::make_shared<SongList>();
        for (int i = 0; i < CARD_CELLS; ++i)
            songs_->push_back({ QStringLiteral("/music/%1.mp3").arg(i), title_of(i) });
        window_ = std::make_unique<QMainWindow>();
        workers_ = std::make_unique<WorkerThreads>();
        writer_ = std::make_unique<StoreWriter>();
        round_ = std::make_unique<Round>();
        round_->set_play_order([](int n) {
            std::deque<int> order;
            for (int i = 0; i < n; ++i)
                order.push_back(i);
            return order;
        });
        store_ = std::make_unique<CardStore>(
            paths().cards_file, paths().card_numbers_file, *writer_, CardStore::Deck());
        std::vector<StoreDamage> damaged;
        store_->begin_loading(*workers_);
        ASSERT_TRUE(store_->finish_loading(damaged, QDateTime::currentDateTime()));
        verify_ = std::make_unique<VerifyController>(
            *round_, *store_, dialogs, nullptr, *workers_, window_.get());
        patterns_ = std::make_unique<PatternsController>(
            *round_, *writer_, dialogs, patterns_file(), window_.get());
        patterns_->load_at_start(damaged_, QDateTime::currentDateTime());
        verify_->set_patterns(patterns_.get());
        auto* panel = new QWidget(window_.get());
        verify_->build_section({ panel, new QVBoxLayout(panel) });
        board_ = verify_->make_board_label(window_.get());
        forecast_ = verify_->make_forecast_label(window_.get());
        window_->setCentralWidget(panel);
        round_->select_game(GAME, songs_);
    }

    Round& round() const { return *round_; }
    VerifyController& verify() const { return *verify_; }
    PatternsController& patterns() const { return *patterns_; }
    QPushButton* find_button(const char* name) const
    {
        return window_->findChild<QPushButton*>(QLatin1String(name));
    }
    QPushButton* pop_button(const char* name) const
    {
        return verify().pop() ? verify().pop()->findChild<QPushButton*>(QLatin1String(name))
                              : nullptr;
    }
    QStringList button_colours() const
    {
        QStringList colours;
        for (const char* name : { "btn_single", "btn_double", "btn_blackout" })
            colours << button_background(find_button(name));
        return colours;
    }
    // The drop-down's own colour.
    bool chooser_pink() const
    {
        return patterns().chooser()->styleSheet().contains(
            QStringLiteral("QComboBox { color: black; background-color: %1;").arg(PINK));
    }
    QStringList offered() const
    {
        QStringList items;
        for (int i = 0; i < patterns().chooser()->count(); ++i)
            items << patterns().chooser()->itemText(i);
        return items;
    }
    void pick(const QString& name) const
    {
        QComboBox* chooser = patterns().chooser();
        const int index = chooser->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        chooser->setCurrentIndex(index);
        Q_EMIT chooser->activated(index);
    }
    // The songs of these cells chosen in turn, as the next song does.
    void choose_songs_of(CellMask cells)
    {
        std::deque<int> order;
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            if (cells & cell_bit(cell))
                order.push_back(cell);
        round().set_play_order([order](int) { return order; });
        round().stop();
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_TRUE(round().take_next_song());
    }
    void wait_written() const
    {
        writer_->wait_written();
        QCoreApplication::processEvents();
    }
    // "YOUR PATTERNS", opened from its button.
    OwnPatternsDialog* patterns_dialog()
    {
        find_button("btn_own_patterns")->click();
        return dynamic_cast<OwnPatternsDialog*>(patterns().patterns_dialog());
    }
    void draw(OwnPatternsDialog* dialog, CellMask cells)
    {
        PatternGrid* grid = dialog->grid();
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            if (((grid->drawing() ^ cells) & cell_bit(cell)) != 0)
                QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cell_centre(cell));
        ASSERT_EQ(grid->drawing(), cells);
    }
    void save_as(OwnPatternsDialog* dialog, const QString& name)
    {
        dialog->name_entry()->clear();
        QTest::keyClicks(dialog->name_entry(), name);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_pattern"))->click();
    }

    ScriptedDialogs dialogs;
    std::vector<StoreDamage> damaged_;
    QLabel* board_ = nullptr;
    QLabel* forecast_ = nullptr;

private:
    SongListPtr songs_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<Round> round_;
    std::unique_ptr<CardStore> store_;
    std::unique_ptr<VerifyController> verify_;
    std::unique_ptr<PatternsController> patterns_;
};

// The described row of three stays as it was; the other built-in patterns are one click away in
// the drop-down under it, which is marked pink while one of them is played, and the picture of
// the pattern in play follows.
TEST_F(PatternsWindowTest, MorePatternsOffersTheOthersBesideTheThreeButtons)
{
    make_console();
    EXPECT_EQ(find_button("btn_single")->text(), QStringLiteral("SINGLE"));
    EXPECT_EQ(button_colours(), (QStringList { PINK, SLATE, SLATE }));
    EXPECT_EQ(offered(),
        (QStringList { "MORE PATTERNS", "FOUR CORNERS", "X", "PLUS", "FRAME", "POSTAGE STAMP",
            "FIVE ANYWHERE" }));
    EXPECT_EQ(patterns().chooser()->currentIndex(), 0);
    EXPECT_FALSE(chooser_pink());
    EXPECT_FALSE(patterns().stages_line()->isVisibleTo(patterns().stages_line()->parentWidget()));

    QSignalSpy changed(&round(), &Round::game_mode_changed);
    pick(QStringLiteral("PLUS"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(round().pattern(), *builtin_pattern(QStringLiteral("PLUS")));
    EXPECT_EQ(button_colours(), (QStringList { SLATE, SLATE, SLATE }));
    EXPECT_EQ(patterns().chooser()->currentText(), QStringLiteral("PLUS"));
    EXPECT_TRUE(chooser_pink());
    EXPECT_EQ(
        mask_rows(patterns().picture()->shown()), QStringLiteral("..#../..#../#####/..#../..#.."));

    // Back on a button: the described marking, the drop-down on its first entry.
    find_button("btn_double")->click();
    EXPECT_EQ(round().game_mode(), GameMode::Double);
    EXPECT_EQ(button_colours(), (QStringList { SLATE, PINK, SLATE }));
    EXPECT_EQ(patterns().chooser()->currentIndex(), 0);
    EXPECT_FALSE(chooser_pink());
    // Its first entry chooses nothing.
    pick(QStringLiteral("MORE PATTERNS"));
    EXPECT_EQ(round().game_mode(), GameMode::Double);
}

// Drawn by clicking cells, named and saved: the pattern goes to its file through the stores'
// writer and is offered with the others; what cannot be kept is said in the window, and the
// file is left as it was.
TEST_F(PatternsWindowTest, APatternDrawnOnTheGridIsKeptInItsFileAndOffered)
{
    make_console();
    OwnPatternsDialog* dialog = patterns_dialog();
    ASSERT_TRUE(dialog);
    const struct
    {
        CellMask cells;
        QString name;
        QString problem;
    } refused[] = {
        { 0, QStringLiteral("Empty"),
            QStringLiteral("Click the cells of the pattern on the grid first.") },
        { BIG_T, QString(), QStringLiteral("Give the pattern a name.") },
        { BIG_T, QStringLiteral("four corners"),
            QStringLiteral("\"FOUR CORNERS\" is the name of a pattern of the console's own.") },
        { BIG_T, QStringLiteral("line"),
            QStringLiteral("\"LINE\" is the name of a pattern of the console's own.") },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name.toStdString());
        draw(dialog, r.cells);
        save_as(dialog, r.name);
        EXPECT_EQ(dialog->problem()->text(), r.problem);
    }
    wait_written();
    EXPECT_FALSE(QFile::exists(patterns_file()));

    draw(dialog, BIG_T);
    save_as(dialog, QStringLiteral("  Big   T "));
    EXPECT_EQ(dialog->problem()->text(), QStringLiteral("Kept."));
    wait_written();
    EXPECT_EQ(file_bytes(patterns_file()),
        QByteArray(
            R"({"patterns": [{"name": "Big T", "cells": [0, 1, 2, 3, 4, 7, 12, 17, 22]}]})"));
    EXPECT_EQ(offered().back(), QStringLiteral("Big T"));
    ASSERT_EQ(dialog->list()->count(), 1);
    EXPECT_EQ(dialog->list()->item(0)->text(), QStringLiteral("Big T"));

    // A second pattern may not take the name of the first in any case.
    dialog->findChild<QPushButton*>(QStringLiteral("btn_new_pattern"))->click();
    EXPECT_EQ(dialog->grid()->drawing(), 0u);
    draw(dialog, 0x1F);
    save_as(dialog, QStringLiteral("BIG t"));
    EXPECT_EQ(
        dialog->problem()->text(), QStringLiteral("There is already a pattern called \"Big T\"."));

    // Played from the window; changed while played, the round plays the new drawing.
    dialog->list()->setCurrentRow(0);
    EXPECT_EQ(dialog->grid()->drawing(), BIG_T);
    dialog->findChild<QPushButton*>(QStringLiteral("btn_play_pattern"))->click();
    EXPECT_EQ(round().pattern().name, QStringLiteral("Big T"));
    EXPECT_EQ(patterns().chooser()->currentText(), QStringLiteral("Big T"));
    EXPECT_EQ(button_colours(), (QStringList { SLATE, SLATE, SLATE }));
    draw(dialog, BIG_T | cell_bit(24));
    save_as(dialog, QStringLiteral("Big T"));
    EXPECT_EQ(round().pattern().masks, std::vector<CellMask> { BIG_T | cell_bit(24) });

    // Deleted (after a question whose default is No): gone from the file and the offer, while
    // the round goes on with it.
    dialogs.yes_no = { false, true };
    dialog->findChild<QPushButton*>(QStringLiteral("btn_delete_pattern"))->click();
    wait_written();
    EXPECT_EQ(patterns().own().size(), 1u);
    dialog->list()->setCurrentRow(0);
    dialog->findChild<QPushButton*>(QStringLiteral("btn_delete_pattern"))->click();
    ASSERT_EQ(dialogs.of_kind(QStringLiteral("question")).size(), 2u);
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Delete the pattern 'Big T'?"));
    wait_written();
    EXPECT_EQ(file_bytes(patterns_file()), QByteArray(R"({"patterns": []})"));
    EXPECT_TRUE(patterns().own().empty());
    EXPECT_EQ(round().pattern().name, QStringLiteral("Big T"));
    EXPECT_EQ(patterns().chooser()->currentText(), QStringLiteral("Big T"));
    find_button("btn_single")->click();
    EXPECT_EQ(offered().size(), 7);
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("error")).empty());
}

// A damaged patterns file is set aside untouched, reported with the start's other damaged
// files, and every complete pattern of it is offered; a file that reads whole is not touched.
TEST_F(PatternsWindowTest, ADamagedPatternsFileIsSetAsideAndItsWholePatternsKept)
{
    ASSERT_TRUE(QDir().mkpath(paths().data_folder));
    const QByteArray damaged
        = R"({"patterns": [{"name": "Arrow", "cells": [2, 6, 7, 8, 12, 17, 22]}, {"name": "Cut", "cells": [1, 2)";
    {
        QFile file(patterns_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    make_console();
    ASSERT_EQ(damaged_.size(), 1u);
    const StoreDamage& told = damaged_.front();
    EXPECT_EQ(told.what, QStringLiteral("Your own patterns"));
    EXPECT_EQ(told.recovered, QStringLiteral("1 pattern"));
    // The pattern kept is written where the file stood; the original is aside.
    wait_written();
    PatternsDamage again;
    const std::vector<Pattern> written = load_patterns_file(patterns_file(), &again);
    EXPECT_FALSE(again.any());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].name, QStringLiteral("Arrow"));
    ASSERT_FALSE(told.kept_as.isEmpty());
    EXPECT_EQ(file_bytes(told.kept_as), damaged);
    EXPECT_TRUE(is_damaged_copy_name(QFileInfo(told.kept_as).fileName()));
    EXPECT_EQ(offered().back(), QStringLiteral("Arrow"));
    EXPECT_TRUE(damage_report_text(damaged_).contains(QStringLiteral("Your own patterns")));
}

// Whatever the pattern, the verification dialog names it and judges the card by it: built in,
// drawn, or a count of cells anywhere.
TEST_F(PatternsWindowTest, AClaimIsJudgedAndNamedForEveryKindOfPattern)
{
    make_console();
    ASSERT_TRUE(patterns().keep_pattern(QStringLiteral("Big T"), BIG_T).isEmpty());
    const struct
    {
        QString pattern;
        CellMask played;
        bool wins;
    } cases[] = {
        { QStringLiteral("FOUR CORNERS"), 0x1100011, true },
        { QStringLiteral("FOUR CORNERS"), 0x1100001, false },
        { QStringLiteral("Big T"), BIG_T, true },
        { QStringLiteral("Big T"), BIG_T & ~cell_bit(22), false },
        { QStringLiteral("FIVE ANYWHERE"), 0x1000111 | cell_bit(13), true },
        { QStringLiteral("FIVE ANYWHERE"), 0x0000111 | cell_bit(13), false },
        { QStringLiteral("POSTAGE STAMP"), cells_of_stamp(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " " + mask_rows(c.played).toStdString());
        patterns().choose(c.pattern);
        choose_songs_of(c.played);
        dialogs.shown.clear();
        verify().show_bingo_popup();
        QLabel* current = nullptr;
        for (QLabel* label : verify().pop()->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("CURRENT PATTERN: ")))
                current = label;
        ASSERT_TRUE(current);
        EXPECT_EQ(current->text(), QStringLiteral("CURRENT PATTERN: ") + c.pattern);
        verify().card_entry()->setText(QStringLiteral("7"));
        pop_button("btn_verify_card")->click();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        if (c.wins)
            EXPECT_EQ(
                dialogs.shown[0].text, QStringLiteral("CARD #7 IS A %1 WINNER!").arg(c.pattern));
        else
            EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("warning"));
        EXPECT_EQ(board_->text().startsWith(QStringLiteral("AT BINGO: 1")), c.wins);
        verify().pop()->close();
    }
}

// The host lists the round's stages, each with a prize; the verification dialog says which
// stage is played and for what, and its "NEXT STAGE" moves on after a win, the TV's and the
// phones' pattern with it. The last stage has no next; a Stop starts from the first again; a
// round of one stage shows the dialog as it always was.
TEST_F(PatternsWindowTest, StagesAreListedInTheirWindowAndMovedOnFromTheVerification)
{
    make_console();
    verify().show_bingo_popup();
    EXPECT_FALSE(verify().pop()->findChild<QLabel*>(QStringLiteral("lbl_stage")));
    EXPECT_FALSE(pop_button("btn_next_stage"));
    verify().pop()->close();

    find_button("btn_stages")->click();
    auto* stages = dynamic_cast<StagesDialog*>(patterns().stages_dialog());
    ASSERT_TRUE(stages);
    ASSERT_EQ(stages->rows(), 1);
    EXPECT_EQ(stages->pattern_at(0)->currentText(), QStringLiteral("SINGLE BINGO"));
    stages->findChild<QPushButton*>(QStringLiteral("btn_add_stage"))->click();
    stages->findChild<QPushButton*>(QStringLiteral("btn_add_stage"))->click();
    ASSERT_EQ(stages->rows(), 3);
    const QStringList names { "FIVE ANYWHERE", "SINGLE BINGO", "BLACKOUT BINGO" };
    const QStringList prizes { "a drink", "", "  £50 	" };
    for (int row = 0; row < 3; ++row) {
        stages->pattern_at(row)->setCurrentIndex(stages->pattern_at(row)->findText(names[row]));
        QTest::keyClicks(stages->prize_at(row), prizes[row]);
    }
    // Moved: the second row goes first and back again.
    stages->move_stage(1, -1);
    EXPECT_EQ(stages->stages()[0].pattern.name, QStringLiteral("SINGLE BINGO"));
    stages->move_stage(0, 1);
    stages->findChild<QPushButton*>(QStringLiteral("btn_play_stages"))->click();
    ASSERT_EQ(round().stages().count(), 3);
    EXPECT_EQ(round().stages().current_index(), 0);
    EXPECT_EQ(round().pattern().name, QStringLiteral("FIVE ANYWHERE"));
    EXPECT_EQ(round().stages().stages()[2].prize, QStringLiteral("£50"));
    EXPECT_EQ(patterns().stages_line()->text(),
        QStringLiteral("STAGE 1 OF 3: FIVE ANYWHERE — a drink   ·   NEXT: LINE"));

    QSignalSpy resumed(&verify(), &VerifyController::play_pause_wanted);
    verify().show_bingo_popup();
    QLabel* line = verify().pop()->findChild<QLabel*>(QStringLiteral("lbl_stage"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("STAGE 1 OF 3  ·  PRIZE: a drink"));
    ASSERT_TRUE(pop_button("btn_next_stage"));
    EXPECT_EQ(pop_button("btn_next_stage")->text(), QStringLiteral("NEXT STAGE: LINE"));
    pop_button("btn_next_stage")->click();
    EXPECT_EQ(resumed.count(), 1);
    EXPECT_EQ(round().stages().current_index(), 1);
    EXPECT_EQ(round().pattern().name, QStringLiteral("SINGLE BINGO"));
    EXPECT_EQ(button_colours(), (QStringList { PINK, SLATE, SLATE }));
    EXPECT_EQ(patterns().stages_line()->text(),
        QStringLiteral("STAGE 2 OF 3: LINE   ·   NEXT: BLACKOUT — £50"));

    verify().show_bingo_popup();
    EXPECT_EQ(pop_button("btn_next_stage")->text(), QStringLiteral("NEXT STAGE: BLACKOUT — £50"));
    // A continue that switches the pattern plays this stage for it, and stays on the stage.
    pop_button("btn_continue_double")->click();
    EXPECT_EQ(round().stages().current_index(), 1);
    EXPECT_EQ(round().pattern().name, QStringLiteral("DOUBLE BINGO"));
    verify().show_bingo_popup();
    pop_button("btn_next_stage")->click();
    EXPECT_EQ(round().stages().current_index(), 2);
    verify().show_bingo_popup();
    EXPECT_FALSE(pop_button("btn_next_stage"));
    EXPECT_EQ(verify().pop()->findChild<QLabel*>(QStringLiteral("lbl_stage"))->text(),
        QStringLiteral("STAGE 3 OF 3  ·  PRIZE: £50"));
    verify().pop()->close();

    round().stop();
    EXPECT_EQ(round().stages().current_index(), 0);
    EXPECT_EQ(round().pattern().name, QStringLiteral("FIVE ANYWHERE"));
}

// Beside the board, the forecast of the first win for the pattern in play, made off the UI
// thread and made again as songs are chosen; nothing without cards.
TEST_F(PatternsWindowTest, TheForecastBesideTheBoardFollowsTheSongs)
{
    GameCards more;
    for (int n = 1; n <= 40; ++n) {
        QStringList card = card_seven();
        std::rotate(card.begin(), card.begin() + n % CARD_CELLS, card.end());
        more.insert_or_assign(QString::number(100 + n), card);
    }
    make_console(more);
    const auto settled = [&] { return wait_until([&] { return !verify().forecast().pending(); }); };
    ASSERT_TRUE(settled());
    // Every card holds every title: the first line comes at the fifth song at the soonest.
    const QString before = forecast_->text();
    EXPECT_TRUE(before.startsWith(QStringLiteral("FIRST WIN ≈ SONG "))) << before.toStdString();
    ASSERT_TRUE(verify().forecast().shown());
    EXPECT_GE(verify().forecast().shown()->low_song, 5);
    for (int song = 0; song < 12; ++song)
        ASSERT_TRUE(round().take_next_song());
    ASSERT_TRUE(settled());
    EXPECT_GE(verify().forecast().shown()->median_song, 12);
    // In list order the first row is played: card 7 wins now.
    EXPECT_EQ(forecast_->text(), QStringLiteral("FIRST WIN: NOW"));
    patterns().choose(QStringLiteral("FRAME"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(forecast_->text().startsWith(QStringLiteral("FIRST WIN ≈ SONG ")));
    EXPECT_GT(verify().forecast().shown()->median_song, 12);
    round().select_game(QStringLiteral("No cards"), std::make_shared<SongList>());
    ASSERT_TRUE(settled());
    EXPECT_EQ(forecast_->text(), QString());
}
