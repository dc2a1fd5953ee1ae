// The history entry "#{n}: {title}" and the title read back out of it, which the transport
// (a title enters the history once) and the guest screen (the titles it lists) both rely on.
#include "round/history_entry.h"

#include <gtest/gtest.h>

using namespace tunelot;

TEST(HistoryEntry, MadeAndReadBack)
{
    EXPECT_EQ(history_entry(1, QStringLiteral("Valerie")), QStringLiteral("#1: Valerie"));
    EXPECT_EQ(history_entry(12, QString()), QStringLiteral("#12: "));

    const struct
    {
        QString entry;
        std::optional<QString> title;
    } cases[] = {
        { "#1: Valerie", "Valerie" },
        // Only the first separator counts: a title may hold ": " itself.
        { "#2: Mambo No. 5: A Little Bit Of...", "Mambo No. 5: A Little Bit Of..." },
        { "#3: ", "" },
        { "#4:  Spaced ", " Spaced " },
        { "#5:NoSpace", std::nullopt },
        { "Valerie", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(history_entry_title(c.entry), c.title) << c.entry.toStdString();

    // Whatever the title, the entry made from it gives it back.
    for (const QString title : { "A: B", ": ", "#9: x", " " })
        EXPECT_EQ(history_entry_title(history_entry(9, title)), title);
}
