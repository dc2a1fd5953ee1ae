// Titles several songs of a game share, as the import tells them.
#include "library/shared_titles.h"

#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Builds song lists from bare titles and checks which titles shared_titles() reports, in what
// order, and the text shared_titles_text() makes of them. Equal titles get equal paths too.
SongList titled(const QStringList& titles)
{
    SongList songs;
    for (const QString& title : titles)
        songs.push_back({ QStringLiteral("/m/") + title, title });
    return songs;
}

} // namespace

TEST(SharedTitles, EachSharedTitleOnceInTheOrderItFirstComes)
{
    // Exact comparison: "hello" and "Hello " are titles of their own.
    const SongList songs = titled(
        { "Hello", "Africa", "hello", "Hello", "Hello ", "Africa", "Hello", "Solo", "", "" });
    // "Hello" stands at positions 0, 3 and 6, "Africa" at 1 and 5, and the empty title counts like
    // the others; titles that come once drop out.
    EXPECT_EQ(shared_titles(songs),
        (std::vector<SharedTitle> { { "Hello", 3 }, { "Africa", 2 }, { "", 2 } }));
    EXPECT_EQ(shared_titles_text(shared_titles(songs)),
        QStringLiteral("3 songs are titled 'Hello'.\n2 songs are titled 'Africa'.\n2 songs are "
                       "titled ''.\nA card holds each title once."));
    EXPECT_TRUE(shared_titles(titled({ "One", "Two" })).empty());
    EXPECT_EQ(shared_titles_text({}), QString());
}

TEST(SharedTitles, PastFiveTitlesTheRestIsCounted)
{
    QStringList titles;
    for (int i = 0; i < 8; ++i)
        titles << QStringLiteral("T%1").arg(i) << QStringLiteral("T%1").arg(i);
    titles << QStringLiteral("T7");
    const QString text = shared_titles_text(shared_titles(titled(titles)));
    // Five titles, the line for the rest and the closing sentence make 7 lines, so 6 breaks. The
    // rest is T5, T6 and T7 with 2 + 2 + 3 = 7 songs.
    EXPECT_EQ(text.count(u'\n'), 6) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2 songs are titled 'T4'.\n3 more titles are each "
                                             "shared by two songs or more (7 songs in all).")))
        << text.toStdString();
}
