// Titles in other scripts on the console: the game drop-down, the song list, the history and
// the now-playing text draw every character with a real glyph, not the box of a missing one.
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"
#include "tests/support/glyph_check.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QStringList WORLD_TITLES = { QString::fromUtf8("Łódź"), QString::fromUtf8("Ağrı Dağı"),
    QString::fromUtf8("Ελλάδα"), QString::fromUtf8("Кино"), QString::fromUtf8("東京タワー"),
    QString::fromUtf8("사랑해"), QString::fromUtf8("月亮代表我的心") };

// Whether the widget's pixels inside rect are not all one colour: something is drawn there.
bool has_ink(const QImage& image, const QRect& rect)
{
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != image.pixel(area.left(), area.top()))
                return true;
    return false;
}

} // namespace

class ReadableTitlesTest : public AppTest
{ };

TEST_F(ReadableTitlesTest, TheConsoleDrawsEveryTitleWithRealGlyphs)
{
    TavixBingoApp& a = make_app();
    ASSERT_TRUE(a.audio_enabled());
    set(&Settings::start_offset, QStringLiteral("0")); // the fixture sounds for 4 s
    window->resize(1280, 950);
    window->show();
    // A game of these titles on real song files, every song played into the history; the one
    // playing last is the Japanese title.
    SongList songs;
    for (const QString& title : WORLD_TITLES)
        songs.push_back({ fixture_song("steps.ogg"), title });
    round().set_play_order([](int n) {
        std::deque<int> order;
        for (int i = 0; i < n; ++i)
            if (i != 4)
                order.push_back(i);
        order.push_back(4);
        return order;
    });
    library().add_game(QString::fromUtf8("Światowe przeboje – 世界のヒット"), songs);
    ASSERT_TRUE(settle());
    for (int n = 1; n <= WORLD_TITLES.size(); ++n) {
        playback().play_next_song();
        ASSERT_EQ(round().song_counter(), n);
    }
    round().enter_history();
    ASSERT_EQ(round().played_history().size(), WORLD_TITLES.size());
    QComboBox* selector = library().game_selector();
    QTreeWidget* tree = library().song_list();
    auto* history_list = control<QListWidget>("history_list");
    QLabel* now_playing = label("lbl_now_playing");
    // The window shown, and both lists' rows laid out (which the views do from the event loop).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(wait_until([&] {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->visualItemRect(tree->topLevelItem(i)).isEmpty())
                return false;
        for (int i = 0; i < history_list->count(); ++i)
            if (history_list->visualItemRect(history_list->item(i)).isEmpty())
                return false;
        return true;
    }));
    EXPECT_EQ(selector->currentText(), QString::fromUtf8("Światowe przeboje – 世界のヒット"));
    EXPECT_EQ(now_playing->text(), QStringLiteral("PLAYING: ") + WORLD_TITLES[4]);
    EXPECT_EQ(tree->topLevelItemCount(), WORLD_TITLES.size());
    EXPECT_EQ(history_list->count(), WORLD_TITLES.size());

    EXPECT_EQ(boxed_characters(selector->font(), selector->currentText()), QString());
    EXPECT_EQ(boxed_characters(now_playing->font(), now_playing->text()), QString());
    EXPECT_TRUE(has_ink(now_playing->grab().toImage(), now_playing->rect()));

    const QImage tree_image = tree->viewport()->grab().toImage();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_EQ(boxed_characters(tree->font(), item->text(0)), QString());
        EXPECT_TRUE(has_ink(tree_image, tree->visualItemRect(item)));
    }
    const QImage history = history_list->viewport()->grab().toImage();
    for (int i = 0; i < history_list->count(); ++i) {
        QListWidgetItem* item = history_list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(boxed_characters(history_list->font(), item->text()), QString());
        EXPECT_TRUE(has_ink(history, history_list->visualItemRect(item)));
    }
}
