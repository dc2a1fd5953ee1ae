// The VENUE dialog's two previews: the header of a printed card and the TV, each as the venue
// stands, drawn from a made-up round. The TV's is the guest screen's own composer and painter
// at 1920 × 1080, scaled down; the card's follows the printed card's geometry.
#pragma once

#include "common/program_paths.h"
#include "venue/venue.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace tunelot {

// The venue's pictures ready for the previews: scaled, once, off the UI thread.
struct PreviewPictures
{
    QImage logo; // 100 × 100, as the TV shows it
    QImage qr; // the TV's size for the layout
    QImage background; // 1920 × 1080
    QImage card_logo, card_qr; // aspect kept, at most 200 px a side
};

// Reads and scales the pictures (a large photo takes a good part of a second).
PreviewPictures load_preview_pictures(const ResourceFiles& pictures, TvLayout layout);

// A card as printed (the upper card of a Letter sheet of two), `width` px wide.
QImage card_preview(const Venue& venue, const PreviewPictures& pictures, int width);

// The TV at 1920 × 1080, scaled to `size`.
QImage tv_preview(const Venue& venue, const PreviewPictures& pictures, QSize size);

} // namespace tunelot
