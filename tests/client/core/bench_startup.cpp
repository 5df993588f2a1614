// Start-up of the main program up to its sign-in dialog on screen, next to the plainest Qt
// dialog with the same CJK font (startup_plain_dialog), in alternating rounds of one run.
// Both are measured from the moment the process is started to the moment their first window has
// been exposed and painted, as reported by the probe plugin (startup/startupprobe.cpp) loaded
// into both: the process's CPU time (the fair measure on a shared machine) and the clock. The
// main program runs from a copy under another file name in a fresh folder, so it starts with no
// settings and meets no other running copy. Prints medians, the median of the rounds' ratios and
// the load average; VELMORA_BENCH_FULL=1 runs more rounds.
#include "benchrounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Start {
    double wallMs = -1;  // from starting the program to its first painted window; -1: failed
    double cpuMs = -1;   // CPU time the program spent until then
};

Start TimeToFirstWindow(const QString& program, const QProcessEnvironment& env, const QString& expectedWindow)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    const long long started = MonotonicNs();
    p.start();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "%s showed no window in time\n", qPrintable(program));
        return {};
    }
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 3 || !out[2].startsWith(expectedWindow.toUtf8())) {
        std::fprintf(stderr, "%s: unexpected report '%s' %s\n", qPrintable(program), out.join(' ').constData(),
                     p.readAllStandardError().constData());
        return {};
    }
    return {(out[0].toLongLong() - started) / 1e6, out[1].toLongLong() / 1e6};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    // Another file name: a copy of the program started by a test at the same time stays apart.
    const QString ours = dir.filePath(QStringLiteral("velmora-startbench"));
    if (!QFile::copy(bin + QStringLiteral("/velmora"), ours)) {
        std::fprintf(stderr, "cannot copy %s/velmora\n", qPrintable(bin));
        return 1;
    }
    const QString plain = bin + QStringLiteral("/startup_plain_dialog");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());  // the program's lock file goes with the folder
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), bin + QStringLiteral("/startupprobe"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("velmorastartupprobe"));

    const bool full = qEnvironmentVariableIntValue("VELMORA_BENCH_FULL") != 0;
    const int rounds = full ? 41 : 13;
    const QString load = LoadAverage();

    // One round of each, not counted: the files come into the page cache.
    if (TimeToFirstWindow(plain, env, QStringLiteral("plain")).wallMs < 0
        || TimeToFirstWindow(ours, env, QStringLiteral("f_login")).wallMs < 0)
        return 1;
    std::vector<double> oursWall, plainWall, oursCpu, plainCpu;
    for (int round = 0; round < rounds; ++round) {
        Start a, b;
        if (round % 2) {
            a = TimeToFirstWindow(ours, env, QStringLiteral("f_login"));
            b = TimeToFirstWindow(plain, env, QStringLiteral("plain"));
        } else {
            b = TimeToFirstWindow(plain, env, QStringLiteral("plain"));
            a = TimeToFirstWindow(ours, env, QStringLiteral("f_login"));
        }
        if (a.wallMs < 0 || b.wallMs < 0)
            return 1;
        oursWall.push_back(a.wallMs);
        plainWall.push_back(b.wallMs);
        oursCpu.push_back(a.cpuMs);
        plainCpu.push_back(b.cpuMs);
    }
    using testsupport::median;
    using testsupport::medianRatio;
    std::printf("start-up to the first painted window, %d alternating rounds, platform %s, load average %s -> %s\n",
                rounds, qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), qPrintable(load),
                qPrintable(LoadAverage()));
    std::printf("                                   CPU median   (min)      clock median   (min)\n");
    std::printf("  sign-in dialog of velmora        %7.1f ms  (%6.1f)   %7.1f ms  (%6.1f)\n", median(oursCpu),
                *std::min_element(oursCpu.begin(), oursCpu.end()), median(oursWall),
                *std::min_element(oursWall.begin(), oursWall.end()));
    std::printf("  plain Qt dialog, same CJK font   %7.1f ms  (%6.1f)   %7.1f ms  (%6.1f)\n", median(plainCpu),
                *std::min_element(plainCpu.begin(), plainCpu.end()), median(plainWall),
                *std::min_element(plainWall.begin(), plainWall.end()));
    const double cpuRatio = medianRatio(oursCpu, plainCpu);
    std::printf("  median of round ratios: CPU %.2f (goal <= 1.15: %s), clock %.2f\n", cpuRatio,
                cpuRatio <= 1.15 ? "met" : "not met", medianRatio(oursWall, plainWall));
    return 0;
}
