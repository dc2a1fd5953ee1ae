// The card sheets over libharu. Every libharu failure is caught by the error handler and turned
// into a failed document (or a left-out picture); nothing is thrown.
#include "cards/card_pdf.h"

#include "common/atomic_write.h"
#include "common/brand.h"

#include <QColor>
#include <QImageReader>
#include <hpdf.h>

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
    int errors = 0; // written by libharu through count_error; must not move once handed over
    DocHandle doc;
    HPDF_Font font = nullptr;
    FontWidths widths;
    HPDF_Page page = nullptr;
    HPDF_Image logo = nullptr, qr = nullptr;
    int logo_w = 0, logo_h = 0, qr_w = 0, qr_h = 0;
    QColor header = QColor(QLatin1String(LIGHT_HEADER));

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
    auto impl = std::make_unique<Impl>();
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

const std::vector<QByteArray>& CardPdf::wrapped(
    const QString& title, double font_size, double width)
{
    if (font_size != wrapped_size_ || width != wrapped_width_) {
        wrapped_.clear();
        wrapped_size_ = font_size;
        wrapped_width_ = width;
    }
    auto it = wrapped_.constFind(title);
    if (it == wrapped_.constEnd()) {
        it = wrapped_.insert(title,
            wrap_cell_title(to_pdf_text(title, true, true), impl_->widths, font_size, width));
    }
    return *it;
}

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

    const FontWidths& widths = impl_->widths;
    auto centred = [&](const QByteArray& text, double centre, double baseline, double size) {
        if (text.isEmpty())
            return;
        HPDF_Page_TextOut(page, centre - widths.width(text, size) / 2, baseline, text.constData());
    };

    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, impl_->font, 14);
    centred(to_pdf_text(game, true, false), g.centre_x, g.name_baseline, 14);
    HPDF_Page_SetFontAndSize(page, impl_->font, 12);
    centred(QByteArray(BRAND_CAPTION), g.centre_x, g.caption_baseline, 12);
    HPDF_Page_SetFontAndSize(page, impl_->font, 16);
    centred("CARD # " + QByteArray::number(number), g.centre_x, g.number_baseline, 16);

    HPDF_Page_SetFontAndSize(page, impl_->font, font_size);
    const qsizetype cells = std::min<qsizetype>(titles.size(), 25);
    for (qsizetype i = 0; i < cells; ++i) {
        const int r = static_cast<int>(i / 5);
        const int c = static_cast<int>(i % 5);
        const std::vector<QByteArray>& lines = wrapped(titles[i], font_size, g.wrap_width);
        const std::vector<double> baselines = title_baselines(
            g.cell_bottom(r), g.cell_h, static_cast<int>(lines.size()), font_size);
        for (size_t k = 0; k < lines.size(); ++k)
            centred(lines[k], g.cell_centre_x(c), baselines[k], font_size);
    }
    HPDF_Page_EndText(page);
}

std::optional<QByteArray> CardPdf::finish()
{
    HPDF_Doc doc = impl_->doc.get();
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
