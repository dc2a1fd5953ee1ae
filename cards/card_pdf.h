// The PDF card sheets, written with libharu: one card drawn into a box of the current page.
// Pictures are decoded by Qt, never by libharu (whose PNG reader crashes on some files), and
// embedded once per document however many cards show them. Texts in Windows-1252 are set in the
// standard Helvetica-Bold; others in subsets of installed TrueType faces, embedded when the
// document is finished (only then are all its characters known), or as shaped outlines.
#pragma once

#include "cards/card_fonts.h"
#include "cards/card_layout.h"
#include "cards/card_record.h"
#include "cards/pdf_text.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tunelot {

// A picture ready for the PDF: 8-bit RGB samples, and 8-bit alpha when any pixel is not opaque.
struct SheetPicture
{
    int width = 0, height = 0;
    QByteArray rgb;
    QByteArray alpha; // empty for an opaque picture
};

// Nothing for a null image.
std::optional<SheetPicture> sheet_picture_from_image(const QImage& image);

// The picture file at path, turned upright by its orientation tag and scaled down to at most
// 600 px a side (plenty for a square of at most 75 pt); nothing when it cannot be read.
std::optional<SheetPicture> load_sheet_picture(const QString& path);

// Where a picture of width × height sits in a square: as large as fits, aspect ratio kept,
// centred. x, y, w, h of the drawn rectangle.
CardBox fit_in_square(int width, int height, const PictureSquare& square);

// The standard widths of Helvetica-Bold as the PDF writer measures them.
const FontWidths& helvetica_bold_widths();

class CardPdf
{
public:
    // Nothing when the PDF writer cannot start a document. Texts beyond Windows-1252 are drawn
    // in the installed faces, or in the faces given.
    static std::unique_ptr<CardPdf> create();
    static std::unique_ptr<CardPdf> create(std::shared_ptr<const CardFaces> faces);
    ~CardPdf();
    CardPdf(const CardPdf&) = delete;
    CardPdf& operator=(const CardPdf&) = delete;

    // Embeds the pictures that every card shows from now on; a null pointer, or a picture the
    // writer refuses, leaves that picture out.
    void set_logo(const SheetPicture* picture);
    void set_qr(const SheetPicture* picture);
    bool has_logo() const;
    bool has_qr() const;
    // The caption of every card's header from now on: the venue's name, as typed, set between
    // the pictures' squares (in an installed face where the standard font lacks a character).
    // Empty: BRAND_CAPTION, as always.
    void set_caption(const QString& caption);

    // A new page, US Letter or of the size given; the cards that follow are drawn on it.
    void begin_page();
    void begin_page(const PageSize& size);
    // Thin dashed grey lines to cut the page's cards apart along.
    void draw_cut_lines(const std::vector<CutLine>& lines);
    // One card: border, header band with logo, QR code, game name, brand caption and number,
    // and the 5 × 5 grid of titles (upper-cased, wrapped in each cell at font_size, set smaller
    // where a title would run out of its cell).
    void draw_card(const CardBox& box, long long number, const QString& game,
        const CardRecord& titles, double font_size);
    // The same with the titles sized by `fit`.
    void draw_card(const CardBox& box, long long number, const QString& game,
        const CardRecord& titles, const TitleFit& fit);

    // The whole document, its embedded faces made from the characters drawn so far; nothing when
    // the writer failed at any point.
    std::optional<QByteArray> finish();
    // finish() written over path atomically; false when either failed.
    bool save(const QString& path, QString* error = nullptr);

private:
    struct Impl;
    // A text's lines in the form its route draws them.
    struct CardLines
    {
        CardTextRoute route = CardTextRoute::standard;
        std::vector<QByteArray> standard;
        std::vector<FaceText> embedded;
        std::vector<QString> shaped;
        std::vector<double> shaped_widths; // pt
        size_t size() const;
    };

    // A cell title as drawn: its lines and the size they are set at.
    struct FittedLines
    {
        CardLines lines;
        double size = 0;
    };
    // The space a cell gives its title.
    struct CellRoom
    {
        double wrap_width = 0, height = 0;
    };

    explicit CardPdf(std::unique_ptr<Impl> impl);
    static std::unique_ptr<CardPdf> create(std::shared_ptr<const CardFaces> faces, bool installed);
    // The game name, caption, number and titles of a card drawn by draw_card.
    void draw_texts(const CardGeometry& g, long long number, const QString& game,
        const CardRecord& titles, const TitleFit& fit);
    // A text routed once (upper-cased unless `upper` is false; line breaks kept in a cell), then
    // wrapped at any size.
    CardText route(const QString& text, bool cell, bool upper = true);
    CardLines wrap(const CardText& routed, bool cell, double size, double wrap_width);
    const FittedLines& fitted(const QString& title, const TitleFit& fit, const CellRoom& room);
    FittedLines fit_title(const QString& title, const TitleFit& fit, const CellRoom& room);
    // The width of the text's widest word at 1 pt.
    double widest_word(const CardText& routed);
    // Whether the first `count` lines at size stay inside a cell cell_h high.
    bool fits(const CardLines& lines, size_t count, double size, double cell_h);
    // Only the first `keep` lines, the last of them ending in an ellipsis within wrap_width.
    void cut_with_ellipsis(CardLines& lines, size_t keep, double size, double wrap_width);
    // The width in pt of line k at the size it was wrapped at.
    double line_width(const CardLines& lines, size_t k, double size) const;
    // The game name's line: at 14 pt, or as large as fits `room` pt when room is positive.
    const FittedLines& name_line(const QString& game, double room);
    // The venue's caption at 12 pt, or as large as fits `room` pt.
    const FittedLines& caption_line(double room);

    std::unique_ptr<Impl> impl_;
    // Titles repeat across the cards of a batch: each is converted, wrapped and fitted once.
    QHash<QString, FittedLines> fitted_;
    TitleFit fitted_rule_;
    CellRoom fitted_room_;
    QString game_; // the game name of the header, the room it was given, and its line
    double game_room_ = 0;
    std::optional<FittedLines> game_line_;
    QString caption_; // empty: BRAND_CAPTION
    double caption_room_ = 0;
    std::optional<FittedLines> caption_line_;
};

} // namespace tunelot
