// One page of a module with 100,000 one-part documents: the first page with its total and page
// count, and a page far down, through the service over HTTP, next to the same page read
// straight from the database file. Also checks that the list's queries use the module's index.
#include "apiclient.h"
#include "benchrounds.h"
#include "dbfile.h"
#include "modulekit.h"
#include "serviceprocess.h"

#include <QElapsedTimer>
#include <QtTest>
#include <sqlite3.h>

#include <algorithm>

using namespace apitest;

namespace {

// 100,000 rows at 20 a page make 5,000 pages; the tests check the service's page count against
// this division.
constexpr int kDocuments = 100000;
// With 15 runs, medianMs picks index 7, the eighth of the sorted times.
constexpr int kRuns = 15;
constexpr int kPerPage = 20;

// Takes v by value because it sorts it; for an even size it picks the upper of the two middle
// values. It needs at least one value.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Fills one module with generated documents once, checks the plans of the list queries, then times
// service pages against the same reads made through SQLite directly, with a small request as a
// baseline for HTTP cost.
class BenchDocumentList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listQueriesUseTheModuleIndex();
    void pagesAgainstBareSqlite();

private:
    Reply page(int number);
    // The same rows read straight from the file: count and total, then the page.
    std::pair<int64_t, int> barePage(sqlite3* db, int number);

    testsupport::ServiceProcess service_;
    std::string token_;
    std::string module_;
    std::string accountId_, moduleRowId_;
};

void BenchDocumentList::initTestCase()
{
    // Both tests share this service and its database, so the 100,000 rows inserted here are seen
    // by each.
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    token_ = signUpAndIn(service_.apiUrl(), "bench01", "secret1");
    QVERIFY(!token_.empty());
    module_ = modulekit::take(service_.apiUrl(), token_, modulekit::seededTemplate(service_.apiUrl(), token_, "one"),
                              "报销");
    QVERIFY(!module_.empty());
    const QString db = service_.databasePath();
    // The module's row id and account id are read straight from the file by its mjzb, so the
    // generated rows belong to the module the service lists.
    moduleRowId_ = dbfile::column(db, "SELECT id FROM module WHERE mjzb = '" + module_ + "'").at(0);
    accountId_ = dbfile::column(db, "SELECT account_id FROM module WHERE mjzb = '" + module_ + "'").at(0);
    // 100,000 documents over the 366 days of 2024, amounts 0..999.
    QVERIFY(dbfile::exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                 + std::to_string(kDocuments)
                                 + ") INSERT INTO document(fno, account_id, module_id, fuser, fname, f1, f2, f6)"
                                   " SELECT 'B' || i, "
                                 + accountId_ + ", " + moduleRowId_
                                 + ", 'bench01', '店主', date('2024-01-01', '+' || (i % 366) || ' days'),"
                                   " '员工' || (i % 97), CAST(i % 1000 AS TEXT) FROM n"));
    // This count is the whole table's, so it holds only if the documents table was empty before
    // the insert.
    QCOMPARE(dbfile::column(db, "SELECT count(*) FROM document").at(0), std::to_string(kDocuments));
}

// Asks for the whole of 2024 with no filters, sort 0 and a sum of f6, which is the same range
// barePage reads.
Reply BenchDocumentList::page(int number)
{
    return modulekit::as(service_.apiUrl(), token_,
                         {{"s", "Wdanone.getDanfpage"}, {"page", std::to_string(number)}, {"perpage", std::to_string(kPerPage)},
                          {"sdate", "2024-01-01"}, {"edate", "2024-12-31"}, {"fjzb", module_}, {"xlike", ""},
                          {"xkey1", ""}, {"xkey2", ""}, {"xsort", "0"}, {"xsum", "f6"}});
}

std::pair<int64_t, int> BenchDocumentList::barePage(sqlite3* db, int number)
{
    // Uses the same account, module and date filter as the service's query; the ids read in
    // initTestCase are placed in the text directly.
    const std::string where = " FROM document WHERE account_id = " + accountId_ + " AND module_id = " + moduleRowId_
        + " AND f1 >= '2024-01-01' AND f1 <= '2024-12-31'";
    int64_t count = 0;
    sqlite3_stmt* s = nullptr;
    // Computes the sum as well as the count, so the bare side does the work that the first page's
    // total needs.
    sqlite3_prepare_v2(db, ("SELECT count(*), sum(CAST(f6 AS REAL))" + where).c_str(), -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    int rows = 0;
    std::string columns = "id, fno, fuser, fname";
    // id, fno, fuser, fname and f1..f28 make the 32 columns read below.
    for (int i = 1; i <= 28; ++i)
        columns += ", f" + std::to_string(i);
    // The offset is (number - 1) * 20, so page 2,500 skips 49,980 rows and reads rows
    // 49,981..50,000 in newest-first order.
    sqlite3_prepare_v2(db,
                       ("SELECT " + columns + where + " ORDER BY f1 DESC, id DESC LIMIT " + std::to_string(kPerPage)
                        + " OFFSET " + std::to_string((number - 1) * kPerPage))
                           .c_str(),
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Fetching each column as text makes SQLite produce every value of the row, rather than
        // only stepping past it.
        for (int c = 0; c < 32; ++c)
            sqlite3_column_text(s, c);
        ++rows;
    }
    sqlite3_finalize(s);
    return {count, rows};
}

void BenchDocumentList::listQueriesUseTheModuleIndex()
{
    // The service's own query shapes (filter by account, module and date; order by date and id).
    const std::string where = " FROM document d WHERE d.account_id = 1 AND d.module_id = 2 AND d.f1 >= '2024-01-01'"
                              " AND d.f1 <= '2024-12-31'";
    // Three shapes: the total with its sum, a later page newest first, and the first page oldest
    // first. Fixed ids 1 and 2 serve because only the plan is checked, not the rows.
    for (const std::string& sql : {"SELECT count(*), coalesce(sum(d.f6), 0)" + where,
                                   "SELECT d.id" + where + " ORDER BY d.f1 DESC, d.id DESC LIMIT 20 OFFSET 40",
                                   "SELECT d.id" + where + " ORDER BY d.f1, d.id LIMIT 20"}) {
        std::string all;
        sqlite3* db = nullptr;
        // Opens a read-only connection per query; the plan's detail text in column 3 is gathered
        // into one line for the log and the failure message.
        sqlite3_open_v2(service_.databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + " | ";
        sqlite3_finalize(s);
        sqlite3_close(db);
        qInfo("%s\n  -> %s", sql.c_str(), all.c_str());
        QVERIFY2(all.find("USING INDEX document_account_module_date") != std::string::npos
                     || all.find("USING COVERING INDEX document_account_module_date") != std::string::npos,
                 all.c_str());
        // A TEMP B-TREE step would mean SQLite sorts the rows itself, so its absence shows the
        // ORDER BY is served by the index order.
        QVERIFY2(all.find("TEMP B-TREE") == std::string::npos, all.c_str());
    }
}

void BenchDocumentList::pagesAgainstBareSqlite()
{
    const int later = kDocuments / kPerPage / 2;   // page 2,500 of 5,000
    const Reply first = page(1);
    QCOMPARE(first.code(), 200);
    // xnum is the page count, 100,000 / 20 = 5,000, and items must hold a full page.
    QCOMPARE(first.data().at("xnum").get<int64_t>(), int64_t(kDocuments / kPerPage));
    QCOMPARE(first.data().at("items").size(), size_t(kPerPage));
    const Reply mid = page(later);
    // Checks that the service served page 2,500 itself and not some other page.
    QCOMPARE(mid.data().at("page").get<int64_t>(), int64_t(later));

    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(service_.databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Validates the bare query before timing: every row is counted and page 2,500 comes back full.
    const auto bare = barePage(db, later);
    QCOMPARE(bare.first, int64_t(kDocuments));
    QCOMPARE(bare.second, kPerPage);

    std::vector<double> svcFirst, svcLater, bareFirst, bareLater, ping;
    // Each run times all five requests in turn, so a slow moment on the machine shows in every
    // series rather than in just one.
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        page(1);
        svcFirst.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        page(later);
        svcLater.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        barePage(db, 1);
        bareFirst.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        barePage(db, later);
        bareLater.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Wmoban.getlist is a small signed call over the same HTTP path, used as the cost floor of
        // any request.
        modulekit::as(service_.apiUrl(), token_, {{"s", "Wmoban.getlist"}});
        ping.push_back(t.nsecsElapsed() / 1e6);
    }
    sqlite3_close(db);
    // Takes each series' median, so a single slow run does not move the printed time.
    const double f = medianMs(svcFirst), l = medianMs(svcLater), bf = medianMs(bareFirst), bl = medianMs(bareLater);
    qInfo("100,000 documents, %d a page, median of %d runs:", kPerPage, kRuns);
    // Each run's own ratio, then their median.
    const auto ratio = testsupport::medianRatio;
    qInfo("  first page with total and count: service %.1f ms, bare SQLite %.1f ms (x%.2f)", f, bf, ratio(svcFirst, bareFirst));
    qInfo("  page %d:                       service %.1f ms, bare SQLite %.1f ms (x%.2f)", later, l, bl, ratio(svcLater, bareLater));
    qInfo("  a small signed request (module list) for the HTTP floor: %.1f ms", medianMs(ping));
}

QTEST_GUILESS_MAIN(BenchDocumentList)
#include "bench_service_document_list.moc"
