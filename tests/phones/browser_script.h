// What the browser tests share: phone_browser.py run as a child process, its requests for the
// console's part answered one JSON line each way, and the join code read back with zbarimg.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tunelot::phones::testing {

// Runs the script's `scenario` to its end (at most `limit_ms`), each of its requests answered by
// `answer`; true when it passed. `program`: the browser script, phone_browser.py unless told.
// A failure is reported with what the script printed.
inline bool run_browser_script(const QString& scenario,
    const std::function<QJsonObject(const QJsonObject&)>& answer, const QStringList& extra = {},
    int limit_ms = 240000,
    const QString& program = QStringLiteral(TUNELOT_SOURCE_DIR "/tests/phones/phone_browser.py"))
{
    QTemporaryDir profiles;
    QProcess script;
    script.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args { program, scenario, profiles.path() };
    args.append(extra);
    // Debian's own interpreter, which python3-selenium is installed for.
    script.start(QStringLiteral("/usr/bin/python3"), args);
    if (!script.waitForStarted(30000))
        return false;
    QByteArray pending;
    QObject::connect(&script, &QProcess::readyReadStandardOutput, &script, [&] {
        pending += script.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QJsonObject request = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            if (!request.isEmpty()) // else the script's own output
                script.write(QJsonDocument(answer(request)).toJson(QJsonDocument::Compact) + '\n');
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (script.state() != QProcess::NotRunning && clock.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool ended = script.state() == QProcess::NotRunning;
    if (!ended) {
        script.kill();
        script.waitForFinished(10000);
    }
    const bool passed = ended && script.exitCode() == 0;
    if (!passed)
        ADD_FAILURE() << "scenario " << scenario.toStdString() << (ended ? "" : " timed out")
                      << "\n"
                      << script.readAllStandardError().toStdString();
    return passed;
}

// What zbarimg reads from a picture (saved at `path`): the first code's text, or nothing.
inline std::optional<QString> read_qr(const QImage& image, const QString& path)
{
    if (!image.save(path))
        return std::nullopt;
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), path });
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace tunelot::phones::testing
