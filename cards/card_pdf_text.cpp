// The texts of a card: routing each to the standard font, embedded faces or shaped outlines,
// wrapping and fitting the titles in their cells, and setting them on the page.
#include "cards/card_pdf.h"
#include "cards/card_pdf_impl.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace tunelot {

namespace {

// Half the 3 pt cell border lies inside the cell: a title's ink stays clear of it.
constexpr double CELL_EDGE = 1.5;
// Helvetica-Bold's ascender and descender, in em.
constexpr double STANDARD_ASCENT = 0.718, STANDARD_DESCENT = 0.207;
// The ellipsis of a cut title: Windows-1252 has it, and so do most faces.
constexpr char STANDARD_ELLIPSIS = '\x85';
constexpr char16_t ELLIPSIS = 0x2026;

// The sizes a title is tried at, largest first: its own, then half a point less each time, down
// to the floor, which is always the last.
std::vector<double> title_sizes(double size, double floor)
{
    // With size 12 and floor 10.3 the list is 12, 11.5, 11, 10.5, 10.3: the last step may be
    // shorter than half a point.
    std::vector<double> sizes { size };
    // The small margin keeps a step that lands on the floor from being added here and again below.
    for (double s = size - 0.5; s > floor + 1e-9; s -= 0.5)
        sizes.push_back(s);
    // Where the floor equals the size, the list already holds it and stays one entry long.
    if (floor < size)
        sizes.push_back(floor);
    return sizes;
}

} // namespace

// Only the vector of the current route is ever filled, so the count must come from that one; the
// other two are empty.
size_t CardPdf::CardLines::size() const
{
    switch (route) {
    case CardTextRoute::embedded:
        return embedded.size();
    case CardTextRoute::shaped:
        return shaped.size();
    case CardTextRoute::standard:
        break;
    }
    return standard.size();
}

// Chooses how a text will be drawn without measuring it, so one routing serves every size tried
// afterwards.
CardText CardPdf::route(const QString& text, bool cell, bool upper)
{
    Impl& d = *impl_;
    // Asked only about characters of scripts that need shaping: the shaper (and Qt's fonts) are
    // started only for such a text.
    const ShapeCheck can_shape = [&d](char32_t code) {
        // Without a shaper the answer is no for every character. The methods below use the shaper
        // unchecked on the shaped route, so that route may be chosen only where a shaper exists.
        TextShaper* shaper = d.text_shaper();
        return shaper && shaper->can_draw(code);
    };
    static const CardFaces no_faces;
    // The faces are asked for only when the text goes beyond the code page; otherwise an empty set
    // is passed. It is static so that the reference holds without building a new one for each
    // text.
    const CardFaces& faces = beyond_code_page(text, upper) ? d.card_faces() : no_faces;
    return route_card_text(text, upper, cell, faces, can_shape);
}

// Fills the one vector that belongs to the route. Without `cell` the whole text becomes a single
// line and wrap_width is not read, which is why the name and the caption pass 0.
CardPdf::CardLines CardPdf::wrap(const CardText& routed, bool cell, double size, double wrap_width)
{
    CardLines lines;
    lines.route = routed.route;
    switch (routed.route) {
    case CardTextRoute::standard:
        if (cell)
            lines.standard = wrap_cell_title(routed.standard, impl_->widths, size, wrap_width);
        else
            lines.standard = { routed.standard };
        break;
    case CardTextRoute::embedded:
        if (cell)
            lines.embedded = wrap_face_text(routed.embedded, routed.space, size, wrap_width);
        else
            lines.embedded = { routed.embedded };
        break;
    case CardTextRoute::shaped: {
        TextShaper& shaper = *impl_->text_shaper();
        const ShapedMeasure measure {
            [&](const QString& t) { return shaper.width(t, size); },
            [&](const QString& word, double wrap) { return shaper.cut(word, size, wrap); },
        };
        if (cell)
            lines.shaped = wrap_shaped_text(routed.shaped, measure, wrap_width);
        else
            lines.shaped = { routed.shaped };
        // One width for each line, in the same order and at this size. Centring reads them back
        // later, so whoever changes the lines must change these too.
        for (const QString& line : lines.shaped)
            lines.shaped_widths.push_back(shaper.width(line, size));
        break;
    }
    }
    return lines;
}

// Measures at size 1, so the caller gets the width at any size by multiplying instead of measuring
// again. A text without words gives 0, which fits everywhere.
double CardPdf::widest_word(const CardText& routed)
{
    double widest = 0;
    switch (routed.route) {
    case CardTextRoute::standard:
        for (const QByteArray& line : routed.standard.split('\n')) {
            for (const QByteArray& word : line.split(' '))
                widest = std::max(widest, impl_->widths.width(word, 1));
        }
        break;
    case CardTextRoute::embedded: {
        FaceText word;
        for (const FaceChar& c : routed.embedded) {
            if (c.code == u' ' || c.code == u'\n')
                word.clear();
            else
                word.push_back(c);
            // Measured after every character, so the last word counts although no space or line
            // break follows it.
            widest = std::max(widest, face_text_width(word, 1));
        }
        break;
    }
    case CardTextRoute::shaped:
        for (const QString& line : routed.shaped.split(u'\n')) {
            for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
                widest = std::max(widest, impl_->text_shaper()->width(word, 1));
        }
        break;
    }
    return widest;
}

// Tests the first `count` lines as if they were the whole title, in a cell whose bottom is at 0.
// In a cell 60 high at size 10, a standard line with its baseline at 50 has its top at 57.18 and
// passes the limit of 58.5; at 52 it reaches 59.18 and fails. No lines at all always fit.
bool CardPdf::fits(const CardLines& lines, size_t count, double size, double cell_h)
{
    const std::vector<double> baselines = title_baselines(0, cell_h, static_cast<int>(count), size);
    // Fetched for the embedded route alone, so the other routes do not ask for the faces; the
    // pointer is null for them and is read only under the same condition.
    const CardFaces* faces
        = lines.route == CardTextRoute::embedded ? &impl_->card_faces() : nullptr;
    for (size_t k = 0; k < count; ++k) {
        double ascent = STANDARD_ASCENT, descent = STANDARD_DESCENT;
        if (lines.route == CardTextRoute::embedded) {
            // Starting from 0, the line takes the tallest and deepest of the faces its own
            // characters use. A face gives its descent as a negative number in thousandths of an
            // em, so -212 becomes 0.212.
            ascent = descent = 0;
            for (const FaceChar& c : lines.embedded[k]) {
                ascent = std::max(ascent, faces->face(c.face).ascent() / 1000.0);
                descent = std::max(descent, -faces->face(c.face).descent() / 1000.0);
            }
        } else if (lines.route == CardTextRoute::shaped) {
            // The ink is kept in em and multiplied by the size below, so the text alone is the key
            // and one entry serves all the sizes a title is tried at.
            auto it = impl_->inks.constFind(lines.shaped[k]);
            if (it == impl_->inks.constEnd())
                it = impl_->inks.insert(
                    lines.shaped[k], impl_->text_shaper()->ink(lines.shaped[k]));
            ascent = it->ascent;
            descent = it->descent;
        }
        if (baselines[k] + ascent * size > cell_h - CELL_EDGE + 1e-9
            || baselines[k] - descent * size < CELL_EDGE - 1e-9)
            return false;
    }
    return true;
}

// Drops the lines after the first `keep`, then shortens the last one until it and the ellipsis fit
// the width. `keep` must be at least 1, as the last line is taken without a check. Where even the
// ellipsis is too wide, it stands alone.
void CardPdf::cut_with_ellipsis(CardLines& lines, size_t keep, double size, double wrap_width)
{
    switch (lines.route) {
    case CardTextRoute::standard: {
        lines.standard.resize(keep);
        QByteArray& last = lines.standard.back();
        const FontWidths& widths = impl_->widths;
        // A trailing space goes even when there is room, so the mark sits against the word: "Moon
        // " becomes "Moon" before the ellipsis is added.
        while (!last.isEmpty()
            && (last.endsWith(' ') || widths.width(last + STANDARD_ELLIPSIS, size) > wrap_width))
            last.chop(1);
        last += STANDARD_ELLIPSIS;
        break;
    }
    case CardTextRoute::embedded: {
        lines.embedded.resize(keep);
        FaceText& last = lines.embedded.back();
        const CardFaces& faces = impl_->card_faces();
        // A face without the ellipsis gives three full stops; every face drawing "?" has those.
        const int face = faces.face_for(ELLIPSIS);
        const char16_t mark = face >= 0 ? ELLIPSIS : u'.';
        const int from = face >= 0 ? face : faces.face_for(U'.');
        // face_for gives a negative number when no face has the character, so the width is looked
        // up only for a face that was found.
        const FaceChar dot { mark, static_cast<std::int16_t>(from),
            static_cast<std::uint16_t>(from >= 0 ? faces.face(from).width(mark) : 0) };
        // The mark is measured as a whole, so three full stops get room for all three.
        const FaceText dots(face >= 0 ? 1 : 3, dot);
        while (!last.empty()
            && (last.back().code == u' '
                || face_text_width(last, size) + face_text_width(dots, size) > wrap_width))
            last.pop_back();
        // With a face for neither mark, the line is left cut and unmarked.
        if (from >= 0)
            last.insert(last.end(), dots.begin(), dots.end());
        break;
    }
    case CardTextRoute::shaped: {
        lines.shaped.resize(keep);
        lines.shaped_widths.resize(keep);
        QString& last = lines.shaped.back();
        TextShaper& shaper = *impl_->text_shaper();
        const QString ellipsis(QChar { ELLIPSIS });
        while (!last.isEmpty()
            && (last.endsWith(u' ') || shaper.width(last + ellipsis, size) > wrap_width)) {
            // Whole letters with their marks, never half a cluster.
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, last);
            // The boundary before the end is where the last cluster starts, so an "e" with a
            // combining accent goes in one step. With no boundary left the finder gives -1, which
            // is raised to 0 to empty the text and end the loop.
            clusters.toEnd();
            last.truncate(std::max<qsizetype>(0, clusters.toPreviousBoundary()));
        }
        last += ellipsis;
        // The width stored by wrap belongs to the uncut line; left as it was, it would put the
        // shortened line off centre.
        lines.shaped_widths.back() = shaper.width(last, size);
        break;
    }
    }
}

// Tries the sizes from the largest and returns the first at which the wrapped title fits the
// cell's height. Each size is wrapped afresh, because a smaller one may need fewer lines.
CardPdf::FittedLines CardPdf::fit_title(
    const QString& title, const TitleFit& fit, const CellRoom& room)
{
    const CardText routed = route(title, true);
    // A minimum above the title's own size is lowered to it, which leaves a single size to try.
    const std::vector<double> sizes = title_sizes(fit.size, std::min(fit.min_size, fit.size));
    size_t first = 0;
    if (fit.whole_words) {
        // The largest size that keeps every word whole, where one down to the floor does.
        const double widest = widest_word(routed);
        // A widest word of 7.5 em in a width of 80 takes 90 at size 12, 82.5 at 11 and 78.75 at
        // 10.5, so the trials start at 10.5. If no size is small enough, they start at the largest
        // after all and words may be broken.
        const auto whole = std::find_if(sizes.begin(), sizes.end(),
            [&](double s) { return widest * s <= room.wrap_width + 1e-9; });
        if (whole != sizes.end())
            first = static_cast<size_t>(whole - sizes.begin());
    }
    for (size_t i = first; i < sizes.size(); ++i) {
        CardLines lines = wrap(routed, true, sizes[i], room.wrap_width);
        if (fits(lines, lines.size(), sizes[i], room.height))
            return { std::move(lines), sizes[i] };
    }
    // Still too long at the floor: as many lines as the cell holds, the last one cut.
    const double size = sizes.back();
    CardLines lines = wrap(routed, true, size, room.wrap_width);
    size_t keep = lines.size();
    // The baselines depend on the number of lines, so each shorter count is tested anew. One line
    // is kept even if the cell is too low for it.
    while (keep > 1 && !fits(lines, keep, size, room.height))
        --keep;
    cut_with_ellipsis(lines, keep, size, room.wrap_width);
    return { std::move(lines), size };
}

// Remembers fitted titles for one rule and one cell size at a time. The reference points into the
// hash, so use it before the next call, which may clear the hash or move its entries.
const CardPdf::FittedLines& CardPdf::fitted(
    const QString& title, const TitleFit& fit, const CellRoom& room)
{
    if (fit.size != fitted_rule_.size || fit.min_size != fitted_rule_.min_size
        || fit.whole_words != fitted_rule_.whole_words || room.wrap_width != fitted_room_.wrap_width
        || room.height != fitted_room_.height) {
        fitted_.clear();
        fitted_rule_ = fit;
        fitted_room_ = room;
    }
    auto it = fitted_.constFind(title);
    if (it == fitted_.constEnd())
        it = fitted_.insert(title, fit_title(title, fit, room));
    return *it;
}

// For a shaped line the stored width is returned and `size` is ignored, so pass the size the lines
// were wrapped at.
double CardPdf::line_width(const CardLines& lines, size_t k, double size) const
{
    switch (lines.route) {
    case CardTextRoute::embedded:
        return face_text_width(lines.embedded[k], size);
    case CardTextRoute::shaped:
        return lines.shaped_widths[k];
    case CardTextRoute::standard:
        break;
    }
    return impl_->widths.width(lines.standard[k], size);
}

// Fits the name on one line, from 14 down to 8 in half points, and cuts it only if 8 is still too
// wide. A room of 0 or less means no limit, so the first size is taken. The result is kept until
// the game or the room changes.
const CardPdf::FittedLines& CardPdf::name_line(const QString& game, double room)
{
    constexpr double NAME_SIZE = 14, SMALLEST_NAME = 8;
    if (game_line_ && game == game_ && room == game_room_)
        return *game_line_;
    game_ = game;
    game_room_ = room;
    const CardText routed = route(game, false);
    for (double size = NAME_SIZE; size >= SMALLEST_NAME; size -= 0.5) {
        CardLines line = wrap(routed, false, size, 0);
        if (room <= 0 || line_width(line, 0, size) <= room) {
            game_line_ = FittedLines { std::move(line), size };
            return *game_line_;
        }
    }
    CardLines line = wrap(routed, false, SMALLEST_NAME, 0);
    cut_with_ellipsis(line, 1, SMALLEST_NAME, room);
    game_line_ = FittedLines { std::move(line), SMALLEST_NAME };
    return *game_line_;
}

// Setting the same caption again keeps the fitted line; a new one discards it. caption_line relies
// on this, as it compares only the room.
void CardPdf::set_caption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    caption_line_.reset();
}

const CardPdf::FittedLines& CardPdf::caption_line(double room)
{
    constexpr double CAPTION_SIZE = 12, SMALLEST_CAPTION = 7;
    if (caption_line_ && room == caption_room_)
        return *caption_line_;
    caption_room_ = room;
    // As the host typed it: a venue's name is written the way the venue writes it.
    const CardText routed = route(caption_, false, false);
    // Unlike the name, the caption has no unlimited case: a room of 0 or less ends in the cut
    // below.
    for (double size = CAPTION_SIZE; size >= SMALLEST_CAPTION; size -= 0.5) {
        CardLines line = wrap(routed, false, size, 0);
        if (line_width(line, 0, size) <= room) {
            caption_line_ = FittedLines { std::move(line), size };
            return *caption_line_;
        }
    }
    CardLines line = wrap(routed, false, SMALLEST_CAPTION, 0);
    cut_with_ellipsis(line, 1, SMALLEST_CAPTION, room);
    caption_line_ = FittedLines { std::move(line), SMALLEST_CAPTION };
    return *caption_line_;
}

namespace {

// A shaped line waiting for the end of the card's text object: outlines are paths, which a text
// object may not hold.
struct ShapedLine
{
    QString text;
    double left, baseline, size;
};

// Adds the path's coordinates to the origin without turning them over, so the outline must already
// have y growing upwards, as on a PDF page.
void fill_outline(HPDF_Page page, const QPainterPath& path, double x, double y)
{
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            HPDF_Page_MoveTo(page, x + e.x, y + e.y);
            break;
        case QPainterPath::LineToElement:
            HPDF_Page_LineTo(page, x + e.x, y + e.y);
            break;
        case QPainterPath::CurveToElement:
            // Qt stores a cubic curve as three elements: the first control point here, then the
            // second and the end point as data. Both are consumed at once, and the loop's own step
            // moves on to the next element.
            if (i + 2 < count) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element to = path.elementAt(i + 2);
                HPDF_Page_CurveTo(page, x + e.x, y + e.y, x + c2.x, y + c2.y, x + to.x, y + to.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // An outline without elements, such as that of a blank text, has opened no path, and there is
    // nothing to fill.
    if (count > 0)
        HPDF_Page_Fill(page);
}

} // namespace

void CardPdf::draw_texts(const CardGeometry& g, long long number, const QString& game,
    const CardRecord& titles, const TitleFit& fit)
{
    HPDF_Page page = impl_->page;
    const FontWidths& widths = impl_->widths;
    // The size the text object's standard font is set at: changed only where a title needs
    // another, so that a card whose titles all fit is written as it always was.
    double standard_size = 0;
    // Writes a font change only when the size differs from the last one set, so standard_size must
    // follow every change made on the page; set_size below keeps it in step.
    auto centred = [&](const QByteArray& text, double centre, double baseline, double size) {
        if (text.isEmpty())
            return;
        if (size != standard_size) {
            HPDF_Page_SetFontAndSize(page, impl_->font, size);
            standard_size = size;
        }
        HPDF_Page_TextOut(page, centre - widths.width(text, size) / 2, baseline, text.constData());
    };
    std::vector<ShapedLine> shaped;
    // Line k of a text: the standard font now, face text when the document is finished, outlines
    // after this card's text object.
    auto place
        = [&](const CardLines& lines, size_t k, double centre, double baseline, double size) {
              switch (lines.route) {
              case CardTextRoute::standard:
                  centred(lines.standard[k], centre, baseline, size);
                  break;
              case CardTextRoute::embedded:
                  // Empty lines, which a title may contain, leave nothing to set later. The entry
                  // holds its own page, as it is drawn only after other pages may have followed.
                  if (!lines.embedded[k].empty())
                      impl_->pending.push_back({ page, centre, baseline, size, lines.embedded[k] });
                  break;
              case CardTextRoute::shaped:
                  shaped.push_back(
                      { lines.shaped[k], centre - lines.shaped_widths[k] / 2, baseline, size });
                  break;
              }
          };
    auto set_size = [&](double size) {
        HPDF_Page_SetFontAndSize(page, impl_->font, size);
        standard_size = size;
    };

    // Between the pictures' squares, clear of each: a venue's name (it may be long) always.
    const double between
        = 2 * std::min(g.centre_x - (g.logo.x + g.logo.side), g.qr.x - g.centre_x) - 8;
    // Twice the narrower side keeps a centred text clear of both pictures, with 4 pt to spare at
    // each end: with the centre at 300, the logo ending at 110 and the code starting at 480, that
    // is 2 × 180 - 8 = 352. Passing 0 lifts the limit.
    const FittedLines& name = name_line(game, fit.name_between_pictures ? between : 0);
    HPDF_Page_BeginText(page);
    set_size(14);
    place(name.lines, 0, g.centre_x, g.name_baseline, name.size);
    set_size(12);
    const FittedLines* caption = caption_.isEmpty() ? nullptr : &caption_line(between);
    if (!caption)
        centred(QByteArray(BRAND_CAPTION), g.centre_x, g.caption_baseline, 12);
    else
        place(caption->lines, 0, g.centre_x, g.caption_baseline, caption->size);
    set_size(16);
    centred("CARD # " + QByteArray::number(number), g.centre_x, g.number_baseline, 16);

    set_size(fit.size);
    const CellRoom room { g.wrap_width, g.cell_h };
    // A record may hold fewer or more than 25 titles: missing cells stay blank and extra titles
    // are ignored.
    const qsizetype cells = std::min<qsizetype>(titles.size(), 25);
    for (qsizetype i = 0; i < cells; ++i) {
        // Row by row: title 13 goes to row 2, column 3, both counted from 0.
        const int r = static_cast<int>(i / 5), c = static_cast<int>(i % 5);
        const FittedLines& title = fitted(titles[i], fit, room);
        // The fit was tested with the cell's bottom at 0; here the same lines get their baselines
        // from the row's real position.
        const std::vector<double> baselines = title_baselines(
            g.cell_bottom(r), g.cell_h, static_cast<int>(title.lines.size()), title.size);
        for (size_t k = 0; k < title.lines.size(); ++k)
            place(title.lines, k, g.cell_centre_x(c), baselines[k], title.size);
    }
    HPDF_Page_EndText(page);

    for (const ShapedLine& line : shaped) {
        // Titles repeat across a batch: each line is shaped once.
        const auto key = qMakePair(line.text, line.size);
        // Outlines are made at a given size, so the key holds the size too; a title fitted at two
        // sizes has two entries.
        auto it = impl_->outlines.constFind(key);
        if (it == impl_->outlines.constEnd())
            it = impl_->outlines.insert(key, impl_->text_shaper()->outline(line.text, line.size));
        fill_outline(page, *it, line.left, line.baseline);
    }
}

} // namespace tunelot
