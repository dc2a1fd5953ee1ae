// The venue's values and what each screen takes from them.
#include "venue/venue.h"

#include "common/brand.h"

#include <QDir>

namespace tunelot {

// Turns a venue's stored choices into what the screens and cards use, falling back to the
// described value wherever nothing is chosen. The functions keep no state, and those that take a
// venue leave it unchanged; only the non-const picture() hands out a reference through which a
// venue can be altered. venue_name_problem checks a name, but the caption functions don't call it.
QString tv_layout_text(TvLayout layout)
{
    return layout == TvLayout::columns ? QStringLiteral("columns") : QStringLiteral("described");
}

std::optional<TvLayout> tv_layout_from_text(const QString& text)
{
    // Compares with tv_layout_text, so both directions share one spelling and case counts. A new
    // layout must be added to this list too.
    for (const TvLayout layout : { TvLayout::described, TvLayout::columns })
        if (text == tv_layout_text(layout))
            return layout;
    return std::nullopt;
}

QString& Venue::picture(VenuePicture which)
{
    switch (which) {
    case VenuePicture::logo:
        return logo;
    case VenuePicture::qr:
        return qr;
    case VenuePicture::tv_background:
        break;
    }
    // Outside the switch, so every path returns a reference.
    return tv_background;
}

const QString& Venue::picture(VenuePicture which) const
{
    // Sound only while the other overload just picks a member and writes nothing.
    return const_cast<Venue*>(this)->picture(which);
}

QString venue_caption(const Venue& venue)
{
    return venue.name.isEmpty() ? QString::fromLatin1(BRAND_CAPTION) : venue.name;
}

QString window_header_caption(const Venue& venue)
{
    return venue.name.isEmpty() ? QString::fromLatin1(DESCRIBED_WINDOW_HEADER) : venue.name;
}

QColor venue_accent(const Venue& venue)
{
    return venue.accent ? *venue.accent : QColor(TAVIX_PINK);
}

Settings settings_at_start(const Venue& venue)
{
    return venue.defaults.value_or(Settings {});
}

ResourceFiles venue_pictures(
    const Venue& venue, const QString& data_folder, const ResourceFiles& described)
{
    // Starts from the program's pictures; an empty name keeps both path and flag, even a false
    // one. A chosen name sets the flag without looking for the file on disk.
    ResourceFiles files = described;
    const QDir data(data_folder);
    const auto take = [&](const QString& name, QString& path, bool& has) {
        if (name.isEmpty())
            return;
        path = QDir::toNativeSeparators(data.filePath(name));
        has = true;
    };
    take(venue.logo, files.logo_path, files.has_logo);
    take(venue.qr, files.qr_path, files.has_qr);
    take(venue.tv_background, files.tv_bg_path, files.has_tv_bg);
    return files;
}

QString venue_name_problem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The venue's name is empty.");
    // Counts the untrimmed text in UTF-16 units, so outer blanks count and an emoji may take two:
    // 60 passes, 61 doesn't.
    if (name.size() > MAX_VENUE_NAME)
        return QStringLiteral("The venue's name is longer than %1 characters.").arg(MAX_VENUE_NAME);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The venue's name holds a control character.");
    return {};
}

} // namespace tunelot
