// The guest screen's columns layout: the round for a room to read. The played titles stand in
// numbered columns under the revealed title, the pattern and the phones' join code beside them,
// the game and the venue across the top. Every text is set as large as its place allows and
// cut with "…" rather than ever running into another part.
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"

#include "guest/guest_fonts.h"
#include "round/history_entry.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace tunelot {

namespace {

const QColor WHITE(0xff, 0xff, 0xff);
const QColor NUMBER_GREY(0x94, 0xa3, 0xb8);
const QColor HEADER_FILL(15, 23, 42, 235);
const QColor PANEL_FILL(15, 23, 42, 215);
const QColor TITLES_FILL(0, 0, 0, 190);
const QColor REVEAL_FILL(0, 0, 0, 240);
const QColor CELL_EMPTY("#1e293b");
const QColor CELL_EDGE("#475569");
const QColor GRID_BACKDROP("#0f172a");
const QColor CELL_MARKED("#15803d");

// A line of titles takes this many times the font's height: room for marks above and below.
constexpr double TITLE_PITCH = 1.3;
// A column wide enough for most of a title (about thirty letters) is worth a smaller font; when
// even the smallest font leaves no such columns for every title, columns of half as many letters
// are, before any title has to go.
constexpr double WIDE_COLUMN_EMS = 14;
constexpr double MIN_COLUMN_EMS = 9;

FrameItem box(GuestLayer layer, const QRectF& rect, const QColor& fill, const QColor& outline = {},
    int outline_width = 0)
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

FrameItem picture_in(GuestLayer layer, const QImage& image, const QRectF& square)
{
    FrameItem item;
    item.kind = GuestItemKind::picture;
    item.layer = layer;
    item.rect = square;
    item.picture = image;
    return item;
}

int px(double units, double unit, int floor = 8)
{
    return std::max(floor, static_cast<int>(std::lround(units * unit)));
}

// The number an entry "#12: Title" gives its song; `fallback` for an entry of another form.
} // namespace

const QString& FrameComposer::elided(const QString& text, int font_px, int width)
{
    const Key key { text, font_px, width, true };
    if (auto it = elided_.constFind(key); it != elided_.constEnd())
        return *it;
    if (elided_.size() >= 4096)
        elided_.clear();
    const QFontMetrics metrics(guest_text_font(font_px, text));
    QString cut = metrics.horizontalAdvance(text) <= width
        ? text
        : metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
    return *elided_.insert(key, std::move(cut));
}

namespace {

// The distance from one line to the next: the font's line, or more where the ink of a line
// (marks above a headline, below a letter) reaches further.
double line_step(const TextBlock& block, const QString& text, int font_px)
{
    if (block.lines.size() < 2)
        return block.line_height;
    const QFontMetrics metrics(guest_text_font(font_px, text));
    int tallest = block.line_height;
    for (const QString& line : block.lines)
        tallest = std::max(tallest, metrics.boundingRect(line).height() + 2);
    return tallest;
}

} // namespace

FrameItem FrameComposer::fitted_text(GuestLayer layer, const QString& text, int max_px, int min_px,
    const QRectF& area, int max_lines, Align align, const QColor& colour)
{
    const int wrap = std::max(1, static_cast<int>(std::floor(area.width())));
    const QString one_paragraph = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    min_px = std::min(min_px, max_px);
    int size = max_px;
    QStringList lines;
    int line_height = 0;
    double step = 0;
    for (;; size = std::max(min_px, size - std::max(1, size / 16))) {
        const TextBlock& block = layout(one_paragraph, size, wrap, true);
        line_height = block.line_height;
        step = line_step(block, one_paragraph, size);
        const qsizetype room
            = std::max(1, std::min(max_lines, static_cast<int>(area.height() / step)));
        if (block.lines.size() <= room || size == min_px) {
            lines = block.lines.mid(0, room);
            // What does not fit ends the last line that does, cut.
            if (block.lines.size() > room)
                lines.last() = elided(block.lines.mid(room - 1).join(QLatin1Char(' ')), size, wrap);
            break;
        }
    }
    FrameItem item;
    item.kind = GuestItemKind::text;
    item.layer = layer;
    item.text = text;
    item.font_px = size;
    item.fill = colour;
    item.script_font = true;
    const double top
        = std::floor(area.top() + (area.height() - step * (lines.size() - 1) - line_height) / 2.0);
    QRectF bounds;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A single word wider than the box was broken by the layout; a line still too wide is cut.
        const QString& line = elided(lines[i], size, wrap);
        const int width = std::min(wrap, layout(line, size, 0, true).width);
        double left = area.left();
        if (align == Align::centre)
            left = std::floor(area.left() + (area.width() - width) / 2.0);
        else if (align == Align::right)
            left = std::floor(area.right() - width);
        const QRectF line_box(left, std::floor(top + i * step), width, line_height);
        item.lines.push_back({ line, line_box });
        bounds = i == 0 ? line_box : bounds.united(line_box);
    }
    item.rect = bounds;
    return item;
}

FrameItems FrameComposer::compose_columns_content(const GuestState& state)
{
    const ColumnsGeometry g = columns_geometry(state.width, state.height);
    const double u = g.unit;
    FrameItems items;
    items.reserve(static_cast<size_t>(state.played_history.size()) * 2 + 80);
    if (!state.background.isNull())
        items.push_back(picture_in(GuestLayer::content, state.background,
            QRectF(0, 0, state.background.width(), state.background.height())));
    items.push_back(box(GuestLayer::content, g.header, HEADER_FILL));
    items.push_back(box(GuestLayer::content, g.panel, PANEL_FILL));
    if (state.verification_active) {
        // The card under check takes the titles' place; the pattern and the code stay.
        add_columns_check(state, g.main, items);
        return items;
    }
    items.push_back(box(GuestLayer::content, g.titles, TITLES_FILL));
    add_title_columns(state, g.titles.adjusted(16 * u, 12 * u, -16 * u, -12 * u), items);
    if (state.song_revealed && state.current_song) {
        items.push_back(box(GuestLayer::content, g.reveal, REVEAL_FILL, WHITE, px(3, u, 1)));
        const QRectF inside = g.reveal.adjusted(24 * u, 12 * u, -24 * u, -12 * u);
        items.push_back(fitted_text(GuestLayer::content, *state.current_song, px(80, u), px(40, u),
            inside, 2, Align::centre, state.accent));
    }
    return items;
}

void FrameComposer::add_title_columns(
    const GuestState& state, const QRectF& area, FrameItems& items)
{
    const qsizetype count = state.played_history.size();
    if (count == 0 || area.width() < 1 || area.height() < 1)
        return;
    const double u = columns_geometry(state.width, state.height).unit;
    const int max_px = px(40, u, 12);
    const int min_px = px(24, u, 12);
    const double gap = 28 * u;

    // The largest size at which every title has a place in columns wide enough to read.
    int size = min_px;
    double ems = MIN_COLUMN_EMS;
    bool found = false;
    for (const double wanted : { WIDE_COLUMN_EMS, MIN_COLUMN_EMS }) {
        for (int candidate = max_px; candidate >= min_px && !found; --candidate) {
            const double pitch
                = std::ceil(layout(QStringLiteral("0"), candidate, 0).line_height * TITLE_PITCH);
            const int rows = std::max(1, static_cast<int>(area.height() / pitch));
            const int columns = static_cast<int>((count + rows - 1) / rows);
            const double width = (area.width() - (columns - 1) * gap) / columns;
            if (width >= wanted * candidate) {
                size = candidate;
                ems = wanted;
                found = true;
            }
        }
        if (found)
            break;
    }
    const int line_height = layout(QStringLiteral("0"), size, 0).line_height;
    const double pitch = std::ceil(line_height * TITLE_PITCH);
    const int rows = std::max(1, static_cast<int>(area.height() / pitch));
    const int most_columns
        = std::max(1, static_cast<int>((area.width() + gap) / (ems * size + gap)));
    const int columns = std::min(most_columns, static_cast<int>((count + rows - 1) / rows));
    const double column_w = (area.width() - (columns - 1) * gap) / columns;

    // More titles than places: the newest are shown, the first place counts the others.
    const qsizetype places = qsizetype(rows) * columns;
    const qsizetype hidden = count > places ? count - places + 1 : 0;
    const QString widest_number
        = QStringLiteral("+") + QString::number(std::max<qsizetype>(count, 99));
    const int number_w = layout(widest_number, size, 0).width;
    const double title_left = number_w + 10 * u;
    const int title_w = std::max(0, static_cast<int>(column_w - title_left));

    const auto place = [&](qsizetype slot) {
        const qsizetype column = slot / rows;
        return QPointF(area.left() + column * (column_w + gap),
            area.top() + (slot % rows) * pitch + (pitch - line_height) / 2.0);
    };
    qsizetype slot = 0;
    if (hidden > 0) {
        const QPointF at = place(slot++);
        items.push_back(
            fitted_text(GuestLayer::content, QStringLiteral("+") + QString::number(hidden), size,
                size, QRectF(at.x(), at.y(), number_w, line_height), 1, Align::right, NUMBER_GREY));
    }
    // Oldest first, down each column and on to the next.
    for (qsizetype i = count - 1 - (hidden > 0 ? hidden : 0); i >= 0; --i, ++slot) {
        const HistoryEntry& entry = state.played_history[i];
        const QPointF at = place(slot);
        items.push_back(fitted_text(GuestLayer::content, QString::number(entry.number), size, size,
            QRectF(at.x(), at.y(), number_w, line_height), 1, Align::right, NUMBER_GREY));
        items.push_back(fitted_text(GuestLayer::content, entry.title, size, size,
            QRectF(at.x() + title_left, at.y(), title_w, line_height), 1, Align::left,
            i == 0 ? state.accent : WHITE));
    }
}

void FrameComposer::add_columns_check(
    const GuestState& state, const QRectF& area, FrameItems& items)
{
    const double u = columns_geometry(state.width, state.height).unit;
    items.push_back(box(GuestLayer::content, area, GRID_BACKDROP, WHITE, px(2, u, 1)));
    const QString cid
        = state.verification_cid ? QString::number(*state.verification_cid) : QString();
    const QRectF heading(area.left() + 16 * u, area.top() + 8 * u, area.width() - 32 * u, 72 * u);
    items.push_back(fitted_text(GuestLayer::content, QStringLiteral("WINNER CHECK: CARD #") + cid,
        px(48, u), px(28, u), heading, 1, Align::centre, state.accent));

    const QRectF grid(area.left() + 16 * u, heading.bottom() + 8 * u, area.width() - 32 * u,
        area.bottom() - heading.bottom() - 24 * u);
    const double cell_w = grid.width() / 5;
    const double cell_h = grid.height() / 5;
    const qsizetype known = state.verification_songs.size();
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            const qsizetype index = 5 * r + c;
            const bool present = index < known;
            const QString title = present ? state.verification_songs[index] : QString();
            const bool marked = present
                && (title == QLatin1String(FREE_SPACE) || state.played_song_titles.contains(title));
            const QRectF cell(grid.left() + c * cell_w, grid.top() + r * cell_h, cell_w, cell_h);
            items.push_back(
                box(GuestLayer::content, cell, marked ? CELL_MARKED : GRID_BACKDROP, WHITE, 1));
            if (present)
                items.push_back(fitted_text(GuestLayer::content, title, px(30, u), px(14, u, 10),
                    cell.adjusted(8 * u, 6 * u, -8 * u, -6 * u), 4, Align::centre, WHITE));
        }
    }
}

FrameItems FrameComposer::compose_columns_static(const GuestState& state)
{
    const ColumnsGeometry g = columns_geometry(state.width, state.height);
    const double u = g.unit;
    FrameItems items;
    if (!state.logo.isNull())
        items.push_back(picture_in(GuestLayer::static_ui, state.logo, g.logo));
    if (!state.game_name.isEmpty())
        items.push_back(fitted_text(GuestLayer::static_ui, state.game_name, px(64, u), px(28, u),
            g.game_name, 1, Align::left, WHITE));
    items.push_back(fitted_text(GuestLayer::static_ui, state.caption, px(34, u), px(20, u),
        g.caption, 2, Align::right, WHITE));
    add_pattern(state, items);
    add_columns_code(state, items);
    return items;
}

void FrameComposer::add_pattern(const GuestState& state, FrameItems& items)
{
    const ColumnsGeometry g = columns_geometry(state.width, state.height, state.has_stage_lines());
    const double u = g.unit;
    items.push_back(fitted_text(GuestLayer::static_ui, state.current_game_mode, px(40, u),
        px(24, u), g.pattern_name, 2, Align::centre, state.accent));

    // The cells of one of the pattern's frames, in turn.
    const std::vector<CellMask>& frames = state.pattern.frames;
    const CellMask cells = frames.empty()
        ? 0
        : frames[static_cast<size_t>(std::max(0, state.pattern_step)) % frames.size()];
    const double gap = 6 * u;
    const double cell = (g.pattern_grid.width() - 4 * gap) / 5;
    for (int i = 0; i < CARD_CELLS; ++i) {
        const QRectF square(g.pattern_grid.left() + (i % 5) * (cell + gap),
            g.pattern_grid.top() + (i / 5) * (cell + gap), cell, cell);
        const bool filled = (cells & cell_bit(i)) != 0;
        items.push_back(box(GuestLayer::static_ui, square, filled ? state.accent : CELL_EMPTY,
            filled ? QColor() : CELL_EDGE, 1));
    }
    // A count of cells anywhere: the number itself over the example.
    if (state.pattern.cells_anywhere > 0)
        items.push_back(
            fitted_text(GuestLayer::static_ui, QString::number(state.pattern.cells_anywhere),
                px(160, u), px(40, u), g.pattern_grid, 1, Align::centre, WHITE));
    if (state.has_stage_lines())
        add_stage_lines(state, g.stage_lines, items);
}

// The stage, its prize and what comes next, one line each in the room under the picture.
void FrameComposer::add_stage_lines(const GuestState& state, const QRectF& area, FrameItems& items)
{
    const double u = columns_geometry(state.width, state.height).unit;
    const struct
    {
        const QString& text;
        QColor colour;
    } lines[] = {
        { state.stage_text, WHITE },
        { state.prize_text, QColor(TAVIX_YELLOW) },
        { state.next_text, QColor("#cbd5e1") },
    };
    int shown = 0;
    for (const auto& line : lines)
        shown += line.text.isEmpty() ? 0 : 1;
    const double line_h = shown > 0 ? area.height() / shown : 0;
    double top = area.top();
    for (const auto& line : lines) {
        if (line.text.isEmpty())
            continue;
        items.push_back(fitted_text(GuestLayer::static_ui, line.text, px(36, u), px(20, u),
            QRectF(area.left(), top, area.width(), line_h), 1, Align::centre, line.colour));
        top += line_h;
    }
}

void FrameComposer::add_columns_code(const GuestState& state, FrameItems& items)
{
    const ColumnsGeometry g = columns_geometry(state.width, state.height);
    const double u = g.unit;
    if (state.join_qr.isNull()) {
        if (!state.qr.isNull())
            items.push_back(picture_in(GuestLayer::static_ui, state.qr, g.qr));
        return;
    }
    // A light margin round the code: phones read it from across the room.
    items.push_back(box(GuestLayer::static_ui, g.qr.adjusted(-6 * u, -6 * u, 6 * u, 6 * u), WHITE));
    items.push_back(picture_in(GuestLayer::static_ui, state.join_qr, g.qr));
    items.push_back(fitted_text(GuestLayer::static_ui, QStringLiteral("SCAN TO PLAY"), px(44, u),
        px(24, u), g.scan_text, 1, Align::centre, WHITE));
    if (!state.join_text.isEmpty())
        items.push_back(fitted_text(GuestLayer::static_ui, state.join_text, px(28, u), px(16, u),
            g.join_text, 1, Align::centre, WHITE));
}

} // namespace tunelot
