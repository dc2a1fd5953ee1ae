// The damaged-file corpus: tools/make_damaged_audio.py makes several hundred broken variants of
// the committed audio fixtures (cut short, bytes flipped, crafted headers, other names, empty
// files, a folder, a FIFO and links), and each goes through the tag reader, the clip decoder,
// the mixer and the win sound's loader in a child process with a time and a memory limit. None
// may crash, hang, grow past 500 MB or print anything, and every failure must be the host's
// "Could not play" message with a reason in plain words.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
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

constexpr long MEMORY_LIMIT_MB = 500;
constexpr qint64 TIME_LIMIT_MS = 10000;

struct Outcome
{
    QString name;
    int status = 0;
    bool hung = false;
    long peak_kb = 0;
    qint64 ms = 0;
    QByteArray out, err;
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

// Starts the probe on one file with its limits; its output goes to two files beside it.
pid_t start_probe(const QByteArray& file, const QByteArray& out, const QByteArray& err)
{
    const QByteArray probe = TUNELOT_DAMAGED_PROBE;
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
    const rlimit cpu { 20, 20 }, core { 0, 0 };
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &core);
    const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    char* const argv[]
        = { const_cast<char*>(probe.constData()), const_cast<char*>(file.constData()), nullptr };
    execv(argv[0], argv);
    _exit(127);
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs every file through the probe, two at a time (the machine has two cores).
std::vector<Outcome> run_all(const QStringList& files, const QString& logs)
{
    struct Running
    {
        pid_t pid;
        Outcome outcome;
        QElapsedTimer clock;
    };
    std::vector<Outcome> done;
    std::vector<Running> running;
    int next = 0;
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && running.size() < 2) {
            const QString file = files[next];
            const QString log = logs + QStringLiteral("/%1").arg(next++);
            Running r { 0, {}, {} };
            r.outcome.name = QFileInfo(file).fileName();
            r.clock.start();
            r.pid = start_probe(QFile::encodeName(file),
                QFile::encodeName(log + QStringLiteral(".out")),
                QFile::encodeName(log + QStringLiteral(".err")));
            running.push_back(std::move(r));
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            rusage usage {};
            const pid_t ended = wait4(it->pid, &status, WNOHANG, &usage);
            if (ended == 0 && it->clock.elapsed() > TIME_LIMIT_MS) {
                kill(it->pid, SIGKILL);
                it->outcome.hung = true;
                continue; // reaped on the next pass
            }
            if (ended == 0) {
                ++it;
                continue;
            }
            Outcome o = std::move(it->outcome);
            o.status = status;
            o.peak_kb = usage.ru_maxrss;
            o.ms = it->clock.elapsed();
            done.push_back(std::move(o));
            it = running.erase(it);
        }
        usleep(2000);
    }
    return done;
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

    QElapsedTimer clock;
    clock.start();
    std::vector<Outcome> outcomes = run_all(files, logs);
    long worst_kb = 0;
    QString worst;
    int failures = 0;
    for (Outcome& o : outcomes) {
        const int index = int(files.indexOf(corpus + QLatin1Char('/') + o.name));
        o.out = read_file(logs + QStringLiteral("/%1.out").arg(index));
        o.err = read_file(logs + QStringLiteral("/%1.err").arg(index));
        SCOPED_TRACE(o.name.toStdString() + "\n" + o.out.toStdString());
        EXPECT_FALSE(o.hung) << "no end within " << TIME_LIMIT_MS << " ms";
        EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0)
            << "ended by signal " << (WIFSIGNALED(o.status) ? WTERMSIG(o.status) : 0) << ", status "
            << (WIFEXITED(o.status) ? WEXITSTATUS(o.status) : -1);
        if (!UNDER_ASAN)
            EXPECT_LT(o.peak_kb, MEMORY_LIMIT_MB * 1024);
        EXPECT_TRUE(o.err.isEmpty()) << "printed: " << o.err.left(400).toStdString();
        const QStringList lines = QString::fromUtf8(o.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 4);
        for (const QString& line : lines.mid(1)) {
            const QString message = line.section(QStringLiteral(": "), 1);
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
        if (o.peak_kb > worst_kb) {
            worst_kb = o.peak_kb;
            worst = o.name;
        }
    }
    std::printf("%zu variants in %.1f s, %d readable failures, worst peak %.0f MB (%s)\n",
        outcomes.size(), clock.elapsed() / 1000.0, failures, worst_kb / 1024.0, qPrintable(worst));
}
