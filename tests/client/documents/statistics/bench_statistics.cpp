// Grouped totals over 100,000 one-part documents: the statistics request as the page sends it,
// through the request routine to the running service, next to the same GROUP BY run directly on
// the service's SQLite file. The service should stay within twice the direct query's time.
#include "core/data.h"
#include "core/helpers.h"
#include "core/qtext.h"
#include "core/webrequest.h"
#include "documents/statistics/statlogic.h"
#include "benchrounds.h"
#include "clientrequests.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/digest.h"
#include "common/numbers.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include <algorithm>

namespace {

// Each document is one row in the document table, inserted directly into the database rather than
// sent through the service.
constexpr int kDocuments = 100000;
// Customer names cycle through i % kCustomers, so f2 takes fifty distinct values.
constexpr int kCustomers = 50;
// An odd count lets median pick a true middle value: with seven runs it returns the fourth
// smallest.
constexpr int kRuns = 7;

// Registered as num() on the direct connection so kGroupBy can be run outside the service. Null
// text, or a parse that yields nothing, sums as 0.0.
void sqlNum(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const unsigned char* t = sqlite3_value_text(argv[0]);
    const auto v = t ? num::parse(reinterpret_cast<const char*>(t)) : std::nullopt;
    sqlite3_result_double(ctx, v.value_or(0.0));
}

// The statement the service runs for a month-and-customer definition summing f6.
const char* const kGroupBy =
    "SELECT substr(d.f1, 1, 7), d.f2, coalesce(sum(num(d.f6)), 0) FROM document d"
    " WHERE d.account_id = ?1 AND d.module_id = ?2 AND d.f1 >= ?3 AND d.f1 <= ?4"
    " GROUP BY substr(d.f1, 1, 7), d.f2 ORDER BY substr(d.f1, 1, 7), d.f2 LIMIT 5000";

// Takes the vector by value, so sorting leaves the caller's timings in run order. The result is
// v[size/2]: for seven values that is index 3.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

class BenchStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serviceAgainstDirectGroupBy();

private:
    std::optional<Json> call(const QStringList& params);
    QStringList direct(double* ms);

    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    QString token_, module_;
    qint64 accountId_ = 0, moduleId_ = 0;
    QString from_, to_;
};

// Sends the parameters plus a fresh timestamp and the login token, then spins the event loop until
// the reply handler runs or 60 seconds pass. On a timeout, or when only the error callback fires,
// it returns an empty optional.
std::optional<Json> BenchStatistics::call(const QStringList& params)
{
    std::optional<Json> result;
    bool done = false;
    QObject ctx;
    WebRequest(service_.apiUrl(), {}, params + QStringList{"t=" + ApiTimeStamp(), "token=" + token_}, &ctx,
               [&](const QString& r) { result = ReadReply(r, true); done = true; }, [](const QString&) {});
    QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(1);
    return result;
}

// Starts the service, registers and logs in a user, and creates one module from the public
// gallery. It then bulk-loads the documents, and finally records the date range the benchmark
// queries.
void BenchStatistics::initTestCase()
{
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    data_ = std::make_unique<Tf_data>(dir_.path());
    QVERIFY(call({"s=wkuser.xreg", "u=bench01", "p=secret1", "e=bench@example.com", "qd=pc"}));
    // Registration sends the plain password, while login sends its MD5 hex digest.
    auto login = call({"s=wkuser.login", "ver=5", "u=bench01", "p=" + QString::fromStdString(digest::md5Hex("secret1"))});
    QVERIFY(login);
    token_ = JsonText(login->at("token"));
    auto gallery = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"});
    QVERIFY(gallery);
    for (const Json& item : gallery->at("items"))
        if (JsonText(item.at("mtype")) == "one" && module_.isEmpty()) {
            auto made = call({"s=Wmoban.insertmob", "rtitle=bench", "rclass=x", "radmin=bench01", "rusers=bench01,",
                              "rold=" + JsonText(item.at("mjzb"))});
            QVERIFY(made);
            module_ = JsonText(made->at("item").at("xjzb"));
        }
    QVERIFY(!module_.isEmpty());

    // The documents go straight into the file: a year of dates, fifty customers, decimal amounts.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(service_.databasePath()), &db), SQLITE_OK);
    // The service is running on the same file, so writes wait up to ten seconds for its locks
    // instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* s = nullptr;
    // Looks up the numeric ids behind the module key. The inserts and the direct query must use
    // the same account_id and module_id that the service filters on.
    sqlite3_prepare_v2(db, "SELECT id, account_id FROM module WHERE mjzb = ?", -1, &s, nullptr);
    const QByteArray m = module_.toUtf8();
    sqlite3_bind_text(s, 1, m.constData(), -1, SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    moduleId_ = sqlite3_column_int64(s, 0);
    accountId_ = sqlite3_column_int64(s, 1);
    sqlite3_finalize(s);
    // One transaction around all 100,000 inserts, so there is a single commit instead of one per
    // row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO document(fno, account_id, module_id, fuser, fname, f1, f2, f6) "
                       "VALUES (?, ?, ?, 'bench01', 'bench01', ?, ?, ?)",
                       -1, &s, nullptr);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kDocuments; ++i) {
        const QByteArray fno = "B" + QByteArray::number(i);
        // Dates step back i % 365 days. For example, i = 400 gives 35 days ago, so every row falls
        // between today minus 364 and today.
        const QByteArray day = today.addDays(-(i % 365)).toString("yyyy-MM-dd").toUtf8();
        const QByteArray customer = QStringLiteral("客户%1").arg(i % kCustomers).toUtf8();
        // Amounts are (i % 1000) / 4.0, for example i = 1003 gives 0.75. The values run from 0 to
        // 249.75 in quarter steps, which sum exactly in doubles.
        const QByteArray amount = QByteArray::number((i % 1000) / 4.0);
        sqlite3_bind_text(s, 1, fno.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, accountId_);
        sqlite3_bind_int64(s, 3, moduleId_);
        sqlite3_bind_text(s, 4, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, customer.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, amount.constData(), -1, SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(s), SQLITE_DONE);
        // Reset lets the prepared insert be reused for the next row; all six parameters are
        // rebound each time.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The inclusive range matches the inserted dates exactly. The text comparison in kGroupBy
    // works because yyyy-MM-dd sorts chronologically.
    from_ = today.addDays(-364).toString("yyyy-MM-dd");
    to_ = today.toString("yyyy-MM-dd");
}

void BenchStatistics::cleanupTestCase() { testsupport::waitForRequests(); }

// The rows of the direct query as "month|customer|total", and its time.
QStringList BenchStatistics::direct(double* ms)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(qPrintable(service_.databasePath()), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_function_v2(db, "num", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlNum, nullptr, nullptr,
                               nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kGroupBy, -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, accountId_);
    sqlite3_bind_int64(s, 2, moduleId_);
    const QByteArray from = from_.toUtf8(), to = to_.toUtf8();
    sqlite3_bind_text(s, 3, from.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, to.constData(), -1, SQLITE_TRANSIENT);
    QStringList rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + "|"
                    + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) + "|"
                    + qtext::fromUtf8(num::formatPlain(sqlite3_column_double(s, 2)));
    sqlite3_finalize(s);
    *ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return rows;
}

void BenchStatistics::serviceAgainstDirectGroupBy()
{
    stats::ChartRequest r;
    // Grouping by the month of f1 and by f2 while summing f6 mirrors kGroupBy's substr(f1, 1, 7),
    // f2 and sum(num(f6)).
    r.definition = stats::BuildDefinition("bench", {{"按月分组", "DATE_FORMAT(f1,'%Y-%m')"}, {"客户", "f2"}},
                                          {{"金额", "f6"}}, "按月分组", "金额");
    r.sdate = from_;
    r.edate = to_;
    r.module = module_;
    QVector<double> serviceMs, directMs;
    QStringList serviceRows, directRows;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // Only the first six parameters from ChartParams are sent; call appends its own timestamp
        // and token.
        const auto data = call(stats::ChartParams(r, token_, ApiTimeStamp()).mid(0, 6));
        serviceMs << t.nsecsElapsed() / 1e6;
        QVERIFY(data);
        // Rows are cleared every run, so the comparison uses only the last run's rows from each
        // side.
        serviceRows.clear();
        for (const Json& row : data->at("items")) {
            QStringList cells;
            // Cells are joined in the order row.items() yields them. The comparison below matches
            // only if that order gives month, customer, total.
            for (const auto& [k, v] : row.items())
                cells << JsonText(v);
            serviceRows << cells.join('|');
        }
        double ms = 0;
        directRows = direct(&ms);
        directMs << ms;
    }
    // Thirteen months of fifty customers at most; the same rows both ways.
    QVERIFY(serviceRows.size() >= 12 * kCustomers);
    QCOMPARE(serviceRows, directRows);
    const double s = median(serviceMs), d = median(directMs);
    // Unlike s and d, this ratio comes from testsupport::medianRatio applied to the two timing
    // lists.
    const double ratio = testsupport::medianRatio({serviceMs.begin(), serviceMs.end()}, {directMs.begin(), directMs.end()});
    // The timings are reported only through this log line.
    qInfo("grouped sums over %d documents, %lld rows: service %.1f ms, direct SQLite %.1f ms, ratio %.2f (medians of %d, "
          "ratio per run)",
          kDocuments, static_cast<long long>(serviceRows.size()), s, d, ratio, kRuns);
}

QTEST_MAIN(BenchStatistics)
#include "bench_statistics.moc"
