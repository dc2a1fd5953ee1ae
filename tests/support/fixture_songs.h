// Songs on the committed fixtures (tests/fixtures/playback/steps.*, made by
// tools/make_playback_fixtures.sh): real files of every format the console reads, each
// sounding for 4 s, for the tests that play a round.
#pragma once

#include "library/song_entry.h"

#include <QString>
#include <QStringList>

namespace tunelot::testing {

inline QString fixture_song(const char* name)
{
    return QStringLiteral(TUNELOT_FIXTURES "/playback/") + QString::fromLatin1(name);
}

// Songs of these titles, their files cycling through the first `formats` of the fixtures (ogg,
// wav, mp3, m4a).
inline SongList songs_on_fixtures(const QStringList& titles, int formats = 4)
{
    const char* files[] = { "steps.ogg", "steps.wav", "steps.mp3", "steps.m4a" };
    SongList songs;
    for (int i = 0; i < titles.size(); ++i)
        songs.push_back({ fixture_song(files[i % formats]), titles[i] });
    return songs;
}

} // namespace tunelot::testing
