// The card sheets over libharu. Every libharu failure is caught by the error handler and turned
// into a failed document (or a left-out picture); nothing is thrown.
#include "cards/card_pdf.h"

#include "cards/shaped_text.h"
#include "common/atomic_write.h"
#include "common/brand.h"

#include <QColor>
#include <QDir>
#include <QImageReader>
#include <QTemporaryFile>
#include <hpdf.h>
#include <map>

namespace tunelot {

namespace {

constexpr int MAX_PICTURE_SIDE = 600;

struct DocFree
{
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using DocHandle = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree>;

// Counts libharu's errors instead of letting them go unnoticed; callers inspect the count.
void count_error(HPDF_STATUS, HPDF_STATUS, void* user_data)
{
    ++*static_cast<int*>(user_data);
}

} // namespace

// ---------------------------------------------------------------- pictures

std::optional<SheetPicture> sheet_picture_from_image(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    SheetPicture picture;
    picture.width = rgba.width();
    picture.height = rgba.height();
    const qsizetype pixels = static_cast<qsizetype>(picture.width) * picture.height;
    picture.rgb.resize(pixels * 3);
    QByteArray alpha(pixels, Qt::Uninitialized);
    bool opaque = true;
    char* rgb = picture.rgb.data();
    qsizetype k = 0;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, ++k) {
            rgb[k * 3] = static_cast<char>(row[x * 4]);
            rgb[k * 3 + 1] = static_cast<char>(row[x * 4 + 1]);
            rgb[k * 3 + 2] = static_cast<char>(row[x * 4 + 2]);
            alpha[k] = static_cast<char>(row[x * 4 + 3]);
            opaque = opaque && row[x * 4 + 3] == 0xFF;
        }
    }
    if (!opaque)
        picture.alpha = std::move(alpha);
    return picture;
}

std::optional<SheetPicture> load_sheet_picture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const int side = std::max(image.width(), image.height());
    if (side > MAX_PICTURE_SIDE) {
        const double scale = static_cast<double>(MAX_PICTURE_SIDE) / side;
        const int w = std::max(1, qRound(image.width() * scale));
        const int h = std::max(1, qRound(image.height() * scale));
        // Qt's area-averaging shrink: print quality at a few milliseconds, where a Lanczos
        // window over a photo-sized source takes most of a second.
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return sheet_picture_from_image(image);
}

CardBox fit_in_square(int width, int height, const PictureSquare& square)
{
    if (width <= 0 || height <= 0)
        return { square.x, square.y, 0, 0 };
    const double scale = square.side / std::max(width, height);
    const double w = width * scale;
    const double h = height * scale;
    return { square.x + (square.side - w) / 2, square.y + (square.side - h) / 2, w, h };
}

// ---------------------------------------------------------------- fonts

namespace {

HPDF_Font bold_font(HPDF_Doc doc)
{
    return HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding");
}

FontWidths widths_of(HPDF_Font font)
{
    FontWidths widths;
    for (int b = 1; b < 256; ++b) {
        const HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
        widths.per_byte[static_cast<size_t>(b)]
            = static_cast<std::uint16_t>(HPDF_Font_TextWidth(font, &byte, 1).width);
    }
    return widths;
}

} // namespace

const FontWidths& helvetica_bold_widths()
{
    static const FontWidths widths = [] {
        int errors = 0;
        DocHandle doc(HPDF_New(count_error, &errors));
        HPDF_Font font = doc ? bold_font(doc.get()) : nullptr;
        return font ? widths_of(font) : FontWidths {};
    }();
    return widths;
}

// ---------------------------------------------------------------- the document

struct CardPdf::Impl
{
    // A line of face text waiting for its fonts, which are made when the document is finished.
    struct PendingLine
    {
        HPDF_Page page;
        double centre, baseline, size;
        FaceText text;
    };

    int errors = 0; // written by libharu through count_error; must not move once handed over
    // The subset fonts on disk, where libharu reads them until the document is freed: declared
    // before the document so that they outlive it.
    std::vector<std::unique_ptr<QTemporaryFile>> font_files;
    DocHandle doc;
    HPDF_Font font = nullptr;
    FontWidths widths;
    HPDF_Page page = nullptr;
    HPDF_Image logo = nullptr, qr = nullptr;
    int logo_w = 0, logo_h = 0, qr_w = 0, qr_h = 0;
    QColor header = QColor(QLatin1String(LIGHT_HEADER));

    std::shared_ptr<const CardFaces> faces; // none yet while the installed ones are not needed
    bool installed_faces = false;
    std::vector<PendingLine> pending;
    QStringList loaded_fonts; // by libharu's name: a name loaded twice would give the first font
    int generation = 0; // how many times the pending lines were set
    std::unique_ptr<TextShaper> shaper;
    bool shaper_tried = false;
    QHash<QPair<QString, double>, QPainterPath> outlines;

    const CardFaces& card_faces()
    {
        if (!faces)
            faces = installed_faces ? CardFaces::installed() : std::make_shared<const CardFaces>();
        return *faces;
    }

    TextShaper* text_shaper()
    {
        if (!shaper_tried) {
            shaper = TextShaper::create();
            shaper_tried = true;
        }
        return shaper.get();
    }

    HPDF_Font load_font_file(const QString& path, int index);
    HPDF_Font load_face(int face, const std::vector<char32_t>& codes);
    // The font the open text object is set in: a line in the same font and size needs no change.
    HPDF_Font set_font = nullptr;
    double set_size = 0;
    void set_font_and_size(HPDF_Page on, HPDF_Font to, double size);
    void set_pending_line(const PendingLine& line, const std::map<int, HPDF_Font>& fonts);
    void set_pending();

    HPDF_Image embed(const SheetPicture& picture)
    {
        const int before = errors;
        const auto size = static_cast<qsizetype>(picture.width) * picture.height;
        if (picture.rgb.size() != size * 3
            || (!picture.alpha.isEmpty() && picture.alpha.size() != size))
            return nullptr;
        HPDF_Image image = HPDF_LoadRawImageFromMem(doc.get(),
            reinterpret_cast<const HPDF_BYTE*>(picture.rgb.constData()),
            static_cast<HPDF_UINT>(picture.width), static_cast<HPDF_UINT>(picture.height),
            HPDF_CS_DEVICE_RGB, 8);
        if (image && !picture.alpha.isEmpty()) {
            HPDF_Image mask = HPDF_LoadRawImageFromMem(doc.get(),
                reinterpret_cast<const HPDF_BYTE*>(picture.alpha.constData()),
                static_cast<HPDF_UINT>(picture.width), static_cast<HPDF_UINT>(picture.height),
                HPDF_CS_DEVICE_GRAY, 8);
            if (!mask || HPDF_Image_AddSMask(image, mask) != HPDF_OK)
                image = nullptr;
        }
        if (errors != before || !image) {
            // A refused picture only leaves the picture out; the document goes on.
            HPDF_ResetError(doc.get());
            errors = before;
            return nullptr;
        }
        return image;
    }
};

std::unique_ptr<CardPdf> CardPdf::create()
{
    // The installed faces are looked up at the first text that needs them: a batch in
    // Windows-1252 never asks fontconfig.
    return create(nullptr, true);
}

std::unique_ptr<CardPdf> CardPdf::create(std::shared_ptr<const CardFaces> faces)
{
    return create(faces ? std::move(faces) : std::make_shared<const CardFaces>(), false);
}

std::unique_ptr<CardPdf> CardPdf::create(std::shared_ptr<const CardFaces> faces, bool installed)
{
    auto impl = std::make_unique<Impl>();
    impl->faces = std::move(faces);
    impl->installed_faces = installed;
    impl->doc.reset(HPDF_New(count_error, &impl->errors));
    if (!impl->doc)
        return nullptr;
    HPDF_SetCompressionMode(impl->doc.get(), HPDF_COMP_IMAGE);
    HPDF_SetInfoAttr(impl->doc.get(), HPDF_INFO_CREATOR, "Tunelot");
    impl->font = bold_font(impl->doc.get());
    if (!impl->font || impl->errors != 0)
        return nullptr;
    impl->widths = widths_of(impl->font);
    return std::unique_ptr<CardPdf>(new CardPdf(std::move(impl)));
}

CardPdf::CardPdf(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }

CardPdf::~CardPdf() = default;

void CardPdf::set_logo(const SheetPicture* picture)
{
    impl_->logo = picture ? impl_->embed(*picture) : nullptr;
    impl_->logo_w = picture ? picture->width : 0;
    impl_->logo_h = picture ? picture->height : 0;
}

void CardPdf::set_qr(const SheetPicture* picture)
{
    impl_->qr = picture ? impl_->embed(*picture) : nullptr;
    impl_->qr_w = picture ? picture->width : 0;
    impl_->qr_h = picture ? picture->height : 0;
}

bool CardPdf::has_logo() const
{
    return impl_->logo != nullptr;
}

bool CardPdf::has_qr() const
{
    return impl_->qr != nullptr;
}

void CardPdf::begin_page()
{
    impl_->page = HPDF_AddPage(impl_->doc.get());
    if (!impl_->page)
        return;
    HPDF_Page_SetWidth(impl_->page, PAGE_WIDTH);
    HPDF_Page_SetHeight(impl_->page, PAGE_HEIGHT);
}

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

CardPdf::CardLines CardPdf::lines_of(const QString& text, bool cell, double size, double wrap_width)
{
    Impl& d = *impl_;
    // Asked only about characters of scripts that need shaping: the shaper (and Qt's fonts) are
    // started only for such a text.
    const ShapeCheck can_shape = [&d](char32_t code) {
        TextShaper* shaper = d.text_shaper();
        return shaper && shaper->can_draw(code);
    };
    static const CardFaces no_faces;
    const CardFaces& faces = beyond_code_page(text, true) ? d.card_faces() : no_faces;
    const CardText routed = route_card_text(text, true, cell, faces, can_shape);
    CardLines lines;
    lines.route = routed.route;
    switch (routed.route) {
    case CardTextRoute::standard:
        if (cell)
            lines.standard = wrap_cell_title(routed.standard, d.widths, size, wrap_width);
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
        TextShaper& shaper = *d.text_shaper();
        const ShapedMeasure measure {
            [&](const QString& t) { return shaper.width(t, size); },
            [&](const QString& word, double wrap) { return shaper.cut(word, size, wrap); },
        };
        if (cell)
            lines.shaped = wrap_shaped_text(routed.shaped, measure, wrap_width);
        else
            lines.shaped = { routed.shaped };
        for (const QString& line : lines.shaped)
            lines.shaped_widths.push_back(shaper.width(line, size));
        break;
    }
    }
    return lines;
}

const CardPdf::CardLines& CardPdf::wrapped(const QString& title, double font_size, double width)
{
    if (font_size != wrapped_size_ || width != wrapped_width_) {
        wrapped_.clear();
        wrapped_size_ = font_size;
        wrapped_width_ = width;
    }
    auto it = wrapped_.constFind(title);
    if (it == wrapped_.constEnd())
        it = wrapped_.insert(title, lines_of(title, true, font_size, width));
    return *it;
}

namespace {

// A shaped line waiting for the end of the card's text object: outlines are paths, which a text
// object may not hold.
struct ShapedLine
{
    QString text;
    double left, baseline, size;
};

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
    if (count > 0)
        HPDF_Page_Fill(page);
}

} // namespace

void CardPdf::draw_card(const CardBox& box, long long number, const QString& game,
    const CardRecord& titles, double font_size)
{
    HPDF_Page page = impl_->page;
    if (!page)
        return;
    const CardGeometry g = card_geometry(box);

    // Border, then the header band; the 3 pt line holds for the whole card.
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    HPDF_Page_SetLineWidth(page, 3);
    HPDF_Page_Rectangle(page, box.x, box.y, box.w, box.h);
    HPDF_Page_Stroke(page);
    const QColor& header = impl_->header;
    HPDF_Page_SetRGBFill(page, header.redF(), header.greenF(), header.blueF());
    HPDF_Page_Rectangle(page, box.x, g.header_bottom, box.w, g.header_h);
    HPDF_Page_FillStroke(page);
    HPDF_Page_SetRGBFill(page, 0, 0, 0);

    if (impl_->logo) {
        const CardBox at = fit_in_square(impl_->logo_w, impl_->logo_h, g.logo);
        HPDF_Page_DrawImage(page, impl_->logo, at.x, at.y, at.w, at.h);
    }
    if (impl_->qr) {
        const CardBox at = fit_in_square(impl_->qr_w, impl_->qr_h, g.qr);
        HPDF_Page_DrawImage(page, impl_->qr, at.x, at.y, at.w, at.h);
    }

    // The cell borders as one path: same strokes, one operator.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            HPDF_Page_Rectangle(page, g.cell_left(c), g.cell_bottom(r), g.cell_w, g.cell_h);
    HPDF_Page_Stroke(page);

    draw_texts(g, number, game, titles, font_size);
}

void CardPdf::draw_texts(const CardGeometry& g, long long number, const QString& game,
    const CardRecord& titles, double font_size)
{
    HPDF_Page page = impl_->page;
    const FontWidths& widths = impl_->widths;
    auto centred = [&](const QByteArray& text, double centre, double baseline, double size) {
        if (text.isEmpty())
            return;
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
                  if (!lines.embedded[k].empty())
                      impl_->pending.push_back({ page, centre, baseline, size, lines.embedded[k] });
                  break;
              case CardTextRoute::shaped:
                  shaped.push_back(
                      { lines.shaped[k], centre - lines.shaped_widths[k] / 2, baseline, size });
                  break;
              }
          };

    if (!game_line_ || game != game_) {
        game_ = game;
        game_line_ = lines_of(game, false, 14, 0);
    }
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, impl_->font, 14);
    place(*game_line_, 0, g.centre_x, g.name_baseline, 14);
    HPDF_Page_SetFontAndSize(page, impl_->font, 12);
    centred(QByteArray(BRAND_CAPTION), g.centre_x, g.caption_baseline, 12);
    HPDF_Page_SetFontAndSize(page, impl_->font, 16);
    centred("CARD # " + QByteArray::number(number), g.centre_x, g.number_baseline, 16);

    HPDF_Page_SetFontAndSize(page, impl_->font, font_size);
    const qsizetype cells = std::min<qsizetype>(titles.size(), 25);
    for (qsizetype i = 0; i < cells; ++i) {
        const int r = static_cast<int>(i / 5);
        const int c = static_cast<int>(i % 5);
        const CardLines& lines = wrapped(titles[i], font_size, g.wrap_width);
        const std::vector<double> baselines = title_baselines(
            g.cell_bottom(r), g.cell_h, static_cast<int>(lines.size()), font_size);
        for (size_t k = 0; k < lines.size(); ++k)
            place(lines, k, g.cell_centre_x(c), baselines[k], font_size);
    }
    HPDF_Page_EndText(page);

    for (const ShapedLine& line : shaped) {
        // Titles repeat across a batch: each line is shaped once.
        const auto key = qMakePair(line.text, line.size);
        auto it = impl_->outlines.constFind(key);
        if (it == impl_->outlines.constEnd())
            it = impl_->outlines.insert(key, impl_->text_shaper()->outline(line.text, line.size));
        fill_outline(page, *it, line.left, line.baseline);
    }
}

// ---------------------------------------------------------------- embedded faces

HPDF_Font CardPdf::Impl::load_font_file(const QString& path, int index)
{
    const int before = errors;
    const QByteArray local = QFile::encodeName(path);
    const char* name = index < 0 ? HPDF_LoadTTFontFromFile(doc.get(), local.constData(), HPDF_TRUE)
                                 : HPDF_LoadTTFontFromFile2(doc.get(), local.constData(),
                                     static_cast<HPDF_UINT>(index), HPDF_TRUE);
    HPDF_Font made = nullptr;
    const QString loaded = name ? QString::fromLatin1(name) : QString();
    if (name && errors == before && !loaded_fonts.contains(loaded))
        made = HPDF_GetFont(doc.get(), name, "UTF-8");
    if (errors != before || !made) {
        // A face the writer refuses only leaves its characters to the stand-in.
        HPDF_ResetError(doc.get());
        errors = before;
        return nullptr;
    }
    loaded_fonts.append(loaded);
    return made;
}

HPDF_Font CardPdf::Impl::load_face(int face, const std::vector<char32_t>& codes)
{
    const TrueTypeFace& f = faces->face(face);
    // Each setting of pending lines makes new subsets, which need names of their own.
    QString name = f.postscript_name();
    if (generation > 0)
        name += QStringLiteral("-%1").arg(generation + 1);
    if (const std::optional<QByteArray> bytes = f.subset(codes, name)) {
        auto file = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("tunelot-font-XXXXXX.ttf")));
        if (file->open() && file->write(*bytes) == bytes->size() && file->flush()) {
            file->close();
            const QString path = file->fileName();
            font_files.push_back(std::move(file));
            if (HPDF_Font made = load_font_file(path, -1))
                return made;
        }
    }
    // The whole face as installed: a larger file, but every glyph is there.
    if (HPDF_Font made
        = load_font_file(f.source().path, f.source().index > 0 ? f.source().index : -1))
        return made;
    return f.source().index == 0 ? load_font_file(f.source().path, 0) : nullptr;
}

void CardPdf::Impl::set_font_and_size(HPDF_Page on, HPDF_Font to, double size)
{
    if (to == set_font && size == set_size)
        return;
    HPDF_Page_SetFontAndSize(on, to, size);
    set_font = to;
    set_size = size;
}

void CardPdf::Impl::set_pending_line(const PendingLine& line, const std::map<int, HPDF_Font>& fonts)
{
    HPDF_Page to = line.page;
    const bool ready = std::all_of(line.text.begin(), line.text.end(),
        [&](const FaceChar& c) { return fonts.at(c.face) != nullptr; });
    if (!ready) {
        // A face could not be embedded: the stand-in in the standard font, centred by its widths.
        const QByteArray text = to_pdf_text(face_text_string(line.text), false, false);
        set_font_and_size(to, font, line.size);
        HPDF_Page_TextOut(
            to, line.centre - widths.width(text, line.size) / 2, line.baseline, text.constData());
        return;
    }
    double x = line.centre - face_text_width(line.text, line.size) / 2;
    for (size_t start = 0; start < line.text.size();) {
        size_t end = start + 1;
        while (end < line.text.size() && line.text[end].face == line.text[start].face)
            ++end;
        const FaceText run(line.text.begin() + static_cast<std::ptrdiff_t>(start),
            line.text.begin() + static_cast<std::ptrdiff_t>(end));
        set_font_and_size(to, fonts.at(run.front().face), line.size);
        HPDF_Page_TextOut(to, x, line.baseline, face_text_string(run).toUtf8().constData());
        x += face_text_width(run, line.size);
        start = end;
    }
}

void CardPdf::Impl::set_pending()
{
    if (pending.empty())
        return;
    std::map<int, std::vector<char32_t>> used;
    for (const PendingLine& line : pending) {
        for (const FaceChar& c : line.text)
            used[c.face].push_back(c.code);
    }
    // Font programs and maps compressed; page contents stay as they are.
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_IMAGE | HPDF_COMP_METADATA);
    if (generation == 0)
        HPDF_UseUTFEncodings(doc.get());
    std::map<int, HPDF_Font> fonts;
    for (auto& [face, codes] : used) {
        // 'H' and 'x' give the font descriptor its cap and x heights.
        codes.push_back(U'H');
        codes.push_back(U'x');
        fonts[face] = load_face(face, codes);
    }
    HPDF_SetCompressionMode(doc.get(), HPDF_COMP_IMAGE);
    ++generation;

    // Each page's lines in one text object after everything else on the page.
    HPDF_Page open = nullptr;
    for (const PendingLine& line : pending) {
        if (line.page != open) {
            if (open)
                HPDF_Page_EndText(open);
            open = line.page;
            HPDF_Page_BeginText(open);
            set_font = nullptr;
        }
        set_pending_line(line, fonts);
    }
    if (open)
        HPDF_Page_EndText(open);
    pending.clear();
}

std::optional<QByteArray> CardPdf::finish()
{
    HPDF_Doc doc = impl_->doc.get();
    if (impl_->errors == 0)
        impl_->set_pending();
    if (impl_->errors != 0 || HPDF_SaveToStream(doc) != HPDF_OK || impl_->errors != 0) {
        HPDF_ResetError(doc);
        return std::nullopt;
    }
    const HPDF_UINT32 size = HPDF_GetStreamSize(doc);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    HPDF_UINT32 got = size;
    const HPDF_STATUS status
        = HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &got);
    // Reading the whole stream at once may report its end; only the byte count matters.
    HPDF_ResetError(doc);
    impl_->errors = 0;
    if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || got != size)
        return std::nullopt;
    return bytes;
}

bool CardPdf::save(const QString& path)
{
    const std::optional<QByteArray> bytes = finish();
    if (!bytes)
        return false;
    return write_file_atomically(
        path, std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
}

} // namespace tunelot
