// What a large table costs the library when the host hands it over: the CPU time of the
// SetGridCells calls for 100,000 and 1,000,000 rows of 4 cells, and the memory the table then
// holds, as the growth of the process's peak resident size against the UTF-16 text of the cells.
//
// Each size runs in a process of its own, so that memory freed by an earlier size cannot hide the
// growth of a later one. The cell texts are made before the measure starts (the host holds them
// already); the library is loaded by absolute path and driven through its exports, as the host
// does. The time is the median of three hand-overs, each into a freshly loaded library.
#include "corlith/corlith.h"
#include "benchrounds.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 4;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Starts the peak resident size afresh from the present one.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// Every cell's NUL-terminated text, one after the other, and where each begins: captions in row 0,
// then the rows as a billing document's lines look (number, goods name, quantity, amount).
struct Cells {
    std::u16string text;
    std::vector<size_t> begins;  // row-major, kCols a row
    qint64 textBytes = 0;        // without the NULs

    explicit Cells(int rows)
    {
        begins.reserve(size_t(rows + 1) * kCols);
        const auto add = [this](const QString& s) {
            begins.push_back(text.size());
            text.append(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
            text.push_back(u'\0');
            textBytes += s.size() * qint64(sizeof(char16_t));
        };
        for (const char* caption : {"序号", "品名", "数量", "金额"})
            add(QString::fromUtf8(caption));
        for (int r = 1; r <= rows; ++r) {
            add(QString::number(r));
            add(QString::fromUtf8("商品名称%1").arg(r % 100000));
            add(QString::number(r % 97 + 1) + QStringLiteral(".00"));
            add(QString::number((r % 9973) * 1.37 + 0.5, 'f', 2));
        }
    }
    const char16_t* at(int row, int col) const { return text.data() + begins[size_t(row) * kCols + size_t(col)]; }
};

QString libraryPath() { return testsupport::binDir() + QStringLiteral("/libcorlith.so"); }

// One size, in this process: prints "rows textBytes peakGrowthBytes ms ms ms".
int measure(int rows)
{
    const Cells cells(rows);
    const std::u16string table = u"子单";
    std::vector<double> ms;
    long peakGrowthKb = -1;
    for (int round = 0; round < 3; ++round) {
        QLibrary library(libraryPath());
        if (!library.load()) {
            std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
            return 1;
        }
        const auto setInit = reinterpret_cast<CorlithSetInitFn>(library.resolve("SetInit"));
        const auto addGrid = reinterpret_cast<CorlithAddGridFn>(library.resolve("AddGrid"));
        const auto setCells = reinterpret_cast<CorlithSetGridCellsFn>(library.resolve("SetGridCells"));
        if (!setInit || !addGrid || !setCells)
            return 1;
        setInit(0, u"模板设计", u"", nullptr, nullptr);
        const bool peakKnown = round == 0 && resetPeak();
        const long before = statusKb("VmRSS");
        const double start = testsupport::nowMs(testsupport::Timing::Cpu);
        addGrid(table.c_str(), rows + 1, kCols);
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c < kCols; ++c)
                setCells(table.c_str(), c, r, cells.at(r, c));
        ms.push_back(testsupport::nowMs(testsupport::Timing::Cpu) - start);
        if (peakKnown)
            peakGrowthKb = statusKb("VmHWM") - before;
        library.unload();
    }
    std::printf("%d %lld %lld %.1f %.1f %.1f\n", rows, static_cast<long long>(cells.textBytes),
                static_cast<long long>(peakGrowthKb) * 1024, ms[0], ms[1], ms[2]);
    return 0;
}

} // namespace

class GridBench : public QObject {
    Q_OBJECT

private slots:
    void handOverTimeAndMemoryPerRow()
    {
        qInfo("%9s %12s %14s %12s %14s %10s %12s", "rows", "text B/row", "peak RSS B/row", "held / text",
              "hand-over ms", "ns/cell", "load");
        for (int rows : {100000, 1000000}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rows"), QString::number(rows)});
            QVERIFY(child.waitForFinished(600000));
            QCOMPARE(child.exitCode(), 0);
            const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QCOMPARE(f.size(), 6);
            const double text = f[1].toDouble(), peak = f[2].toDouble();
            const double ms = testsupport::median({f[3].toDouble(), f[4].toDouble(), f[5].toDouble()});
            QVERIFY2(peak > 0, "the peak resident size could not be read");
            qInfo("%9d %12.1f %14.1f %12.2f %14.0f %10.1f %12.1f", rows, text / (rows + 1), peak / (rows + 1), peak / text, ms,
                  ms * 1e6 / (double(rows + 1) * kCols), testsupport::loadAverage());
        }
        qInfo("goals: held / text <= 1.5; 1,000,000 rows x 4 cells handed over in <= 1000 ms CPU (median of 3)");
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0)
        return measure(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    GridBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_printlib_grid.moc"
