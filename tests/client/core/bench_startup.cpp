// Start-up of the main program up to its sign-in dialog on screen, next to the plainest Qt
// dialog with the same CJK font (startup_plain_dialog), in alternating rounds of one run.
// Both are timed from the moment the process is started to the moment their first window has
// been exposed and painted, as reported by the probe plugin (startup/startupprobe.cpp) loaded
// into both. The main program runs from a copy under another file name in a fresh folder, so it
// starts with no settings and meets no other running copy. Prints medians, the ratio and the
// load average; VELMORA_BENCH_FULL=1 runs more rounds.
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Milliseconds from starting `program` to its first painted window, or -1.
double TimeToFirstWindow(const QString& program, const QProcessEnvironment& env, const QString& expectedWindow)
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
        return -1;
    }
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    if (out.size() != 2 || !out[1].startsWith(expectedWindow.toUtf8())) {
        std::fprintf(stderr, "%s: unexpected report '%s' %s\n", qPrintable(program), out.join(' ').constData(),
                     p.readAllStandardError().constData());
        return -1;
    }
    return (out[0].toLongLong() - started) / 1e6;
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
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), bin + QStringLiteral("/startupprobe"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("velmorastartupprobe"));

    const bool full = qEnvironmentVariableIntValue("VELMORA_BENCH_FULL") != 0;
    const int rounds = full ? 41 : 13;
    const QString load = LoadAverage();

    // One round of each, not counted: the files come into the page cache.
    if (TimeToFirstWindow(plain, env, QStringLiteral("plain")) < 0 || TimeToFirstWindow(ours, env, QStringLiteral("f_login")) < 0)
        return 1;
    std::vector<double> oursMs, plainMs, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2) {
            a = TimeToFirstWindow(ours, env, QStringLiteral("f_login"));
            b = TimeToFirstWindow(plain, env, QStringLiteral("plain"));
        } else {
            b = TimeToFirstWindow(plain, env, QStringLiteral("plain"));
            a = TimeToFirstWindow(ours, env, QStringLiteral("f_login"));
        }
        if (a < 0 || b < 0)
            return 1;
        oursMs.push_back(a);
        plainMs.push_back(b);
        ratios.push_back(a / b);
    }
    const double o = Median(oursMs), p = Median(plainMs);
    std::printf("start-up to the first painted window, %d alternating rounds, platform %s, load average %s -> %s\n",
                rounds, qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), qPrintable(load),
                qPrintable(LoadAverage()));
    std::printf("  sign-in dialog of velmora        median %7.1f ms  (min %.1f)\n", o, *std::min_element(oursMs.begin(), oursMs.end()));
    std::printf("  plain Qt dialog, same CJK font   median %7.1f ms  (min %.1f)\n", p, *std::min_element(plainMs.begin(), plainMs.end()));
    std::printf("  ratio of medians %.2f, median of round ratios %.2f (goal <= 1.3: %s)\n", o / p, Median(ratios),
                Median(ratios) <= 1.3 ? "met" : "not met");
    return 0;
}
