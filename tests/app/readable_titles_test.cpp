// Titles in other scripts on the console: the game drop-down, the song list, the history and
// the now-playing text draw every character with a real glyph, not the box of a missing one.
#include "tests/support/app_fixture.h"
#include "tests/support/glyph_check.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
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
    window->resize(1280, 950);
    window->show();
    a.game_selector->addItem(QString::fromUtf8("Światowe przeboje – 世界のヒット"));
    a.game_selector->setCurrentIndex(0);
    for (const QString& title : WORLD_TITLES)
        a.tree->addTopLevelItem(new QTreeWidgetItem(QStringList { title }));
    for (int n = 1; n <= WORLD_TITLES.size(); ++n)
        a.history_list->insertItem(0, QStringLiteral("#%1: %2").arg(n).arg(WORLD_TITLES[n - 1]));
    a.lbl_now_playing->setText(QStringLiteral("PLAYING: ") + WORLD_TITLES[4]);
    pump(50);

    EXPECT_EQ(boxed_characters(a.game_selector->font(), a.game_selector->currentText()), QString());
    EXPECT_EQ(boxed_characters(a.lbl_now_playing->font(), a.lbl_now_playing->text()), QString());
    EXPECT_TRUE(has_ink(a.lbl_now_playing->grab().toImage(), a.lbl_now_playing->rect()));

    const QImage tree = a.tree->viewport()->grab().toImage();
    for (int i = 0; i < a.tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = a.tree->topLevelItem(i);
        SCOPED_TRACE(item->text(0).toStdString());
        EXPECT_EQ(boxed_characters(a.tree->font(), item->text(0)), QString());
        EXPECT_TRUE(has_ink(tree, a.tree->visualItemRect(item)));
    }
    const QImage history = a.history_list->viewport()->grab().toImage();
    for (int i = 0; i < a.history_list->count(); ++i) {
        QListWidgetItem* item = a.history_list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(boxed_characters(a.history_list->font(), item->text()), QString());
        EXPECT_TRUE(has_ink(history, a.history_list->visualItemRect(item)));
    }
}
