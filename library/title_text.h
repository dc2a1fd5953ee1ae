// What every title taken at import keeps to: readable text of a bounded length. A tag can carry
// anything, and a title goes into the song list, onto the cards, onto the TV and into every
// file that names the song; a line break or a terminal escape there breaks each of them, and a
// megabyte of title makes a card no one can print.
#pragma once

#include <QString>

namespace tunelot {

// The most characters (code points) a title keeps.
constexpr qsizetype MAX_TITLE_CHARACTERS = 300;

// The title with every control character (C0, DEL and C1, line feed and escape among them) and
// every line or paragraph separator made a space, then trimmed. A longer title than
// MAX_TITLE_CHARACTERS is cut at the last boundary of a whole user-perceived character
// (grapheme cluster) within the limit, so that no surrogate pair, UTF-8 sequence, accent or
// emoji is split; only a single cluster longer than the limit is cut between its code points.
// The cut text is trimmed again.
QString readable_title(const QString& title);

} // namespace tunelot
