// Reading a written PDF back with poppler's command-line tools: the words with their boxes
// (pdftotext -bbox), the page count (pdfinfo), the fonts (pdffonts) and the pictures (pdfimages).
#pragma once

#include <QChar>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <array>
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
    QString err;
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
    run.err = QString::fromUtf8(process.readAllStandardError());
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

struct PdfPageSize
{
    double width = 0, height = 0;
};

// Every page's size in points, first page first (pdfinfo over the whole range).
inline std::vector<PdfPageSize> pdf_page_sizes(const QString& pdf)
{
    const std::optional<int> pages = pdf_pages(pdf);
    if (!pages)
        return {};
    const ToolRun run
        = run_tool(QStringLiteral("pdfinfo"), { "-f", "1", "-l", QString::number(*pages), pdf });
    static const QRegularExpression size_re(
        QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
        QRegularExpression::MultilineOption);
    std::vector<PdfPageSize> sizes;
    for (auto it = size_re.globalMatch(run.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.push_back({ m.captured(1).toDouble(), m.captured(2).toDouble() });
    }
    return sizes;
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

// A rectangle painted on a page, as the page's content stream draws it: its corner and size in
// points, how it was painted ("S" stroked, "B" filled and stroked, "f" filled), and the line
// width and colours (0 to 1 each) in force then.
struct PdfRectangle
{
    int page = 0; // from 0, in the order of the content streams
    double x = 0, y = 0, w = 0, h = 0;
    QString paint;
    double line_width = 1;
    std::array<double, 3> fill { 0, 0, 0 };
    std::array<double, 3> stroke { 0, 0, 0 };
};

// The rectangles of every page, read from the uncompressed page content streams of the file
// (pictures, whose streams are compressed, are not read). Only the operators that paint
// rectangles and set their look are followed; texts and pictures are stepped over.
inline std::vector<PdfRectangle> pdf_rectangles(const QString& pdf)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<PdfRectangle> found;
    static const QRegularExpression stream_re(QStringLiteral(R"(<<([^<>]*)>>\s*stream\r?\n)"));
    int page = -1;
    for (auto it = stream_re.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).contains(QLatin1String("/Filter"))
            || m.captured(1).contains(QLatin1String("/Subtype")))
            continue;
        ++page;
        const qsizetype end = bytes.indexOf("endstream", m.capturedEnd());
        const QByteArray content = bytes.mid(m.capturedEnd(), end - m.capturedEnd());
        std::vector<double> operands;
        std::vector<PdfRectangle> path;
        PdfRectangle look;
        for (qsizetype i = 0; i < content.size();) {
            const char c = content[i];
            if (c == '(') { // a string, with its escapes and nested parentheses
                int depth = 0;
                for (; i < content.size(); ++i) {
                    if (content[i] == '\\')
                        ++i;
                    else if (content[i] == '(')
                        ++depth;
                    else if (content[i] == ')' && --depth == 0)
                        break;
                }
                ++i;
                operands.clear();
                continue;
            }
            if (QChar::isSpace(c) || c == '[' || c == ']') {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < content.size() && !QChar::isSpace(content[j]) && content[j] != '('
                && content[j] != '[' && content[j] != ']')
                ++j;
            const QByteArray token = content.mid(i, j - i);
            i = j;
            bool number = false;
            const double value = token.toDouble(&number);
            if (number) {
                operands.push_back(value);
                continue;
            }
            const auto last = [&](size_t k) { return operands[operands.size() - k]; };
            if (token == "w" && operands.size() >= 1) {
                look.line_width = last(1);
            } else if (token == "rg" && operands.size() >= 3) {
                look.fill = { last(3), last(2), last(1) };
            } else if (token == "RG" && operands.size() >= 3) {
                look.stroke = { last(3), last(2), last(1) };
            } else if (token == "re" && operands.size() >= 4) {
                PdfRectangle r;
                r.page = page;
                r.x = last(4);
                r.y = last(3);
                r.w = last(2);
                r.h = last(1);
                path.push_back(r);
            } else if (token == "S" || token == "B" || token == "f" || token == "n") {
                for (PdfRectangle r : path) {
                    if (token == "n")
                        break;
                    r.paint = QString::fromLatin1(token);
                    r.line_width = look.line_width;
                    r.fill = look.fill;
                    r.stroke = look.stroke;
                    found.push_back(r);
                }
                path.clear();
            }
            operands.clear();
        }
    }
    return found;
}

} // namespace tunelot::testing
