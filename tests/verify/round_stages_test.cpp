// A round's stages and prizes: the stage played, what comes next, the texts shown, and a round
// of one stage that is the round as it always was.
#include "verify/drawn_pattern.h"
#include "verify/round_stages.h"

#include <gtest/gtest.h>

using namespace tunelot;

namespace {

const Pattern& builtin(const char* name)
{
    return *builtin_pattern(QString::fromLatin1(name));
}

} // namespace

TEST(RoundStages, OneStageIsTheRoundAsItWas)
{
    RoundStages round;
    EXPECT_EQ(round.count(), 1);
    EXPECT_EQ(round.pattern(), single_bingo());
    EXPECT_EQ(round.current().prize, QString());
    EXPECT_FALSE(round.has_next());
    EXPECT_FALSE(round.advance());
    EXPECT_EQ(round.current_index(), 0);
    EXPECT_EQ(stage_progress_text(round), QString());
    EXPECT_EQ(next_stage_text(round), QString());
    EXPECT_EQ(stage_text(round.current()), QStringLiteral("LINE"));
    // The pattern buttons and the continue buttons that switch the pattern.
    round.set_pattern(blackout_bingo());
    EXPECT_EQ(round.pattern(), blackout_bingo());
    EXPECT_EQ(round, RoundStages(blackout_bingo()));
    EXPECT_EQ(RoundStages(std::vector<Stage> {}), RoundStages());
}

TEST(RoundStages, StagesInOrderWithPrizes)
{
    const Pattern big_t = drawn_pattern(QStringLiteral("Big T"), 0x1F | cell_bit(7) | cell_bit(12));
    RoundStages round({
        { builtin("FIVE ANYWHERE"), QStringLiteral("a drink") },
        { single_bingo(), QStringLiteral("  pizza\n for two ") },
        { big_t, QString() },
        { blackout_bingo(), QString::fromUtf8("\u00a350") },
    });
    EXPECT_EQ(round.count(), 4);
    EXPECT_EQ(stage_text(round.current()), QString::fromUtf8("FIVE ANYWHERE \u2014 a drink"));
    EXPECT_EQ(stage_progress_text(round), QStringLiteral("STAGE 1 OF 4"));
    EXPECT_EQ(next_stage_text(round), QString::fromUtf8("NEXT: LINE \u2014 pizza for two"));

    ASSERT_TRUE(round.advance());
    EXPECT_EQ(round.pattern(), single_bingo());
    EXPECT_EQ(round.current().prize, QStringLiteral("pizza for two"));
    EXPECT_EQ(next_stage_text(round), QStringLiteral("NEXT: Big T"));

    ASSERT_TRUE(round.advance());
    EXPECT_EQ(stage_text(round.current()), QStringLiteral("Big T"));
    EXPECT_EQ(next_stage_text(round), QString::fromUtf8("NEXT: BLACKOUT \u2014 \u00a350"));

    ASSERT_TRUE(round.advance());
    EXPECT_EQ(stage_progress_text(round), QStringLiteral("STAGE 4 OF 4"));
    EXPECT_FALSE(round.has_next());
    EXPECT_EQ(next_stage_text(round), QString());
    EXPECT_FALSE(round.advance());
    EXPECT_EQ(round.current_index(), 3);

    // Switching the pattern of a stage keeps its prize; a new game starts from the first.
    round.set_pattern(builtin("FRAME"));
    EXPECT_EQ(stage_text(round.current()), QString::fromUtf8("FRAME \u2014 \u00a350"));
    round.restart();
    EXPECT_EQ(round.current_index(), 0);
    EXPECT_EQ(round.pattern(), builtin("FIVE ANYWHERE"));
}

TEST(RoundStages, PrizeTexts)
{
    const struct
    {
        QString typed, kept;
    } cases[] = {
        { QStringLiteral("  a drink  "), QStringLiteral("a drink") },
        { QStringLiteral("two\nlines\tand\x01 a bell"), QStringLiteral("two lines and a bell") },
        { QString(45, u'x'), QString(40, u'x') },
        // Cut at 40 without splitting a character of two halves.
        { QString(39, u'x') + QString::fromUtf8("\U0001F355"), QString(39, u'x') },
        { QStringLiteral("   "), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleaned_prize_text(c.typed), c.kept) << c.typed.toStdString();
}
