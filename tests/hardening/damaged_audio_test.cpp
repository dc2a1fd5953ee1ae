// The damaged-file corpus: tools/make_damaged_audio.py makes several hundred broken variants of
// the committed audio fixtures (cut short, bytes flipped, crafted headers, other names, empty
// files, a folder, a FIFO and links), and each goes through the tag reader, the clip decoder,
// the mixer and the win sound's loader in a child process with a time and a memory limit. None
// may crash, hang, take more than 300 MB or print anything, and every failure must be the host's
// "Could not play" message with a reason in plain words.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif
#else
constexpr bool UNDER_ASAN = false;
#endif

// The address space a probe may take (libraries and thread stacks included), and the memory it
// may hold at its peak (300 MB, on the measure of the resident memory, whatever the file).
constexpr long MEMORY_LIMIT_MB = 500;
constexpr long PEAK_LIMIT_MB = 300;
constexpr qint64 TIME_LIMIT_MS = 10000;

// One run of the probe over a batch of files.
struct Run
{
    int status = 0;
    bool hung = false;
    long peak_kb = 0;
    QByteArray out, err;

    bool clean() const
    {
        return !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0
            && peak_kb < PEAK_LIMIT_MB * 1024 && err.isEmpty();
    }
};

// What one file gave: its lines, and the run they came from.
struct Outcome
{
    QString name;
    QStringList lines;
    Run run;
};

QStringList seeds()
{
    const QString f = QStringLiteral(TUNELOT_FIXTURES);
    QStringList list;
    for (const QString& name : QDir(f + QStringLiteral("/playback")).entryList(QDir::Files))
        list << f + QStringLiteral("/playback/") + name;
    for (const char* name : { "tagged.mp3", "sub_a/first/tagged.m4a", "sub_b/tagged.wav",
             "sub_a/deeper/tagged.ogg", "sub_b/clip.mp4" })
        list << f + QStringLiteral("/library/tree/") + QLatin1String(name);
    return list;
}

// Starts the probe on a batch of files with its limits; its output goes to two files.
pid_t start_probe(const std::vector<QByteArray>& files, const QByteArray& out,
    const QByteArray& err, const std::vector<QByteArray>& options)
{
    const QByteArray probe = TUNELOT_DAMAGED_PROBE;
    std::vector<char*> argv { const_cast<char*>(probe.constData()) };
    for (const QByteArray& option : options)
        argv.push_back(const_cast<char*>(option.constData()));
    for (const QByteArray& file : files)
        argv.push_back(const_cast<char*>(file.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls from here to exec.
    if (!UNDER_ASAN) {
        // Address space rather than resident memory: an allocation over the limit fails, so a
        // runaway decoder shows as a failure instead of taking the machine down.
        const rlimit memory { rlim_t(MEMORY_LIMIT_MB) << 20, rlim_t(MEMORY_LIMIT_MB) << 20 };
        setrlimit(RLIMIT_AS, &memory);
    }
    const rlimit cpu { 60, 60 }, core { 0, 0 };
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &core);
    const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    execv(argv[0], argv.data());
    _exit(127);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the probe over each batch, two batches at a time (the machine has two cores). A batch
// may take TIME_LIMIT_MS per file.
std::vector<Run> run_all(const std::vector<QStringList>& batches, const QString& logs,
    const std::vector<QByteArray>& options = {})
{
    struct Running
    {
        pid_t pid;
        std::size_t index;
        QElapsedTimer clock;
        qint64 limit;
    };
    std::vector<Run> runs(batches.size());
    std::vector<Running> running;
    std::size_t next = 0;
    const auto log = [&](std::size_t i, const char* kind) -> QString {
        return logs + QStringLiteral("/%1.%2").arg(i).arg(QLatin1String(kind));
    };
    while (next < batches.size() || !running.empty()) {
        while (next < batches.size() && running.size() < 2) {
            std::vector<QByteArray> files;
            for (const QString& f : batches[next])
                files.push_back(QFile::encodeName(f));
            Running r { start_probe(files, QFile::encodeName(log(next, "out")),
                            QFile::encodeName(log(next, "err")), options),
                next, {}, TIME_LIMIT_MS * qint64(files.size()) };
            r.clock.start();
            running.push_back(r);
            ++next;
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            rusage usage {};
            const pid_t ended = wait4(it->pid, &status, WNOHANG, &usage);
            if (ended == 0) {
                if (it->clock.elapsed() > it->limit && !runs[it->index].hung) {
                    kill(it->pid, SIGKILL);
                    runs[it->index].hung = true;
                }
                ++it;
                continue;
            }
            Run& run = runs[it->index];
            run.status = status;
            run.peak_kb = usage.ru_maxrss;
            run.out = read_file(log(it->index, "out"));
            run.err = read_file(log(it->index, "err"));
            it = running.erase(it);
        }
        usleep(2000);
    }
    return runs;
}

// Each file's outcome: from its batch's run when that ended cleanly, else from a run of its
// own, so a crash or a hang is pinned on the file that caused it.
std::vector<Outcome> probe_all(
    const QStringList& files, const QString& logs, const std::vector<QByteArray>& options = {})
{
    constexpr int BATCH = 8;
    std::vector<QStringList> batches;
    for (int i = 0; i < files.size(); i += BATCH)
        batches.push_back(files.mid(i, BATCH));
    const std::vector<Run> runs = run_all(batches, logs, options);
    std::vector<Outcome> outcomes;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        std::vector<std::pair<QStringList, Run>> parts;
        if (runs[b].clean()) {
            parts.push_back({ batches[b], runs[b] });
        } else {
            std::vector<QStringList> singles;
            for (const QString& f : batches[b])
                singles.push_back({ f });
            const std::vector<Run> alone
                = run_all(singles, logs + QStringLiteral("/again"), options);
            for (std::size_t i = 0; i < singles.size(); ++i)
                parts.push_back({ singles[i], alone[i] });
        }
        for (const auto& [batch, run] : parts) {
            const QStringList sections = QString::fromUtf8(run.out).split(QStringLiteral("== "));
            for (const QString& file : batch) {
                Outcome o { QFileInfo(file).fileName(), {}, run };
                for (const QString& section : sections) {
                    if (section.section(u'\n', 0, 0) == o.name)
                        o.lines = section.section(u'\n', 1).split(u'\n', Qt::SkipEmptyParts);
                }
                outcomes.push_back(std::move(o));
            }
        }
    }
    return outcomes;
}

// Checks one file's outcome: it ended by itself within the time and memory limits, printed
// nothing, went through every step, and every step that failed said why in plain words (and
// none played from far past the end). How many steps failed.
int expect_within_limits(const Outcome& o)
{
    EXPECT_FALSE(o.run.hung) << "no end within " << TIME_LIMIT_MS << " ms";
    EXPECT_TRUE(WIFEXITED(o.run.status) && WEXITSTATUS(o.run.status) == 0)
        << "ended by signal " << (WIFSIGNALED(o.run.status) ? WTERMSIG(o.run.status) : 0)
        << ", status " << (WIFEXITED(o.run.status) ? WEXITSTATUS(o.run.status) : -1);
    if (!UNDER_ASAN) {
        EXPECT_LT(o.run.peak_kb, PEAK_LIMIT_MB * 1024);
    }
    EXPECT_TRUE(o.run.err.isEmpty()) << "printed: " << o.run.err.left(400).toStdString();
    EXPECT_EQ(o.lines.size(), 5);
    int failures = 0;
    for (const QString& line : o.lines.mid(1)) {
        const QString message = line.section(QStringLiteral(": "), 1);
        EXPECT_FALSE(line.startsWith(QLatin1String("play from 300000000000000 s: ok")))
            << "played from far past the end";
        if (message == QLatin1String("ok"))
            continue;
        ++failures;
        const QString prefix = QStringLiteral("Could not play '%1': ").arg(o.name);
        EXPECT_TRUE(message.startsWith(prefix)) << line.toStdString();
        const QString reason = message.mid(prefix.size());
        EXPECT_GE(reason.size(), 8) << line.toStdString();
        for (const char* jargon : { "patch", "Invalid data", "AVERROR", "(null)" })
            EXPECT_FALSE(reason.contains(QLatin1String(jargon))) << line.toStdString();
    }
    return failures;
}

} // namespace

TEST(DamagedAudio, EveryVariantEndsWithinItsLimitsWithAReadableMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString corpus = dir.filePath(QStringLiteral("corpus"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    QProcess maker;
    maker.start(QStringLiteral("python3"),
        QStringList { QStringLiteral(TUNELOT_SOURCE_DIR "/tools/make_damaged_audio.py"), corpus }
            + seeds());
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();

    QStringList files;
    const QStringList names = QDir(corpus).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < names.size(); ++i) {
        // Under AddressSanitizer every sixth, without the address-space limit that its shadow
        // memory cannot live with.
        if (!UNDER_ASAN || i % 6 == 0)
            files << corpus + QLatin1Char('/') + names[i];
    }
    ASSERT_GT(files.size(), UNDER_ASAN ? 60 : 400);
    ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("/again")));

    QElapsedTimer clock;
    clock.start();
    const std::vector<Outcome> outcomes = probe_all(files, logs);
    long worst_kb = 0;
    int failures = 0;
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name.toStdString() + "\n" + o.lines.join(u'\n').toStdString());
        failures += expect_within_limits(o);
        worst_kb = std::max(worst_kb, o.run.peak_kb);
    }
    // 100,000 comments in an Ogg Vorbis file took FFmpeg 23 s to open, each time.
    for (const Outcome& o : outcomes) {
        if (o.name.contains(QLatin1String(".comments100k.")) && o.lines.size() > 1) {
            EXPECT_EQ(o.lines[1], QStringLiteral("play from the start: ok"))
                << o.name.toStdString();
        }
    }
    std::printf("%zu variants in %.1f s, %d readable failures, worst peak of a run %.0f MB\n",
        outcomes.size(), clock.elapsed() / 1000.0, failures, worst_kb / 1024.0);
}

// ---------------------------------------------------------------------------------------------
// Import shapes: tools/make_damaged_audio.py --import-shapes makes files that once crashed the
// tag reader or kept it searching for minutes (box nests under any name, chapter nests, holes of
// gigabytes before the audio, title frames of zlib data that inflate to 200 MB). Each goes
// through the folder import alone in the probe (--import) with the same limits, and must end in
// one song with a readable title: the tag's where it can be read, else the file name's. A name
// the import does not take ends in no song.
// ---------------------------------------------------------------------------------------------

namespace {

// Each file's lines and the run they came from, from batches of the probe's --import; a batch
// that did not end cleanly is run again file by file, so a crash or a hang is pinned on its file.
std::vector<Outcome> probe_imports(const QStringList& files, const QString& logs)
{
    constexpr int BATCH = 4;
    const QString flag = QStringLiteral("--import");
    std::vector<QStringList> batches;
    for (int i = 0; i < files.size(); i += BATCH)
        batches.push_back(QStringList { flag } + files.mid(i, BATCH));
    std::vector<Run> runs = run_all(batches, logs);
    std::vector<QStringList> again;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        if (!runs[b].clean()) {
            for (const QString& file : batches[b].mid(1))
                again.push_back({ flag, file });
        }
    }
    const std::vector<Run> alone = run_all(again, logs + QStringLiteral("/again"));
    batches.insert(batches.end(), again.begin(), again.end());
    runs.insert(runs.end(), alone.begin(), alone.end());
    std::map<QString, Outcome> outcomes;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const QStringList sections = QString::fromUtf8(runs[b].out).split(QStringLiteral("== "));
        for (const QString& file : batches[b].mid(1)) {
            Outcome o { QFileInfo(file).fileName(), {}, runs[b] };
            for (const QString& section : sections) {
                if (section.section(u'\n', 0, 0) == o.name)
                    o.lines = section.section(u'\n', 1).split(u'\n', Qt::SkipEmptyParts);
            }
            // A file's run alone, when there was one, is the one that counts.
            outcomes.insert_or_assign(o.name, std::move(o));
        }
    }
    std::vector<Outcome> out;
    for (auto& [name, o] : outcomes)
        out.push_back(std::move(o));
    return out;
}

} // namespace

TEST(DamagedAudio, ImportShapesEachEndInASong)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString corpus = dir.filePath(QStringLiteral("shapes"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("/again")));
    const QString tree = QStringLiteral(TUNELOT_FIXTURES "/library/tree/");
    QProcess maker;
    maker.start(QStringLiteral("python3"),
        { QStringLiteral(TUNELOT_SOURCE_DIR "/tools/make_damaged_audio.py"),
            QStringLiteral("--import-shapes"), corpus,
            tree + QStringLiteral("sub_a/first/tagged.m4a"), tree + QStringLiteral("tagged.mp3"),
            tree + QStringLiteral("sub_b/07-112K Harbour_Lights [Remix].wav") });
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    QStringList files;
    for (const QString& name : QDir(corpus).entryList(QDir::Files, QDir::Name))
        files << corpus + QLatin1Char('/') + name;
    ASSERT_GE(files.size(), 20);

    for (const Outcome& o : probe_imports(files, logs)) {
        SCOPED_TRACE(o.name.toStdString() + "\n" + o.lines.join(u'\n').toStdString());
        EXPECT_FALSE(o.run.hung) << "no end within " << TIME_LIMIT_MS << " ms";
        EXPECT_TRUE(WIFEXITED(o.run.status) && WEXITSTATUS(o.run.status) == 0)
            << "ended by signal " << (WIFSIGNALED(o.run.status) ? WTERMSIG(o.run.status) : 0);
        EXPECT_TRUE(o.run.err.isEmpty()) << "printed: " << o.run.err.left(400).toStdString();
        if (!UNDER_ASAN) {
            EXPECT_LT(o.run.peak_kb, PEAK_LIMIT_MB * 1024);
        }
        ASSERT_EQ(o.lines.size(), 2);
        const QString song = o.lines[1].mid(QStringLiteral("import: ").size());
        if (!o.name.contains(u'.')) {
            EXPECT_EQ(song, QStringLiteral("no song"));
        } else if (o.name.startsWith(QStringLiteral("chapters"))) {
            EXPECT_EQ(song, QStringLiteral("Chapters Survive"));
        } else if (o.name.startsWith(QStringLiteral("packed"))) {
            EXPECT_EQ(song, QStringLiteral("Packed Title"));
        } else {
            // The file name's title: the tag is refused, or lies beyond the search.
            EXPECT_EQ(song, o.name.section(u'.', 0, 0).replace(u'_', u' '));
        }
    }
}

// ---- Decoding at play: holes of zeros and surround songs --------------------------------------

// Holes of zeros after the sound of every seed, before it and between an mp3's tag and its
// frames (sparse files of 2 GB, and an mp3 grown by 8 GB), and the surround songs (5.1 and 7.1
// of every format, and WAV files of 5.1 float and 7.1 sound) valid, cut short, with bytes
// flipped and (the Opus one) with 100,000 tags, which took FFmpeg 24 s to open. Each goes through
// the decoder, the mixer and the win sound's loader in the probe, within the same limits; the
// folder import's tag reader, whose walk of a hole is a matter of its own, is left out here. A
// song with a hole after its sound, every valid surround song and the tagged one plays.
TEST(DamagedAudio, HolesOfZerosAndSurroundSongsEndWithinTheirLimits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shapes = dir.filePath(QStringLiteral("shapes"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("/again")));
    QStringList seeds_and_surround = seeds();
    const QString surround = QStringLiteral(TUNELOT_FIXTURES "/playback/surround/");
    for (const QString& name : QDir(surround).entryList(QDir::Files))
        seeds_and_surround << surround + name;
    QProcess maker;
    maker.start(QStringLiteral("python3"),
        QStringList { QStringLiteral(TUNELOT_SOURCE_DIR "/tools/make_damaged_audio.py"),
            QStringLiteral("--play-shapes"), shapes }
            + seeds_and_surround);
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();

    QStringList files;
    for (const QString& name : QDir(shapes).entryList(QDir::Files, QDir::Name))
        files << shapes + QLatin1Char('/') + name;
    ASSERT_GT(files.size(), 40);
    const std::vector<Outcome> outcomes = probe_all(files, logs, { "--play-only" });
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name.toStdString() + "\n" + o.lines.join(u'\n').toStdString());
        expect_within_limits(o);
        const bool should_play = (o.name.startsWith(QLatin1String("steps"))
                                     && o.name.contains(QLatin1String(".hole_after.")))
            || o.name.contains(QLatin1String(".valid."))
            || o.name.contains(QLatin1String(".tags100k."))
            || o.name.startsWith(QLatin1String("grown"))
            || o.name.endsWith(QLatin1String("_pcm.wav"))
            || o.name.contains(QLatin1String("_float"));
        if (should_play && o.lines.size() > 1) {
            EXPECT_EQ(o.lines[1], QStringLiteral("play from the start: ok"));
        }
    }
}

// ---- End of decoding at play ----------------------------------------------------------------
