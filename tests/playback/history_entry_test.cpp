// The history entry as its text "#{n}: {title}", and the entry a stored line gives back, which
// the show journal relies on (the transport and the guest screen take the entry's title itself).
#include "round/history_entry.h"

#include <gtest/gtest.h>

using namespace tunelot;

TEST(HistoryEntry, MadeAndReadBack)
{
    EXPECT_EQ(history_entry_text({ 1, QStringLiteral("Valerie") }), QStringLiteral("#1: Valerie"));
    EXPECT_EQ(history_entry_text({ 12, QString() }), QStringLiteral("#12: "));
    EXPECT_EQ(history_texts({ { 2, QStringLiteral("B") }, { 1, QStringLiteral("A") } }),
        (QStringList { QStringLiteral("#2: B"), QStringLiteral("#1: A") }));

    // The number 7 is the place the entry holds, taken only when the line's own is unreadable.
    const struct
    {
        QString line;
        HistoryEntry entry;
    } cases[] = {
        { "#1: Valerie", { 1, "Valerie" } },
        // Only the first separator counts: a title may hold ": " itself.
        { "#2: Mambo No. 5: A Little Bit Of...", { 2, "Mambo No. 5: A Little Bit Of..." } },
        { "#3: ", { 3, "" } },
        { "#4:  Spaced ", { 4, " Spaced " } },
        { "#40: #9: x", { 40, "#9: x" } },
        { "#5:NoSpace", { 7, "#5:NoSpace" } },
        { "Valerie", { 7, "Valerie" } },
        { "", { 7, "" } },
        { "x: y", { 7, "y" } },
        { "#: y", { 7, "y" } },
        { "#-3: y", { 7, "y" } },
        { "#99999999999999999999: y", { 7, "y" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(history_entry_from_text(c.line, 7), c.entry) << c.line.toStdString();

    // Whatever the title, the text made from an entry gives the entry back.
    for (const QString title : { "A: B", ": ", "#9: x", " ", "" })
        EXPECT_EQ(history_entry_from_text(history_entry_text({ 9, title }), 1),
            (HistoryEntry { 9, title }));
}
