// One damaged file through everything that reads songs: the tag reader of the folder import,
// the clip decoder from the song's start, from an offset and from far past any end, the mixer
// with every transport call, and the win sound's loader. Run by the damaged-file test in a
// process of its own with a time and memory limit; prints one line per step ("<step>: ok" or
// "<step>: <message>").
#include "library/folder_import.h"
#include "library/tag_reader.h"
#include "playback/audio.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tunelot;

namespace {

void report(const char* step, const std::optional<QString>& failure)
{
    std::printf("%s: %s\n", step, failure ? qPrintable(*failure) : "ok");
    std::fflush(stdout);
}

std::optional<QString> play(
    std::unique_ptr<AudioDevice>& device, MusicPlayer& player, const ClipRequest& request)
{
    ClipResult result = decode_clip(request);
    if (auto* failure = std::get_if<QString>(&result))
        return *failure;
    // The device opens only for a clip to play: most variants never get that far.
    if (!device)
        device = AudioDevice::open();
    if (!device)
        return QStringLiteral("no audio device");
    if (auto failure = player.load(std::move(std::get<Clip>(result))))
        return failure;
    if (auto failure = player.play(20))
        return failure;
    SDL_Delay(5);
    player.pause();
    player.set_volume(0.1);
    player.resume();
    player.fade_out(10);
    SDL_Delay(5);
    player.halt();
    return std::nullopt;
}

// ---- Decoding at play: a start far past the end, and the reading of tags left out ----------
// A start offset as far as the Start(s) entry takes it: nothing may play from there, and it
// must end as soon as any other start.
constexpr long long FAR_START_SECONDS = 300000000000000;
// Files that only playing must end within the limits (holes of zeros, which the tag reader of
// the folder import is not asked to walk here) are probed with `--play-only`.
bool play_only = false;

void probe_far_start(std::unique_ptr<AudioDevice>& device, MusicPlayer& player, const QString& path)
{
    report("play from 300000000000000 s",
        play(device, player, song_clip_request(path, FAR_START_SECONDS, 42, 1.0)));
}
// ---- End of decoding at play ----------------------------------------------------------------

void probe(const QString& path)
{
    std::atomic<bool> stop { false };
    if (play_only) {
        std::printf("title: not read\n");
    } else {
        const std::optional<QString> title = read_title_tag(path, &stop);
        std::printf("title: %s\n", title ? "found" : "none");
    }

    std::unique_ptr<AudioDevice> device;
    {
        MusicPlayer player;
        report("play from the start", play(device, player, ClipRequest { path, 0, 1.5 }));
        report("play from 2 s", play(device, player, ClipRequest { path, 2, 1.5 }));
        probe_far_start(device, player, path);
    }
    // The win sound's own decoding first, so that the device opens only for a sound.
    ClipResult sound = decode_sound(path, 60);
    QString error;
    if (auto* failure = std::get_if<QString>(&sound)) {
        error = *failure;
    } else {
        if (!device)
            device = AudioDevice::open();
        if (device && SoundEffect::load(path, &error))
            error.clear();
    }
    report("win sound", error.isEmpty() ? std::nullopt : std::optional<QString>(error));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Import shapes (--import FILE...): each file through the folder import alone, as the only file
// of a folder of its own (a link to it). Prints "title: found" or "title: none" as above, then
// "import: <title>" for each song the import makes of it, or "import: no song".
// ---------------------------------------------------------------------------------------------

namespace {

void probe_import(const QString& path)
{
    std::atomic<bool> stop { false };
    const std::optional<QString> title = read_title_tag(path, &stop);
    std::printf("title: %s\n", title ? "found" : "none");
    QTemporaryDir folder;
    const QFileInfo file(path);
    if (!folder.isValid()
        || !QFile::link(file.absoluteFilePath(), folder.filePath(file.fileName()))) {
        std::printf("import: no folder of its own\n");
        return;
    }
    const SongList songs = import_folder(folder.path(), true);
    if (songs.empty())
        std::printf("import: no song\n");
    for (const SongEntry& song : songs)
        std::printf("import: %s\n", song.title.toUtf8().constData());
    std::fflush(stdout);
}

int import_main(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        std::printf("== %s\n", qPrintable(QFileInfo(path).fileName()));
        std::fflush(stdout);
        probe_import(path);
    }
    return 0;
}

} // namespace

// Each file named is probed in turn, its lines after a "== <name>" line.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--import") == 0)
        return import_main(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--play-only] FILE...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--play-only") == 0) {
            play_only = true;
            continue;
        }
        const QString path = QFile::decodeName(argv[i]);
        std::printf("== %s\n", qPrintable(QFileInfo(path).fileName()));
        std::fflush(stdout);
        probe(path);
    }
    return 0;
}
