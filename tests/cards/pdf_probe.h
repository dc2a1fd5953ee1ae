// Reading a written PDF back with poppler's command-line tools: the words with their boxes
// (pdftotext -bbox), the page count (pdfinfo), the fonts (pdffonts) and the pictures (pdfimages).
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tunelot::testing {

struct PdfWord
{
    int page = 0; // from 0
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0; // pdftotext's box, y from the page top
    QString text;

    double centre_x() const { return (x_min + x_max) / 2; }
    // The baseline in PDF coordinates (from the page bottom). pdftotext puts the box's bottom
    // at the font's descent below the baseline: 0.207 em for Helvetica-Bold.
    double baseline(double font_size, double page_height = 792) const
    {
        return page_height - y_max + 0.207 * font_size;
    }
};

struct ToolRun
{
    int exit_code = -1;
    QString out;
};

inline ToolRun run_tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

inline std::vector<PdfWord> pdf_words(const QString& pdf)
{
    const ToolRun run = run_tool(QStringLiteral("pdftotext"), { "-bbox", pdf, "-" });
    std::vector<PdfWord> words;
    if (run.exit_code != 0)
        return words;
    static const QRegularExpression word_re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    int page = -1;
    for (const QString& line : run.out.split(u'\n')) {
        if (line.contains(QLatin1String("<page "))) {
            ++page;
            continue;
        }
        const QRegularExpressionMatch m = word_re.match(line);
        if (!m.hasMatch())
            continue;
        PdfWord w;
        w.page = page;
        w.x_min = m.captured(1).toDouble();
        w.y_min = m.captured(2).toDouble();
        w.x_max = m.captured(3).toDouble();
        w.y_max = m.captured(4).toDouble();
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        w.text = text;
        words.push_back(w);
    }
    return words;
}

// The page count from pdfinfo; nothing when poppler cannot read the file.
inline std::optional<int> pdf_pages(const QString& pdf)
{
    const ToolRun run = run_tool(QStringLiteral("pdfinfo"), { pdf });
    if (run.exit_code != 0)
        return std::nullopt;
    static const QRegularExpression pages_re(
        QStringLiteral(R"(^Pages:\s+(\d+)\s*$)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages_re.match(run.out);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// The pictures held in the document, each once however many times it is drawn, in the order
// first drawn: "image" for a picture, "smask" for its alpha mask (from pdfimages -list).
inline QStringList pdf_image_kinds(const QString& pdf)
{
    const ToolRun run = run_tool(QStringLiteral("pdfimages"), { "-list", pdf });
    QStringList kinds;
    QStringList objects;
    const QStringList lines = run.out.split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) { // two heading lines
        // page num type width height color comp bpc enc interp object-id generation …; a
        // mask is listed under the object of its picture.
        const QStringList cells = lines[i].simplified().split(u' ');
        if (cells.size() < 12)
            continue;
        const QString object = cells[10] + u' ' + cells[2];
        if (objects.contains(object))
            continue;
        objects.append(object);
        kinds.append(cells[2]);
    }
    return kinds;
}

} // namespace tunelot::testing
