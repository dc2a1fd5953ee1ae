// The inside of a card sheet document, shared by the files that draw it: the libharu document,
// its pictures and fonts, the lines waiting for their embedded faces and the shaper.
#pragma once

#include "cards/card_pdf.h"
#include "cards/shaped_text.h"
#include "common/brand.h"

#include <QColor>
#include <QPainterPath>
#include <QTemporaryFile>
#include <hpdf.h>
#include <map>
#include <memory>

namespace tunelot {

struct DocFree
{
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using DocHandle = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree>;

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
    QHash<QString, TextShaper::Ink> inks; // of shaped lines, per em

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
    void set_unicode_map(HPDF_Font made, const std::vector<char32_t>& codes);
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

} // namespace tunelot
