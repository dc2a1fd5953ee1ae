#include "library/title_text.h"

#include <QTextBoundaryFinder>

namespace tunelot {

namespace {

bool breaks_text(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// The length in code units of the first `characters` code points of text (all of it when
// shorter).
qsizetype units_of_first(const QString& text, qsizetype characters)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < characters && units < text.size(); ++i) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size()
            && text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units;
}

} // namespace

QString readable_title(const QString& title)
{
    QString text = title;
    for (QChar& c : text) {
        if (breaks_text(c))
            c = u' ';
    }
    text = text.trimmed();
    const qsizetype limit = units_of_first(text, MAX_TITLE_CHARACTERS);
    if (limit >= text.size())
        return text;
    // Whether a cluster goes on past the limit depends on what precedes the limit and on the
    // code point at it, never on what follows: the finder is given only that much of a title
    // that may run to megabytes.
    const QString head = text.left(units_of_first(text, MAX_TITLE_CHARACTERS + 1));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(limit);
    qsizetype cut = finder.isAtBoundary() ? limit : finder.toPreviousBoundary();
    if (cut <= 0)
        cut = limit;
    return text.left(cut).trimmed();
}

} // namespace tunelot
