// The card sheets over libharu. Every libharu failure is caught by the error handler and turned
// into a failed document (or a left-out picture); nothing is thrown.
#include "cards/card_pdf.h"
#include "cards/card_pdf_impl.h"

#include "cards/shaped_text.h"
#include "common/atomic_write.h"
#include "common/brand.h"

#include <QColor>
#include <QDir>
#include <QImageReader>
#include <QTemporaryFile>
#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <map>

namespace tunelot {

namespace {

constexpr int MAX_PICTURE_SIDE = 600;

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
    begin_page(PageSize {});
}

void CardPdf::begin_page(const PageSize& size)
{
    impl_->page = HPDF_AddPage(impl_->doc.get());
    if (!impl_->page)
        return;
    HPDF_Page_SetWidth(impl_->page, static_cast<HPDF_REAL>(size.width));
    HPDF_Page_SetHeight(impl_->page, static_cast<HPDF_REAL>(size.height));
}

void CardPdf::draw_cut_lines(const std::vector<CutLine>& lines)
{
    HPDF_Page page = impl_->page;
    if (!page || lines.empty())
        return;
    // In a saved state of their own: the cards' borders after them are solid and black.
    HPDF_Page_GSave(page);
    const HPDF_UINT16 dash[] = { 4, 3 };
    HPDF_Page_SetDash(page, dash, 2, 0);
    HPDF_Page_SetLineWidth(page, 0.5);
    HPDF_Page_SetRGBStroke(page, 0.6f, 0.6f, 0.6f);
    for (const CutLine& line : lines) {
        HPDF_Page_MoveTo(page, line.x1, line.y1);
        HPDF_Page_LineTo(page, line.x2, line.y2);
    }
    HPDF_Page_Stroke(page);
    HPDF_Page_GRestore(page);
}

void CardPdf::draw_card(const CardBox& box, long long number, const QString& game,
    const CardRecord& titles, double font_size)
{
    draw_card(box, number, game, titles, TitleFit { font_size, MIN_TITLE_SIZE, false });
}

void CardPdf::draw_card(const CardBox& box, long long number, const QString& game,
    const CardRecord& titles, const TitleFit& fit)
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

    draw_texts(g, number, game, titles, fit);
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

void CardPdf::Impl::set_unicode_map(HPDF_Font made, const std::vector<char32_t>& codes)
{
    // The writer's own map for its Unicode fonts is a code-to-CID map that readers refuse as a
    // ToUnicode map; its stream is rewritten with the characters the document really draws.
    auto* map = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(made, "ToUnicode", HPDF_OCLASS_DICT));
    if (!map || !map->stream) {
        HPDF_ResetError(doc.get());
        return;
    }
    std::vector<char16_t> drawn;
    drawn.reserve(codes.size());
    for (const char32_t code : codes) {
        if (code < 0x10000)
            drawn.push_back(static_cast<char16_t>(code));
    }
    const QByteArray cmap = unicode_cmap(std::move(drawn));
    HPDF_MemStream_FreeData(map->stream);
    HPDF_Stream_Write(map->stream, reinterpret_cast<const HPDF_BYTE*>(cmap.constData()),
        static_cast<HPDF_UINT>(cmap.size()));
    // The entries of an encoding map say nothing to a ToUnicode reader.
    for (const char* key : { "Type", "CMapName", "CIDSystemInfo", "WMode" })
        HPDF_Dict_RemoveElement(map, key);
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
        if (fonts[face])
            set_unicode_map(fonts[face], codes);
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

bool CardPdf::save(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = finish();
    if (!bytes) {
        if (error)
            error->clear(); // the PDF writer gave no document: memory
        return false;
    }
    return write_file_atomically(
        path, std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())), error);
}

} // namespace tunelot
