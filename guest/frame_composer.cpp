// The guest screen's frame composer: the drawing items of one frame, bottom first.
#include "guest/frame_composer.h"

#include "common/brand.h"
#include "guest/guest_fonts.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace tunelot {

namespace {

// Sizes in points of the fixed texts.
constexpr int REVEAL_POINTS = 100;
constexpr int HEADING_POINTS = 32;
constexpr int CELL_POINTS = 10;
constexpr int CAPTION_POINTS = 28;
// The phones' join address above their QR code.
constexpr int JOIN_TEXT_POINTS = 16;
// Under the pattern's name (a round not as described): its picture's cells and gaps in px, the
// stage's lines in points.
constexpr int CORNER_CELL = 22;
constexpr int CORNER_GAP = 4;
constexpr int STAGE_POINTS = 20;
constexpr int NEXT_POINTS = 16;

// The winner-check grid: 5 × 5 cells of 160 × 104 px, 140 px from the top.
constexpr int GRID_SIZE = 5;
constexpr int CELL_W = 160;
// Five rows take 520 px, so the grid runs from 140 to 660; the backdrop in add_winner_check ends
// 10 px below that and has to follow any change here.
constexpr int CELL_H = 104;
constexpr int GRID_TOP = 140;
constexpr int GRID_W = GRID_SIZE * CELL_W;
// The wrap width of a cell's title: 5 px stay clear on either side of a 160 px cell.
constexpr int CELL_WRAP = 150;

// A layout memo far larger than one night's titles; cleared whole when it overflows.
constexpr qsizetype LAYOUT_MEMO_LIMIT = 4096;

const QColor WHITE(0xff, 0xff, 0xff);
const QColor BLACK(0, 0, 0);
const QColor GRID_BACKDROP("#0f172a");
const QColor CELL_MARKED("#15803d");
const QColor CELL_PLAIN("#1e293b");
const QColor CORNER_EDGE("#64748b");
const QColor PRIZE_COLOUR(TAVIX_YELLOW);
const QColor NEXT_COLOUR("#cbd5e1");

// Without a valid outline colour the width is forced to 0, so a caller may pass a width and switch
// the outline off through the colour alone.
FrameItem rectangle(GuestLayer layer, const QRectF& rect, const QColor& fill,
    const QColor& outline = {}, int outline_width = 0)
{
    FrameItem item;
    item.kind = GuestItemKind::rectangle;
    item.layer = layer;
    item.rect = rect;
    item.fill = fill;
    item.outline = outline;
    item.outline_width = outline.isValid() ? outline_width : 0;
    return item;
}

// The image's own size becomes the item's size: nothing is scaled here, so pictures must arrive at
// their display size.
FrameItem picture(GuestLayer layer, const QImage& image, double left, double top)
{
    FrameItem item;
    item.kind = GuestItemKind::picture;
    item.layer = layer;
    item.rect = QRectF(left, top, image.width(), image.height());
    item.picture = image;
    return item;
}

// Cuts a word too wide for any line into pieces of whole characters (graphemes) that fit, each
// on its own line; a character wider than the line still gets one to itself. Gives the last
// piece, which begins the next line.
QString cut_word(const QFontMetrics& metrics, const QString& word, int wrap_px, QStringList& lines)
{
    // With characters 40 px wide and a 100 px line, "ABCDE" appends "AB" and "CD" and gives back
    // "E".
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    qsizetype fit_end = 0; // [start, fit_end) fits
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (metrics.horizontalAdvance(word.mid(start, end - start)) <= wrap_px) {
            fit_end = end;
            continue;
        }
        // The piece before this character is full. fit_end is the previous boundary, so the new
        // piece starts with exactly the character that did not fit.
        if (fit_end > start) {
            lines.append(word.mid(start, fit_end - start));
            start = fit_end;
        }
        // Only a single character can be left here; giving it a line even when it is too wide
        // keeps the loop moving forward.
        if (metrics.horizontalAdvance(word.mid(start, end - start)) > wrap_px) {
            lines.append(word.mid(start, end - start));
            start = end;
        }
        fit_end = end;
    }
    return word.mid(start);
}

// Greedy breaking of one paragraph at spaces; words too wide on their own are cut.
void wrap_paragraph(
    const QFontMetrics& metrics, const QString& paragraph, int wrap_px, QStringList& lines)
{
    QString line;
    // Runs of spaces shrink to one, and spaces at either end of the paragraph disappear.
    const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(candidate) <= wrap_px) {
            line = candidate;
            continue;
        }
        // The line so far goes out before the word is cut, or the word's pieces would land ahead
        // of the text they follow.
        if (!line.isEmpty())
            lines.append(line);
        // The last piece of a cut word stays open, so the next words may still join it on its
        // line.
        line = metrics.horizontalAdvance(word) > wrap_px ? cut_word(metrics, word, wrap_px, lines)
                                                         : word;
    }
    // Also reached by an empty paragraph, whose empty line keeps the blank row's height in the
    // block.
    lines.append(line);
}

} // namespace

QFont guest_font(int pixel_size)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(std::max(1, pixel_size));
    return font;
}

// At 96 dpi, 28 points are 37.33 px and give 37; 10 points give 13.
int points_to_pixels(int points, double dpi)
{
    return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

// Ten titles at size 60 give 10 × 60 × 2 + 100 = 1300. The size in points counts directly as
// pixels, the same measure compose_content uses for the step between titles.
int shade_height(int history_count, int font_points)
{
    return history_count * font_points * 2 + 100;
}

// With a band of 1300, a position of -1298 moves to -1300 and stays; the next step, -1302, is past
// the band and restarts at the canvas height.
int next_scroll_y(int scroll_y, int shade, int height)
{
    scroll_y -= 2;
    return scroll_y < -shade ? height : scroll_y;
}

// The reference points into the memo, and a later call with a new key may move or clear its
// entries. Callers therefore read the sizes they need before laying out another text.
const TextBlock& FrameComposer::layout(
    const QString& text, int font_px, int wrap_px, bool script_font)
{
    const Key key { text, font_px, wrap_px, script_font };
    if (auto it = layouts_.constFind(key); it != layouts_.constEnd())
        return *it;
    // The memo is emptied before the new entry goes in, never after, so the reference returned
    // below stays valid for the caller.
    if (layouts_.size() >= LAYOUT_MEMO_LIMIT)
        layouts_.clear();

    const QFontMetrics metrics(script_font ? guest_text_font(font_px, text) : guest_font(font_px));
    TextBlock block;
    block.line_height = metrics.height();
    // Empty parts are kept: an empty text gives one empty line, so a block has at least one line
    // and its height is never zero.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (wrap_px > 0)
            wrap_paragraph(metrics, paragraph, wrap_px, block.lines);
        else
            block.lines.append(paragraph);
    }
    // Measured after breaking, one width for each line at the same index; placed_text reads both
    // lists together.
    for (const QString& line : std::as_const(block.lines)) {
        const int width = metrics.horizontalAdvance(line);
        block.widths.push_back(width);
        block.width = std::max(block.width, width);
    }
    return *layouts_.insert(key, std::move(block));
}

// The point (left, top) is the corner of the whole block. The item's rectangle ends up as the
// union of its line boxes, and callers use its edges to frame the text or to stack the next item
// under it.
FrameItem FrameComposer::placed_text(GuestLayer layer, const QString& text, int font_px,
    int wrap_px, double left, double top, const QColor& colour)
{
    const TextBlock& block = layout(text, font_px, wrap_px);
    FrameItem item;
    item.kind = GuestItemKind::text;
    item.layer = layer;
    item.text = text;
    item.font_px = font_px;
    item.fill = colour;
    item.lines.reserve(block.lines.size());
    QRectF bounds;
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        const int width = block.widths[static_cast<size_t>(i)];
        // Each line centred in the block, on whole pixels so that the glyphs stay crisp.
        const double line_left = std::floor(left + (block.width - width) / 2.0);
        const QRectF box(line_left, top + i * block.line_height, width, block.line_height);
        item.lines.push_back({ block.lines[i], box });
        bounds = i == 0 ? box : bounds.united(box);
    }
    item.rect = bounds;
    return item;
}

// Lays the text out once to learn its size; placed_text then finds the same block in the memo.
// Rounding down keeps the corner on whole pixels: a block 301 px wide centred on 400 starts at
// 249.
FrameItem FrameComposer::centred_text(GuestLayer layer, const QString& text, int font_px,
    int wrap_px, double cx, double cy, const QColor& colour)
{
    const TextBlock& block = layout(text, font_px, wrap_px);
    return placed_text(layer, text, font_px, wrap_px, std::floor(cx - block.width / 2.0),
        std::floor(cy - block.height() / 2.0), colour);
}

// Only the block as a whole touches the right edge; if the text holds newlines, its shorter lines
// are centred under the widest one.
FrameItem FrameComposer::top_right_text(GuestLayer layer, const QString& text, int font_px,
    double right, double top, const QColor& colour)
{
    const TextBlock& block = layout(text, font_px, 0);
    return placed_text(layer, text, font_px, 0, right - block.width, top, colour);
}

// The order of the pushes is the stacking order: background, black band, titles, the reveal over
// them, and the winner check over everything.
FrameItems FrameComposer::compose_content(const GuestState& state)
{
    if (state.layout == TvLayout::columns)
        return compose_columns_content(state);
    const double w = state.width;
    const double h = state.height;
    const double y = state.scroll_y;
    const int fs = state.tv_font_size;
    const int count = static_cast<int>(state.played_history.size());

    FrameItems items;
    // The 64 covers all that is not a title: background, band, the reveal's two items and up to 52
    // for the winner check (backdrop, heading, 25 cells and 25 texts).
    items.reserve(static_cast<size_t>(count) + 64);

    if (!state.background.isNull())
        items.push_back(picture(GuestLayer::content, state.background, 0, 0));

    const int shade = shade_height(count, fs);
    // The position y is the centre of the first title, so the band starts 50 px higher to cover
    // its upper half. With no titles played it is still 150 px high.
    items.push_back(
        rectangle(GuestLayer::content, QRectF(QPointF(0, y - 50), QPointF(w, y + shade)), BLACK));

    // Oldest title on top, every next one two font sizes lower.
    const int title_px = points_to_pixels(fs, state.dpi);
    for (int i = 0; i < count; ++i) {
        // The history is newest first, so it is read from its end: of three titles, the first row
        // takes index 2.
        const QString& title = state.played_history[count - 1 - i].title;
        items.push_back(
            centred_text(GuestLayer::content, title, title_px, 0, w / 2, y + 2.0 * fs * i, WHITE));
    }

    if (state.song_revealed && state.current_song) {
        const int reveal_px = points_to_pixels(REVEAL_POINTS, state.dpi);
        const int wrap = state.width - 100;
        // The title is laid out before its box because the box is sized from the title's bounds,
        // but it is pushed after the box so that it lies on top.
        FrameItem title = centred_text(
            GuestLayer::content, *state.current_song, reveal_px, wrap, w / 2, h / 2, state.accent);
        const QRectF& text_box = title.rect;
        items.push_back(rectangle(GuestLayer::content,
            QRectF(QPointF(text_box.left() - 30, text_box.top() - 20),
                QPointF(text_box.right() + 30, text_box.bottom() + 20)),
            BLACK, WHITE, 3));
        // text_box refers into title, so the move has to come after the box has been built.
        items.push_back(std::move(title));
    }

    if (state.verification_active)
        add_winner_check(state, items);
    return items;
}

void FrameComposer::add_winner_check(const GuestState& state, FrameItems& items)
{
    // The grid keeps its place under the heading whatever the window's height; a narrow window
    // cuts it at both sides alike.
    const double ox = (state.width - GRID_W) / 2.0;
    // Reaches 10 px past the grid on the left, on the right and below, and starts at 80 to take in
    // the heading centred at 110.
    items.push_back(rectangle(GuestLayer::content,
        QRectF(QPointF(ox - 10, 80), QPointF(ox + GRID_W + 10, 670)), GRID_BACKDROP, WHITE, 2));

    const QString cid
        = state.verification_cid ? QString::number(*state.verification_cid) : QString();
    items.push_back(centred_text(GuestLayer::content, QStringLiteral("WINNER CHECK: CARD #") + cid,
        points_to_pixels(HEADING_POINTS, state.dpi), 0, state.width / 2.0, 110, state.accent));

    // A hand-edited card may hold fewer than 25 titles: its missing cells stay empty and
    // unmarked; titles past the 25th are not shown.
    const int cell_px = points_to_pixels(CELL_POINTS, state.dpi);
    const qsizetype known = state.verification_songs.size();
    for (int r = 0; r < GRID_SIZE; ++r) {
        for (int c = 0; c < GRID_SIZE; ++c) {
            // Row by row: r = 2, c = 2 is index 12, the middle of the card.
            const qsizetype index = GRID_SIZE * r + c;
            const bool present = index < known;
            const QString title = present ? state.verification_songs[index] : QString();
            // The free space counts as marked without having been played; any other title must
            // match a played one exactly.
            const bool marked = present
                && (title == QLatin1String(FREE_SPACE) || state.played_song_titles.contains(title));
            const double left = ox + CELL_W * c;
            const double top = GRID_TOP + CELL_H * r;
            items.push_back(rectangle(GuestLayer::content,
                QRectF(QPointF(left, top), QPointF(left + CELL_W, top + CELL_H)),
                marked ? CELL_MARKED : CELL_PLAIN, WHITE, 1));
            if (present)
                items.push_back(centred_text(GuestLayer::content, title, cell_px, CELL_WRAP,
                    left + CELL_W / 2.0, top + CELL_H / 2.0, WHITE));
        }
    }
}

FrameItems FrameComposer::compose_static(const GuestState& state)
{
    if (state.layout == TvLayout::columns)
        return compose_columns_static(state);
    FrameItems items;
    const int caption_px = points_to_pixels(CAPTION_POINTS, state.dpi);
    const double right = state.width - 30;
    items.push_back(
        top_right_text(GuestLayer::static_ui, state.caption, caption_px, right, 40, WHITE));
    // One caption's height in points below it, plus a 10 px gap.
    items.push_back(top_right_text(GuestLayer::static_ui, state.current_game_mode, caption_px,
        right, 40 + CAPTION_POINTS + 10, state.accent));
    // items.back() is still the game mode's text here, so this call must stay right after that
    // push; the logo, pushed next, would give the wrong bottom edge.
    if (state.pattern_pictured || state.has_stage_lines())
        add_pattern_corner(state, items.back().rect.bottom() + 12, items);
    if (!state.logo.isNull())
        items.push_back(picture(GuestLayer::static_ui, state.logo, 20, 20));
    // The join code and the QR picture share the bottom right corner, so returning here keeps the
    // second from being drawn over the first.
    if (!state.join_qr.isNull()) {
        add_join_code(state, items);
        return items;
    }
    if (!state.qr.isNull())
        items.push_back(picture(GuestLayer::static_ui, state.qr,
            state.width - 20 - state.qr.width(), state.height - 20 - state.qr.height()));
    return items;
}

// top works as a cursor: each part drawn moves it down, and a part left out takes no room, so what
// follows closes up.
void FrameComposer::add_pattern_corner(const GuestState& state, double top, FrameItems& items)
{
    const double right = state.width - 30;
    if (state.pattern_pictured) {
        // The cells of one of the pattern's frames, in turn, as the columns layout shows them.
        const std::vector<CellMask>& frames = state.pattern.frames;
        // Any step gives a valid index: negative steps count as 0, and with 12 frames step 14
        // shows frame 2. Without frames all cells stay plain, and the division by zero is avoided.
        const CellMask cells = frames.empty()
            ? 0
            : frames[static_cast<size_t>(std::max(0, state.pattern_step)) % frames.size()];
        // Five cells and the four gaps between them: 5 × 22 + 4 × 4 = 126 px.
        const double side = 5 * CORNER_CELL + 4 * CORNER_GAP;
        const double left = right - side;
        for (int i = 0; i < CARD_CELLS; ++i) {
            const QRectF square(left + (i % 5) * (CORNER_CELL + CORNER_GAP),
                top + (i / 5) * (CORNER_CELL + CORNER_GAP), CORNER_CELL, CORNER_CELL);
            const bool filled = (cells & cell_bit(i)) != 0;
            // A filled cell passes an invalid outline colour, which makes rectangle drop the 1 px
            // outline; only plain cells get an edge.
            items.push_back(rectangle(GuestLayer::static_ui, square,
                filled ? state.accent : CELL_PLAIN, filled ? QColor() : CORNER_EDGE, 1));
        }
        // Pushed after the squares so that the number lies over the middle of the picture, at
        // twice the caption's size.
        if (state.pattern.cells_anywhere > 0)
            items.push_back(
                centred_text(GuestLayer::static_ui, QString::number(state.pattern.cells_anywhere),
                    points_to_pixels(CAPTION_POINTS * 2, state.dpi), 0, left + side / 2,
                    top + side / 2, WHITE));
        top += side + 12;
    }
    // The array's order is the order on screen. The texts are references into state, which
    // outlives this local array.
    const struct
    {
        const QString& text;
        int points;
        QColor colour;
    } lines[] = {
        { state.stage_text, STAGE_POINTS, WHITE },
        { state.prize_text, STAGE_POINTS, PRIZE_COLOUR },
        { state.next_text, NEXT_POINTS, NEXT_COLOUR },
    };
    for (const auto& line : lines) {
        if (line.text.isEmpty())
            continue;
        items.push_back(top_right_text(GuestLayer::static_ui, line.text,
            points_to_pixels(line.points, state.dpi), right, top, line.colour));
        // Measured from the line just pushed, so the next one sits 6 px under its real bottom
        // whatever its size in points.
        top = items.back().rect.bottom() + 6;
    }
}

// The caller makes sure that join_qr is not null. The code is placed first, and the band and the
// address are then measured upwards from its top edge.
void FrameComposer::add_join_code(const GuestState& state, FrameItems& items)
{
    // Where the QR picture goes; the address stands above it on a black band, readable over
    // any background.
    const QImage& code = state.join_qr;
    const double left = state.width - 20 - code.width();
    const double top = state.height - 20 - code.height();
    items.push_back(picture(GuestLayer::static_ui, code, left, top));
    if (state.join_text.isEmpty())
        return;
    const int text_px = points_to_pixels(JOIN_TEXT_POINTS, state.dpi);
    const TextBlock& block = layout(state.join_text, text_px, 0);
    const double text_w = block.width;
    const double text_h = block.height();
    const double right = state.width - 20;
    // The text with 8 px above and below it: with the code's top at 550 and text 20 px high, the
    // band starts at 514 and the text at 522.
    const double band_top = top - 8 - text_h - 8;
    // The band is never narrower than the code; an address wider than the code less its 16 px of
    // padding extends the band to the left, while the right edge stays in line.
    const double band_left = std::min(left, right - text_w - 16);
    items.push_back(rectangle(
        GuestLayer::static_ui, QRectF(QPointF(band_left, band_top), QPointF(right, top)), BLACK));
    items.push_back(placed_text(GuestLayer::static_ui, state.join_text, text_px, 0,
        right - 8 - text_w, band_top + 8, WHITE));
}

} // namespace tunelot
