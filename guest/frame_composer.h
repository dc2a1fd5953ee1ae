// The guest screen's frame composer: from a snapshot of the state the TV shows and the window
// size, the drawing items of one frame in stacking order (bottom first).
#pragma once

#include "common/brand.h"
#include "round/history_entry.h"
#include "venue/venue.h"
#include "verify/pattern.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tunelot {

// Everything the guest screen reads, copied (implicitly shared, so cheaply) from the
// application object at the moment of drawing.
struct GuestState
{
    int width = 800; // the canvas, in logical px
    int height = 600;
    double dpi = 96; // logical dots per inch: turns the font sizes in points into px

    History played_history; // newest first; the titles are shown
    int scroll_y = 600;
    int tv_font_size = 60;
    bool song_revealed = false;
    std::optional<QString> current_song;
    bool verification_active = false;
    std::optional<long long> verification_cid;
    QStringList verification_songs;
    QSet<QString> played_song_titles;
    QString current_game_mode;

    // Pictures ready for display; a null image is left out.
    QImage background;
    QImage logo; // already 100 × 100
    QImage qr; // already 150 × 150

    // While phones are on: their join QR code (150 × 150) takes the QR picture's place, with
    // the short join address above it. Null while phones are off: nothing changes then.
    QImage join_qr;
    QString join_text;

    // The venue's look; these defaults are the screen as described.
    TvLayout layout = TvLayout::described;
    QString caption = QString::fromLatin1(BRAND_CAPTION); // at the top right
    QColor accent = QColor(TAVIX_PINK); // the revealed title, the pattern, the check's heading

    // What the columns layout shows besides: the game's name, and the pattern's picture, whose
    // frames (the 12 lines of SINGLE BINGO, …) are shown in turn, one a pattern_step.
    QString game_name;
    PatternPicture pattern;
    int pattern_step = 0;

    // A round that is not as described (another pattern, stages, a prize): the described
    // layout shows the pattern's picture under its name too, and both layouts the stage's
    // lines ("STAGE 2 OF 4", "PRIZE: pizza", "NEXT: BLACKOUT — £50"), each empty when it says
    // nothing. Unset, and the lines empty, the screen is as described.
    bool pattern_pictured = false;
    QString stage_text;
    QString prize_text;
    QString next_text;
    bool has_stage_lines() const
    {
        return !stage_text.isEmpty() || !prize_text.isEmpty() || !next_text.isEmpty();
    }
};

// The two layers of the canvas: `content` is rebuilt by every frame, `static_ui` holds the fixed
// elements laid over it.
enum class GuestLayer
{
    content,
    static_ui
};
enum class GuestItemKind
{
    rectangle,
    text,
    picture
};

// One laid-out line of a text item: its words and the box it takes, the top-left corner on whole
// pixels.
struct TextLine
{
    QString text;
    QRectF box;
};

struct FrameItem
{
    GuestItemKind kind = GuestItemKind::rectangle;
    GuestLayer layer = GuestLayer::content;
    // A rectangle's corners; a text's bounding box (all its lines); where a picture lands.
    QRectF rect;
    QColor fill; // a rectangle's fill or a text's colour; invalid: no fill
    QColor outline; // invalid: no outline
    int outline_width = 0;
    QString text; // the whole text, unbroken
    int font_px = 0; // Arial bold at this pixel size
    // The columns layout's texts: a script that needs a family of its own is set in it
    // (guest/guest_fonts.h). The described screen's texts are all plain Arial.
    bool script_font = false;
    std::vector<TextLine> lines;
    QImage picture;
};

using FrameItems = std::vector<FrameItem>;

// Every guest-screen text is Arial bold; Liberation Sans stands in for it with the same
// metrics where Arial itself is missing.
QFont guest_font(int pixel_size);

// A size in points as whole pixels at the given logical DPI (never below 1).
int points_to_pixels(int points, double dpi);

// The height of the black band behind the title list: two lines per entry plus 100 px.
int shade_height(int history_count, int font_points);

// The list's position for the next frame: 2 px up, back to the bottom edge once the whole band
// has left the top.
int next_scroll_y(int scroll_y, int shade, int height);

// A text broken into lines: at newlines always, and at spaces so that no line is wider than
// wrap_px (a word wider than that on its own is broken between characters). wrap_px <= 0
// breaks at newlines only.
struct TextBlock
{
    QStringList lines;
    std::vector<int> widths;
    int line_height = 0;
    int width = 0; // the widest line
    int height() const { return line_height * static_cast<int>(lines.size()); }
};

class FrameComposer
{
public:
    // The `content` layer: background, shade band, titles, the reveal, the winner check.
    FrameItems compose_content(const GuestState& state);
    // The `static_ui` layer: brand caption, game mode, logo, QR code.
    FrameItems compose_static(const GuestState& state);

    // Laid-out text, remembered by text, size and wrap width: the titles repeat frame after
    // frame, so each is measured once.
    const TextBlock& layout(
        const QString& text, int font_px, int wrap_px, bool script_font = false);

private:
    struct Key
    {
        QString text;
        int font_px;
        int wrap_px;
        bool script_font = false;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.font_px, key.wrap_px, key.script_font);
    }

    // A text item centred on (cx, cy), its lines centred under each other.
    FrameItem centred_text(GuestLayer layer, const QString& text, int font_px, int wrap_px,
        double cx, double cy, const QColor& colour);
    // A one-block text item with its top-right corner at (right, top).
    FrameItem top_right_text(GuestLayer layer, const QString& text, int font_px, double right,
        double top, const QColor& colour);
    FrameItem placed_text(GuestLayer layer, const QString& text, int font_px, int wrap_px,
        double left, double top, const QColor& colour);

    void add_winner_check(const GuestState& state, FrameItems& items);
    // Under the pattern's name at the top right: its picture, then the stage's lines.
    void add_pattern_corner(const GuestState& state, double top, FrameItems& items);
    void add_join_code(const GuestState& state, FrameItems& items);

    // ---- The columns layout (frame_composer_columns.cpp) ----
    enum class Align
    {
        left,
        centre,
        right,
    };
    FrameItems compose_columns_content(const GuestState& state);
    FrameItems compose_columns_static(const GuestState& state);
    // A text set as large as it fits in box, from max_px down to min_px, on at most max_lines
    // lines; what still does not fit at min_px is cut, its last line ending in "…". Centred
    // in the box's height, aligned in its width.
    FrameItem fitted_text(GuestLayer layer, const QString& text, int max_px, int min_px,
        const QRectF& box, int max_lines, Align align, const QColor& colour);
    // The text cut to width at px, ending in "…" when it had to be; remembered like layouts.
    const QString& elided(const QString& text, int px, int width);
    void add_title_columns(const GuestState& state, const QRectF& area, FrameItems& items);
    void add_columns_check(const GuestState& state, const QRectF& area, FrameItems& items);
    void add_pattern(const GuestState& state, FrameItems& items);
    void add_stage_lines(const GuestState& state, const QRectF& area, FrameItems& items);
    void add_columns_code(const GuestState& state, FrameItems& items);

    QHash<Key, TextBlock> layouts_;
    QHash<Key, QString> elided_;
};

} // namespace tunelot
