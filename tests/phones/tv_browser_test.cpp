// The TV page ("/tv") in Debian's headless chromium at 1920 x 1080 against the whole console:
// the application with its control window and its venue (a name, a colour, the columns
// layout), a game of real songs played and revealed on the open guest screen, the pattern
// changed, a printed card checked by the verification dialog. tv_browser.py drives the browser
// and asks this program for the console's part, one JSON line each way; the page's frame is
// compared, box for box, with the console's own guest frame of the same state. The server
// listens on the loopback address only.
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"
#include "phones/ui/phones_controller.h"
#include "tests/phones/browser_script.h"
#include "tests/support/app_fixture.h"
#include "venue/ui/venue_controller.h"
#include "verify/game_mode.h"
#include "verify/ui/patterns_controller.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString GAME = QStringLiteral("Friday Floor Fillers");
const QColor ACCENT(0x22, 0xc5, 0x5e);
constexpr int WAIT_MS = 30000;

QJsonArray json_rect(const QRectF& r)
{
    return { r.x(), r.y(), r.width(), r.height() };
}

class TvBrowser : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const QStringList titles { QStringLiteral("Dancing Queen"),
            QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("月亮代表我的心"),
            QStringLiteral("Группа крови (Кино)"), QStringLiteral("Mr. Brightside"),
            QStringLiteral("I Wanna Dance with Somebody (Who Loves Me)"),
            QStringLiteral("Ay Yüzlüm") };
        SongList songs;
        for (int i = 0; i < 30; ++i) {
            const QString path = home() + QStringLiteral("/%1.mp3").arg(i);
            ASSERT_TRUE(QFile::copy(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"), path));
            songs.push_back({ path,
                i < titles.size() ? titles[i] : QStringLiteral("Floor Filler %1").arg(i + 1) });
        }
        make_app();
        ASSERT_TRUE(settle());
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::reveal_time, QStringLiteral("0"));
        add_and_select_game(GAME, songs);
        // The venue as the host sets it in the VENUE dialog.
        app->venue().set_name(QStringLiteral("The Crown & Anchor"));
        app->venue().set_accent(ACCENT);
        app->venue().set_tv_layout(TvLayout::columns);
        ASSERT_TRUE(settle());
        // A printed card for the winner check.
        cards().set_document_opener([](const QString&) { return true; });
        dialogs.integers.push_back(1);
        cards().generate_cards();
        ASSERT_TRUE(wait_until([&] { return !cards().printing(); }, WAIT_MS));
        ASSERT_TRUE(settle());

        guest().open_second_screen();
        ASSERT_TRUE(guest().is_open());
        app->phones().listen_on(QStringLiteral("127.0.0.1"), { 0 });
        button("btn_phones")->click();
        ASSERT_TRUE(app->phones().is_on());
    }

    // NEXT SONG >> until a song is revealed; its title.
    std::optional<QString> reveal()
    {
        const long long before = round().song_counter();
        playback().play_next_song();
        if (round().song_counter() == before)
            return std::nullopt;
        if (!wait_until([&] { return round().song_revealed() && !round().held(); }, WAIT_MS))
            return std::nullopt;
        return round().current_song();
    }

    QJsonObject round_now() const
    {
        QJsonArray history;
        for (const HistoryEntry& entry : round().played_history())
            history.append(entry.title);
        const GuestState shown = guest().snapshot();
        long long issued = 0;
        if (const GameCards* game = card_store().cards().find(GAME))
            issued = static_cast<long long>(game->size());
        return {
            { QStringLiteral("caption"), shown.caption },
            { QStringLiteral("join"), shown.join_text },
            { QStringLiteral("accent_rgb"),
                QStringLiteral("rgb(%1, %2, %3)")
                    .arg(ACCENT.red())
                    .arg(ACCENT.green())
                    .arg(ACCENT.blue()) },
            { QStringLiteral("game"), round().game() },
            { QStringLiteral("history"), history },
            { QStringLiteral("pattern"), round().pattern().name },
            { QStringLiteral("claims"), static_cast<int>(app->phones().claims().size()) },
            { QStringLiteral("cards"), issued },
            { QStringLiteral("checking"), round().winner_check().active },
            { QStringLiteral("held"), round().held() },
        };
    }

    // The console's own guest frame of the state the TV shows now, laid out for 1920 x 1080.
    QJsonObject frame(int step) const;
    QJsonObject answer(const QJsonObject& request);
    bool run_scenario(const QString& scenario, const QStringList& extra = {})
    {
        const bool passed = phones::testing::run_browser_script(
            scenario, [this](const QJsonObject& request) { return answer(request); }, extra, 240000,
            QStringLiteral(TUNELOT_SOURCE_DIR "/tests/phones/tv_browser.py"));
        return passed;
    }
};

QJsonObject TvBrowser::frame(int step) const
{
    GuestState state = guest().snapshot();
    state.pattern_step = step;
    FrameComposer composer;
    const FrameItems content = composer.compose_content(state);
    const FrameItems fixed = composer.compose_static(state);
    const ColumnsGeometry g = columns_geometry(state.width, state.height, state.has_stage_lines());
    QJsonObject geometry;
    const std::pair<const char*, QRectF> parts[] = { { "header", g.header }, { "panel", g.panel },
        { "game_name", g.game_name }, { "caption", g.caption }, { "main", g.main },
        { "reveal", g.reveal }, { "titles", g.titles }, { "pattern_name", g.pattern_name },
        { "pattern_grid", g.pattern_grid }, { "scan_text", g.scan_text }, { "qr", g.qr },
        { "join_text", g.join_text }, { "stage_lines", g.stage_lines } };
    for (const auto& [name, rect] : parts)
        geometry.insert(QLatin1String(name), json_rect(rect));

    QJsonArray pattern_cells, check_cells, titles;
    for (const FrameItem& item : fixed) {
        if (item.kind == GuestItemKind::rectangle && g.pattern_grid.contains(item.rect))
            pattern_cells.append(QJsonObject { { QStringLiteral("box"), json_rect(item.rect) },
                { QStringLiteral("filled"), item.fill == state.accent } });
    }
    // The stage's lines, in the order the frame lays them, with their boxes.
    QJsonArray stage_lines;
    for (const FrameItem& item : fixed)
        if (state.has_stage_lines() && item.kind == GuestItemKind::text
            && g.stage_lines.contains(item.rect))
            stage_lines.append(QJsonObject { { QStringLiteral("box"), json_rect(item.rect) },
                { QStringLiteral("text"), item.text } });
    QString heading;
    for (const FrameItem& item : content) {
        const bool in_main = g.main.contains(item.rect);
        if (state.verification_active && item.kind == GuestItemKind::rectangle && in_main
            && item.rect != g.main)
            check_cells.append(QJsonObject { { QStringLiteral("box"), json_rect(item.rect) },
                { QStringLiteral("marked"), item.fill == QColor(QStringLiteral("#15803d")) } });
        if (item.kind == GuestItemKind::text && item.text.startsWith(QStringLiteral("WINNER")))
            heading = item.text;
        // The titles, not their numbers (which are grey), in the order the frame lays them.
        if (!state.verification_active && item.kind == GuestItemKind::text
            && g.titles.contains(item.rect) && item.fill != QColor(0x94, 0xa3, 0xb8))
            titles.append(item.text);
    }
    const bool revealed = state.song_revealed && state.current_song && !state.verification_active;
    return {
        { QStringLiteral("geometry"), geometry },
        { QStringLiteral("pattern_cells"), pattern_cells },
        { QStringLiteral("check_cells"), check_cells },
        { QStringLiteral("stage_lines"), stage_lines },
        { QStringLiteral("titles"), titles },
        { QStringLiteral("checking"), state.verification_active },
        { QStringLiteral("revealed"), revealed ? QJsonValue(*state.current_song) : QJsonValue() },
        { QStringLiteral("texts"),
            QJsonObject { { QStringLiteral("caption"), state.caption },
                { QStringLiteral("game"), state.game_name },
                { QStringLiteral("pattern"), state.current_game_mode },
                { QStringLiteral("heading"), heading } } },
    };
}

QJsonObject TvBrowser::answer(const QJsonObject& request)
{
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    QJsonObject reply;
    bool ok = true;
    if (cmd == QStringLiteral("url")) {
        reply.insert(QStringLiteral("url"), app->phones().tv_url());
    } else if (cmd == QStringLiteral("round")) {
        reply = round_now();
    } else if (cmd == QStringLiteral("reveal")) {
        const std::optional<QString> title = reveal();
        ok = title.has_value();
        reply.insert(QStringLiteral("title"), title.value_or(QString()));
    } else if (cmd == QStringLiteral("pattern")) {
        const QString mode = request.value(QStringLiteral("mode")).toString();
        for (const GameMode m : { GameMode::Single, GameMode::Double, GameMode::Blackout })
            if (game_mode_text(m) == mode)
                verify().set_game_mode(m);
        ok = round().pattern().name == mode;
    } else if (cmd == QStringLiteral("stages")) {
        // A round of two stages with prizes: the TV's panel gains the stage's lines.
        app->patterns().set_stages(
            { { *builtin_pattern(QStringLiteral("FIVE ANYWHERE")), QStringLiteral("a drink") },
                { blackout_bingo(), QStringLiteral("\u00A350") } });
        const GuestState shown = guest().snapshot();
        ok = shown.has_stage_lines();
        reply.insert(QStringLiteral("stage"), shown.stage_text);
        reply.insert(QStringLiteral("prize"), shown.prize_text);
        reply.insert(QStringLiteral("next"), shown.next_text);
    } else if (cmd == QStringLiteral("check")) {
        // Card 1, printed: "BINGO / PAUSE", its number, VERIFY CARD; the TV shows its grid.
        verify().open_claim(GAME, 1);
        ok = verify().pop() != nullptr;
        if (ok)
            verify().process_popup_verify();
        ok = ok && round().winner_check().active;
        reply.insert(QStringLiteral("number"), 1);
    } else if (cmd == QStringLiteral("clear_check")) {
        verify().close_dialog_and_continue(std::nullopt);
        ok = wait_until([&] { return !round().winner_check().active; }, WAIT_MS);
    } else if (cmd == QStringLiteral("stop")) {
        dialogs.yes_no.push_back(true);
        playback().ask_stop_and_reset();
        ok = round().played_history().isEmpty();
    } else if (cmd == QStringLiteral("frame")) {
        reply = frame(request.value(QStringLiteral("step")).toInt());
    } else {
        ok = false;
    }
    reply.insert(QStringLiteral("ok"), ok);
    return reply;
}

} // namespace

// Three pages at once follow the reveals, the pattern and the winner check, each laid out box
// for box as the console's own frame of the same state.
TEST_F(TvBrowser, PagesFollowTheRoundAsTheConsolesOwnFrameShowsIt)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("follow")));
}

// What a page sends beyond its first message closes its socket; the round, the claims and the
// cards stay as they were.
TEST_F(TvBrowser, APagesTrafficCannotChangeTheRound)
{
    EXPECT_TRUE(run_scenario(QStringLiteral("traffic")));
    EXPECT_TRUE(app->phones().claims().isEmpty());
}

// The pictures in docs/: run with TUNELOT_SCREENSHOT_DIR set to the folder to write to.
TEST_F(TvBrowser, DISABLED_Screenshot)
{
    const QByteArray folder = qgetenv("TUNELOT_SCREENSHOT_DIR");
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(run_scenario(QStringLiteral("screenshot"), { QString::fromLocal8Bit(folder) }));
}
