// The hook finder on real recordings: the Ogg soundtrack of a free adventure game, installed
// from Debian's drascula-music by tools/install_deps.sh. Its shortest tracks (7 and 9 s), a
// short one (13 s) and three songs of one to three minutes: no start within 5 s of either end,
// none for the songs under 10 s, and the same start on a second run.
#include "hooks/hook_finder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tunelot::hooks;

namespace {

const QString SOUNDTRACK = QStringLiteral("/usr/share/scummvm/drascula/audio");

} // namespace

TEST(HookFinderOnRealMusic, KeepsAwayFromTheEndsAndGivesTheSameStartTwice)
{
    if (!QFileInfo(SOUNDTRACK).isDir())
        GTEST_SKIP() << "the drascula-music package is not installed (tools/install_deps.sh)";
    for (const char* name : { "track28.ogg", "track12.ogg", "track17.ogg", "track4.ogg",
             "track13.ogg", "track1.ogg" }) {
        const QString path = QDir(SOUNDTRACK).filePath(QLatin1String(name));
        const auto first = analyse_song(path);
        ASSERT_TRUE(std::holds_alternative<HookAnalysis>(first))
            << std::get<QString>(first).toStdString();
        const HookAnalysis& analysis = std::get<HookAnalysis>(first);
        ASSERT_GT(analysis.song_seconds, 5.0) << name;
        if (analysis.song_seconds < 2 * EDGE_SECONDS) {
            EXPECT_FALSE(analysis.start_seconds.has_value()) << name;
        } else {
            ASSERT_TRUE(analysis.start_seconds.has_value()) << name;
            EXPECT_GE(*analysis.start_seconds, EDGE_SECONDS) << name;
            EXPECT_LE(*analysis.start_seconds, analysis.song_seconds - EDGE_SECONDS) << name;
        }
        const auto second = analyse_song(path);
        ASSERT_TRUE(std::holds_alternative<HookAnalysis>(second)) << name;
        EXPECT_EQ(std::get<HookAnalysis>(second), analysis) << name;
    }
}
