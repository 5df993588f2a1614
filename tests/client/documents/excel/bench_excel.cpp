// 10,000 rows x 21 text cells: our .xlsx writing next to a plain C program calling libxlsxwriter
// directly (bench_excel_plain), the same rows as .xls, and the .xlsx read back, by our reader
// and by liborcus into its own document model. Each step runs in a process of its own so that
// its peak memory is its own. Prints one line per step.
#include "benchdata.h"
#include "benchrounds.h"
#include "documents/excel/sheetfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

// ru_maxrss is the peak resident size of the whole process so far, which Linux reports in KiB.
// This is why each step runs alone in its own process.
long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Uses bench_cell, the generator the plain C program uses, so both writers get the same texts. The
// "xlsx" and "xls" steps build this table inside their timed span.
sheets::Table Data()
{
    sheets::Table t;
    t.reserve(BENCH_ROWS);
    char text[64];
    for (int r = 0; r < BENCH_ROWS; ++r) {
        QStringList row;
        row.reserve(BENCH_COLS);
        for (int c = 0; c < BENCH_COLS; ++c) {
            bench_cell(r, c, text, sizeof text);
            row << QString::fromUtf8(text);
        }
        t.push_back(row);
    }
    return t;
}

// One step in this process: prints "<milliseconds> <peak KiB>".
int Step(const QString& mode, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    // The mode only selects writing; the extension of the path main passes decides the format.
    if (mode == QLatin1String("xlsx") || mode == QLatin1String("xls")) {
        error = sheets::WriteSheet(path, QStringLiteral("bench"), Data());
    } else if (mode == QLatin1String("orcus")) {
        // The document is sized 1048576 rows by 16384 columns, and the only check on the result is
        // one sheet.
        orcus::spreadsheet::document doc({1048576, 16384});
        orcus::spreadsheet::import_factory factory(doc);
        orcus::orcus_xlsx reader(&factory);
        reader.read_file(path.toStdString());
        if (doc.get_sheet_count() != 1)
            error = QStringLiteral("no sheet");
    } else {
        // The header row counts, so 10,000 rows read back give lastRow 9999.
        sheets::Sheet sheet;
        error = sheets::ReadFirstSheet(path, sheet);
        if (error.isEmpty() && sheet.lastRow() != BENCH_ROWS - 1)
            error = QStringLiteral("rows lost");
    }
    // A failing step prints no timing line and exits 1, which Run treats as a failure.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.1f %ld\n", timer.nsecsElapsed() / 1e6, PeakKiB());
    return 0;
}

// ms stays -1 when a run fails or its output does not parse.
struct Result {
    double ms = -1;
    long kib = 0;
};

Result Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Result r;
    // Each step may take up to 300000 ms, five minutes.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return r;
    }
    std::sscanf(p.readAllStandardOutput().constData(), "%lf %ld", &r.ms, &r.kib);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The same binary runs each step in a child process, "--step <mode> <path>", whose peak memory
    // is its own.
    if (args.size() == 4 && args[1] == QLatin1String("--step"))
        return Step(args[2], args[3]);

    QTemporaryDir dir;
    const QString self = app.applicationFilePath();
    const QString plain = app.applicationDirPath() + QStringLiteral("/bench_excel_plain");
    constexpr int kRounds = 5;
    constexpr int kSteps = 5;
    Result best[kSteps];
    std::vector<double> plainMs, oursMs, readMs, orcusMs;
    const char* names[kSteps] = {"plain C libxlsxwriter .xlsx", "our routine .xlsx", "our routine .xls",
                                 "our reader .xlsx", "liborcus reading .xlsx"};
    for (int round = 0; round < kRounds; ++round) {
        const QString n = QString::number(round);
        const QString xlsx = dir.filePath(QStringLiteral("ours") + n + QStringLiteral(".xlsx"));
        // The list is evaluated left to right, so the .xlsx written by the second step exists
        // before the two reading steps open it.
        Result now[kSteps] = {
            Run(plain, {dir.filePath(QStringLiteral("plain") + n + QStringLiteral(".xlsx"))}),
            Run(self, {QStringLiteral("--step"), QStringLiteral("xlsx"), xlsx}),
            Run(self, {QStringLiteral("--step"), QStringLiteral("xls"), dir.filePath(QStringLiteral("ours") + n + QStringLiteral(".xls"))}),
            Run(self, {QStringLiteral("--step"), QStringLiteral("read"), xlsx}),
            Run(self, {QStringLiteral("--step"), QStringLiteral("orcus"), xlsx}),
        };
        // Per-round times feed the median ratios; the .xls step has none.
        plainMs.push_back(now[0].ms);
        oursMs.push_back(now[1].ms);
        readMs.push_back(now[3].ms);
        orcusMs.push_back(now[4].ms);
        for (int i = 0; i < kSteps; ++i) {
            if (now[i].ms < 0)
                return 1;
            // The whole Result of the fastest round is kept, so its peak memory comes from that
            // round, not the lowest peak seen.
            if (best[i].ms < 0 || now[i].ms < best[i].ms)
                best[i] = now[i];
        }
    }
    std::printf("%d rows x %d text cells, best of %d runs\n", BENCH_ROWS, BENCH_COLS, kRounds);
    for (int i = 0; i < kSteps; ++i)
        std::printf("  %-30s %8.1f ms  peak %7ld KiB\n", names[i], best[i].ms, best[i].kib);
    // Each round's own ratio, then their median.
    std::printf("  speed of our .xlsx writing against plain C: %.2f (median of the rounds)\n",
                testsupport::medianRatio(plainMs, oursMs));
    std::printf("  time of our reading against liborcus: %.2f (median of the rounds)\n",
                testsupport::medianRatio(readMs, orcusMs));
    return 0;
}
