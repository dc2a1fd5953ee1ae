// The show journal's line, its reading back, and fitting a journal to the game as it is now.
#include "journal/show_journal.h"
#include "verify/drawn_pattern.h"

#include <gtest/gtest.h>
#include <string>

using namespace tunelot;

namespace {

ShowJournal sample_journal()
{
    ShowJournal j;
    j.game = QStringLiteral("Pub \"Quiz\" \u00e9 \U0001F3B5");
    j.play_queue = { 4, 0, 3 };
    j.played_song_titles = { QStringLiteral("Alpha"), QStringLiteral("Beta: Two") };
    j.played_history = { { 2, QStringLiteral("Beta: Two") }, { 1, QStringLiteral("Alpha") } };
    j.song_counter = 2;
    j.current_song = QStringLiteral("Beta: Two");
    j.song_revealed = true;
    j.stages = RoundStages(double_bingo());
    j.song_loaded = true;
    j.is_playing = true;
    j.remaining_play_time = 12.25;
    j.reveal_remaining_ms = 0;
    j.is_paused = true;
    j.is_muted = true;
    j.guest_screen_open = true;
    j.settings.play_duration = WholeSetting::from_text(QStringLiteral("42.9"));
    j.settings.fade_in_time = RealSetting::from_text(QStringLiteral(""));
    j.settings.tv_font_size = 77;
    j.settings.auto_play_active = false;
    j.settings.print_layout = CardsPerSheet::one;
    j.settings.paper = Paper::a4;
    j.settings.level_active = false;
    j.clip = ClipRequest { QStringLiteral("/music/b.mp3"), 30, 45.0, 42.0, true };
    return j;
}

SongList five_songs()
{
    SongList songs;
    for (int i = 0; i < 5; ++i)
        songs.push_back(
            { QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("Song %1").arg(i) });
    // Row 1 becomes the sample journal's current song, so that its clip can be found again in this
    // game.
    songs[1] = { QStringLiteral("/music/b.mp3"), QStringLiteral("Beta: Two") };
    return songs;
}

} // namespace

// The history is kept as the console's list shows it, and read back by each entry's own number;
// a line the console never wrote (a hand-edited journal) keeps its text as a title.
TEST(ShowJournal, HistoryIsKeptAsItsTextAndReadBackByNumber)
{
    const std::string line = show_journal_line(sample_journal());
    EXPECT_NE(
        line.find("\"played_history\": [\"#2: Beta: Two\", \"#1: Alpha\"], "), std::string::npos);

    std::string edited = line;
    const std::string from = "[\"#2: Beta: Two\", \"#1: Alpha\"]";
    edited.replace(edited.find(from), from.size(), "[\"#9: Late\", \"by hand\", \"#1: Alpha\"]");
    const auto back = parse_show_journal(edited);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->played_history,
        (History { { 9, QStringLiteral("Late") }, { 2, QStringLiteral("by hand") },
            { 1, QStringLiteral("Alpha") } }));
}

TEST(ShowJournal, LineIsOneLineOfPrintableAsciiAndReadsBackWhole)
{
    const ShowJournal j = sample_journal();
    const std::string line = show_journal_line(j);
    // The range leaves out line breaks and control characters. A byte above 0x7F fails too,
    // whether char is signed (negative) or unsigned (too large).
    for (const char c : line)
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // game is the first member.
    EXPECT_EQ(line.rfind("{\"game\": ", 0), 0u);
    EXPECT_NE(line.find("\"play_queue\": [4, 0, 3], "), std::string::npos);
    const auto back = parse_show_journal(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, j);

    // With only the game set, the optional members are absent and must come back absent, not as
    // empty values.
    ShowJournal idle;
    idle.game = QStringLiteral("G");
    const auto idle_back = parse_show_journal(show_journal_line(idle));
    ASSERT_TRUE(idle_back.has_value());
    EXPECT_EQ(*idle_back, idle);
    EXPECT_FALSE(idle_back->current_song.has_value());

    // A start offset is a whole number of seconds however large: written as a fraction ("1e+16")
    // it no longer read back, and the whole journal was lost with it.
    for (const long long start : { 0LL, 10000000000000001LL, 9223372036854775807LL }) {
        // The middle value lies above 2^53, where doubles are 2 apart: passed through a double,
        // 10000000000000001 would come back as 10000000000000000. The last is the largest signed
        // 64-bit number.
        ShowJournal far = j;
        far.clip->start_seconds = start;
        const auto far_back = parse_show_journal(show_journal_line(far));
        ASSERT_TRUE(far_back.has_value()) << start;
        EXPECT_EQ(*far_back, far) << start;
    }
}

TEST(ShowJournal, LevelAbsentInAnOlderJournalMeansTheDefault)
{
    ShowJournal j = sample_journal();
    std::string line = show_journal_line(j);
    // The comma before the member goes with it, so that what is left is still well-formed JSON.
    const std::string member = ", \"level_active\": false";
    const auto at = line.find(member);
    ASSERT_NE(at, std::string::npos);
    line.erase(at, member.size());
    const auto back = parse_show_journal(line);
    ASSERT_TRUE(back.has_value());
    // The sample holds false, so true can come only from the default.
    EXPECT_TRUE(back->settings.level_active);
}

// A damaged journal is never half believed: every shape that is not a whole journal is refused.
TEST(ShowJournal, DamagedJournalsAreRefused)
{
    const std::string good = show_journal_line(sample_journal());
    // Each proper prefix is tried, from the empty one to the line without its last byte; the whole
    // line is left out because it must parse.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(parse_show_journal(good.substr(0, cut)).has_value()) << "cut at " << cut;

    // Swaps the first match of a text in the good line. A fatal assertion needs a function
    // returning void, so a text not found is reported with EXPECT_NE and the replacement is
    // skipped, as replacing at npos would throw.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = good;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            changed.replace(at, from.size(), to);
        return changed;
    };
    // The edits made through the helper stay well-formed JSON with a member of the wrong type or
    // name, so it is the reading of members that must refuse them, not the JSON syntax.
    const std::string cases[] = {
        "",
        "not json at all",
        "[1, 2, 3]",
        "null",
        std::string(5000, '[') + std::string(5000, ']'),
        with("\"played_song_titles\": [", "\"played_song_titles\": [1, "),
        with("\"played_song_titles\": [\"Alpha\", \"Beta: Two\"]",
            "\"played_song_titles\": \"Alpha\""),
        with("\"played_history\": [", "\"played_history\": [[\"x\"], "),
        with("\"play_queue\": [4, 0, 3]", "\"play_queue\": [4.5]"),
        with("\"play_queue\": [4, 0, 3]", "\"play_queue\": {\"a\": 1}"),
        with("\"game\": ", "\"name\": "),
        with("\"is_paused\": true", "\"is_paused\": 1"),
        with("\"settings\": {", "\"settings\": [], \"x\": {"),
        with("\"tv_font_size\": 77", "\"tv_font_size\": \"77\""),
        with("\"song_start_offset\": 30", "\"song_start_offset\": \"30\""),
        good + "x",
        "\xff\xfe" + good,
    };
    for (const std::string& bytes : cases)
        EXPECT_FALSE(parse_show_journal(bytes).has_value()) << bytes.substr(0, 80);
}

// The three described patterns in a round of one stage without a prize are written as they
// always were, "current_game_mode" alone. Any other round lists its stages beside it (a drawn
// pattern with its cells) and the stage it stood at, and reads back whole; the member a reader of
// the described journal knows names the pattern played.
TEST(ShowJournal, ARoundOfOtherPatternsOrStagesKeepsThemBesideTheDescribedMember)
{
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout }) {
        ShowJournal j = sample_journal();
        j.stages = RoundStages(pattern_of(mode));
        const std::string line = show_journal_line(j);
        const std::string member = "\"current_game_mode\": \"" + game_mode_text(mode).toStdString()
            + "\", \"song_loaded\": ";
        EXPECT_NE(line.find(member), std::string::npos) << line;
        EXPECT_EQ(line.find("stage"), std::string::npos) << line;
    }

    ShowJournal j = sample_journal();
    j.stages = RoundStages(
        { { *builtin_pattern(QStringLiteral("FIVE ANYWHERE")), QStringLiteral("a drink") },
            { drawn_pattern(QStringLiteral("Big T"), 0x421F), QString() },
            { blackout_bingo(), QStringLiteral("\u00a350") } });
    j.stages.advance();
    const std::string line = show_journal_line(j);
    EXPECT_NE(line.find("\"current_game_mode\": \"Big T\", "), std::string::npos) << line;
    EXPECT_NE(
        line.find(", \"stages\": [{\"pattern\": \"FIVE ANYWHERE\", \"prize\": \"a drink\"}, "
                  "{\"pattern\": \"Big T\", \"cells\": [0, 1, 2, 3, 4, 9, 14]}, "
                  "{\"pattern\": \"BLACKOUT BINGO\", \"prize\": \"\\u00a350\"}], \"stage\": 1"),
        std::string::npos)
        << line;
    const auto back = parse_show_journal(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, j);

    // A described pattern with a prize is a round of its own too.
    ShowJournal prized = sample_journal();
    prized.stages = RoundStages({ { single_bingo(), QStringLiteral("pizza") } });
    const auto prized_back = parse_show_journal(show_journal_line(prized));
    ASSERT_TRUE(prized_back.has_value());
    EXPECT_EQ(prized_back->stages, prized.stages);

    // Stages that do not stand whole refuse the journal, as any other member does.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = line;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            changed.replace(at, from.size(), to);
        return changed;
    };
    for (const std::string& bad : {
             with("\"stage\": 1", "\"stage\": 3"),
             with("\"stage\": 1", "\"stage\": -1"),
             with("[0, 1, 2, 3, 4, 9, 14]", "[0, 25]"),
             with("[0, 1, 2, 3, 4, 9, 14]", "[]"),
             with(", \"cells\": [0, 1, 2, 3, 4, 9, 14]", ""),
             with("\"prize\": \"a drink\"", "\"prize\": 5"),
             with(", \"stage\": 1", ""),
             with("\"stages\": [{", "\"stages\": [], \"x\": [{"),
         })
        EXPECT_FALSE(parse_show_journal(bad).has_value()) << bad.substr(line.find("\"stages\""));
}

TEST(ShowJournal, FittingKeepsWhatIsConsistentAndDropsTheRest)
{
    const SongList songs = five_songs();
    ShowJournal j = sample_journal();
    j.play_queue = { 4, 99, -1, 0, 4, 3, 2147483647 };
    const auto fitted = fit_journal_to_game(j, songs);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->play_queue, (std::vector<int> { 4, 0, 3 }));
    EXPECT_EQ(fitted->song_counter, 2);
    EXPECT_EQ(fitted->played_song_titles, j.played_song_titles);
    EXPECT_EQ(fitted->played_history, j.played_history);
    ASSERT_TRUE(fitted->clip.has_value());
    EXPECT_TRUE(fitted->song_loaded);

    // The current song's file renamed or its title changed: the title stays played and
    // current, but nothing is loaded.
    SongList renamed = songs;
    renamed[1].title = QStringLiteral("Beta (Live)");
    const auto stale = fit_journal_to_game(j, renamed);
    ASSERT_TRUE(stale.has_value());
    EXPECT_FALSE(stale->clip.has_value());
    EXPECT_FALSE(stale->song_loaded);
    EXPECT_EQ(stale->current_song, j.current_song);
    EXPECT_TRUE(stale->played_song_titles.contains(QStringLiteral("Beta: Two")));

    // A pattern the console does not know resumes as the first; numbers out of their range.
    std::string line = show_journal_line(j);
    const std::string::size_type mode = line.find("DOUBLE BINGO");
    ASSERT_NE(mode, std::string::npos);
    line.replace(mode, 12, "QUADRUPLE");
    const auto unknown = parse_show_journal(line);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->stages, RoundStages(single_bingo()));
    j.remaining_play_time = 1e300 * 10;
    j.reveal_remaining_ms = -5;
    const auto odd = fit_journal_to_game(j, songs);
    ASSERT_TRUE(odd.has_value());
    EXPECT_GE(odd->reveal_remaining_ms, 0);
    EXPECT_LE(odd->remaining_play_time, j.clip->measure_seconds);

    // Nothing played yet: nothing to resume.
    j.played_song_titles.clear();
    EXPECT_FALSE(fit_journal_to_game(j, songs).has_value());
    // A game emptied of songs: the whole queue goes.
    j.played_song_titles = { QStringLiteral("Alpha") };
    const auto empty = fit_journal_to_game(j, SongList {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->play_queue.empty());
    EXPECT_EQ(empty->song_counter, 0);
}

// A journal written before the paper could be chosen resumes on Letter; the four-card layout
// reads back, and a layout or paper of another text reads as the defaults.
TEST(ShowJournal, PaperAndLayoutReadBackAndOlderJournalsPrintOnLetter)
{
    ShowJournal j = sample_journal();
    j.settings.print_layout = CardsPerSheet::four;
    std::string line = show_journal_line(j);
    auto back = parse_show_journal(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->settings.print_layout, CardsPerSheet::four);
    EXPECT_EQ(back->settings.paper, Paper::a4);

    const std::string paper = ", \"print_paper\": \"A4\"";
    const std::string::size_type at = line.find(paper);
    ASSERT_NE(at, std::string::npos);
    std::string older = line;
    // Cut from a copy, because the last case below needs the line with its paper still in it.
    older.erase(at, paper.size());
    back = parse_show_journal(older);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->settings.paper, Paper::letter);

    std::string odd = line;
    // The length 19 covers the name, the colon, the space and the quoted 4, and must follow any
    // change to the searched text. If the text were missing, replace would throw and fail the
    // test.
    odd.replace(odd.find("\"print_layout\": \"4\""), 19, "\"print_layout\": \"3\"");
    odd.replace(odd.find("\"A4\""), 4, "\"A5\"");
    back = parse_show_journal(odd);
    ASSERT_TRUE(back);
    // The line was written with four cards and the sample has one, so two can only be the default.
    EXPECT_EQ(back->settings.print_layout, CardsPerSheet::two);
    EXPECT_EQ(back->settings.paper, Paper::letter);
}
