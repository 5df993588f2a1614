// An operator's move from one SQLite file to PostgreSQL: a database filled through the API is
// copied with `velmora-service --copy-from`, and every list, document and statistic reads the
// same through a service on either database.
#include "apiclient.h"
#include "modulekit.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

// Builds a document head as a JSON string: keys f1 to fN are first set to empty strings, then f1
// to f3 get the given values. For example, head(21, d, c, a) yields 21 keys.
std::string head(int fields, const std::string& f1, const std::string& f2, const std::string& f3)
{
    Json j = Json::object();
    for (int n = 1; n <= fields; ++n)
        j["f" + std::to_string(n)] = "";
    j["f1"] = f1;
    j["f2"] = f2;
    j["f3"] = f3;
    return j.dump();
}

// Runs the service binary in copy mode with output and errors merged, waiting up to 120 s. It
// returns the exit code, or -1 when the process did not end normally.
int copyInto(const QString& file, const QString& target, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testsupport::binDir() + "/velmora-service", {"--copy-from", file, "--db", target});
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class CopyTest : public QObject {
    Q_OBJECT

private slots:
    void copiedDatabaseReadsTheSameThroughTheApi();
};

void CopyTest::copiedDatabaseReadsTheSameThroughTheApi()
{
    // Without a test PostgreSQL cluster there is no target for the copy, so the test is skipped.
    if (testsupport::testClusterConninfo().isEmpty())
        QSKIP("the copy needs a PostgreSQL database (VELMORA_TEST_PG_DIR)");
    QTemporaryDir dir;
    const QString file = dir.filePath("source.db");
    // The source service runs on a fresh SQLite file, which is later given to --copy-from.
    testsupport::ServiceProcess lite;
    QVERIFY2(lite.start({"--db", file}), qPrintable(lite.errorText()));
    const QString api = lite.apiUrl();

    // Two accounts, sub-users, modules of both types, documents with lines, statistics settings.
    std::map<std::string, std::string> tokens;
    for (const char* boss : {"copyboss1", "copyboss2"})
        tokens[boss] = apitest::signUpAndIn(api, boss, "boss-pass");
    QCOMPARE(modulekit::as(api, tokens["copyboss1"], {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", "copyclerk"},
                                                      {"a", "0,2"}, {"n", "开单员"}, {"p", "clerk-pass"}})
                 .ret(),
             200);
    tokens["copyclerk"] = apitest::signIn(api, "copyclerk", "clerk-pass").data()["token"].get<std::string>();
    std::vector<std::pair<std::string, std::string>> modules;  // (owner, mjzb)
    // Three modules are made: two for copyboss1 (types one and two) and one of type two for
    // copyboss2. "copyclerk" is passed to take only for copyboss1's modules.
    for (const auto& [boss, type] : std::vector<std::pair<std::string, std::string>>{
             {"copyboss1", "one"}, {"copyboss1", "two"}, {"copyboss2", "two"}}) {
        const std::string m = modulekit::take(api, tokens[boss], modulekit::seededTemplate(api, tokens[boss], type),
                                              "copied " + type, boss == "copyboss1" ? "copyclerk" : "");
        QVERIFY(!m.empty());
        modules.emplace_back(boss, m);
    }
    // 30 rounds over three modules give 90 documents, 30 per module.
    for (int n = 0; n < 30; ++n) {
        for (const auto& [boss, m] : modules) {
            // Only the first module is of type one, so every other module, including copyboss1's
            // second, is treated as type two.
            const bool two = m != modules[0].second;
            Params p{{"s", two ? "wdantwo.daninsert" : "wdanone.daninsert"}, {"isprint", "no"}, {"fjzb", m},
                     {"fname", "x"}, {"id", "0"},
                     {"jdataf", head(two ? 21 : 28, "2024-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10),
                                     "客户" + std::to_string(n % 4), std::to_string(n * 1.5))}};
            // Type-two documents also get two lines; the second holds a newline, a literal
            // backslash sequence and a tab, so the copy must carry such text unchanged.
            if (two)
                p.emplace_back("jdatas", Json::array({Json{{"txt1", "货" + std::to_string(n)}, {"txt2", "2"}},
                                                      Json{{"txt1", "件\n\\u4e2d\t"}, {"txt2", std::to_string(n)}}})
                                             .dump());
            // On copyboss1's modules, the odd rounds are written by the clerk, so documents by two
            // users are copied.
            QCOMPARE(modulekit::as(api, tokens[boss == "copyboss1" && n % 2 ? "copyclerk" : boss], p).ret(), 200);
        }
    }
    // Statistics settings are stored only for the first module; Wmoban.getmobselect reads them
    // back later.
    const std::string defs = R"([{"title":"月报","group":{"f2":"客户"},"sum":{"f3":"金额"},"x":"客户","y":"金额"}])";
    QCOMPARE(modulekit::as(api, tokens["copyboss1"], {{"s", "Wmoban.updatemselect"}, {"fjzb", modules[0].second},
                                                      {"mselect", defs}, {"fmsg", "ok"}})
                 .ret(),
             200);

    // Everything the accounts read back, in order.
    auto readAll = [&](const QString& url) {
        // Collects each reply as call name, status and data (null unless 200) in a fixed order, so
        // the two runs compare entry by entry.
        std::vector<Json> out;
        auto add = [&](const std::string& who, const Params& p) {
            const Reply r = modulekit::as(url, tokens.at(who), p);
            // The call name is taken from the first parameter, so every request built below must
            // put "s" first.
            out.push_back(Json{{"call", p.front().second}, {"ret", r.ret()}, {"data", r.ret() == 200 ? r.data() : Json()}});
        };
        for (const char* who : {"copyboss1", "copyboss2", "copyclerk"}) {
            add(who, {{"s", "wkuser.getusers"}});
            add(who, {{"s", "Wmoban.getlist"}});
        }
        for (const auto& [boss, m] : modules) {
            const bool two = m != modules[0].second;
            const Params range{{"fjzb", m}, {"sdate", "2024-01-01"}, {"edate", "2024-12-31"}, {"xkey1", ""}, {"xkey2", ""},
                               {"xlike", ""}};
            Params list{{"s", two ? "Wdantwo.getDanfpage" : "Wdanone.getDanfpage"}, {"page", "1"}, {"perpage", "50"},
                        {"xsort", "1"}, {"xsum", "f3"}};
            // The date range is appended to the list request, which is reused below to find
            // document numbers.
            list.insert(list.end(), range.begin(), range.end());
            add(boss, list);
            Params chart{{"s", two ? "wdantwo.getchart" : "wdanone.getchart"},
                         {"xgroup", R"({"title":"t","group":{"f2":"客户"},"sum":{"f3":"金额"}})"}};
            chart.insert(chart.end(), range.begin(), range.end());
            add(boss, chart);
            add(boss, {{"s", "Wmoban.getmobselect"}, {"mjzb", m}, {"mselect", "id,mjson,mselect"}});
            add(boss, {{"s", "Wmoban.getmob"}, {"mjzb", m}});
            if (two) {
                Params sub{{"s", "wdantwo.getchartsub"},
                           {"xgroup", R"({"title":"t","group":{"txt1":"货"},"sum":{"txt2":"数"}})"}};
                sub.insert(sub.end(), range.begin(), range.end());
                add(boss, sub);
                // One page of 50 holds all 30 documents of a module, so every document's lines are
                // read.
                const Reply docs = modulekit::as(url, tokens.at(boss), list);
                for (const auto& d : docs.data()["items"])
                    add(boss, {{"s", "Wdantwo.getdansitem"}, {"fjzb", m}, {"fno", d["fno"].get<std::string>()}});
            }
        }
        return out;
    };
    const std::vector<Json> before = readAll(api);
    lite.stop();

    const QString target = testsupport::createTestDatabase();
    QString report;
    // The copy must succeed, and its report must mention documents and a check.
    QCOMPARE(copyInto(file, target, &report), 0);
    QVERIFY2(report.contains("document") && report.contains("checked"), qPrintable(report));
    QString refusal;
    QCOMPARE(copyInto(file, target, &refusal), 1);  // not into a database that holds tables
    // The refusal must also explain itself in the output.
    QVERIFY2(refusal.contains("not empty"), qPrintable(refusal));

    testsupport::ServiceProcess pg;
    // The second service is pointed at the copied database instead of a new one.
    pg.shareDatabase(target);
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    const std::vector<Json> after = readAll(pg.apiUrl());
    // Both runs issue the same calls, so a size difference means a call went missing or was added.
    QCOMPARE(after.size(), before.size());
    // Only the clerk's look at the user list is refused (no administrator), on both.
    QCOMPARE(std::count_if(before.begin(), before.end(), [](const Json& r) { return r["ret"] != 200; }), 1L);
    // Each reply must match exactly; on failure, the first 300 characters of both are shown.
    for (size_t i = 0; i < before.size(); ++i) {
        QVERIFY2(after[i] == before[i], (before[i].dump().substr(0, 300) + "\n" + after[i].dump().substr(0, 300)).c_str());
    }
    // The copy goes on as the original would: new rows get fresh ids and numbers.
    QCOMPARE(modulekit::as(pg.apiUrl(), tokens["copyboss2"], {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", "lateclerk"},
                                                             {"a", "0"}, {"n", ""}, {"p", "clerk-pass"}})
                 .ret(),
             200);
    pg.stop();
    // The test database is dropped only after the service using it has stopped.
    testsupport::dropTestDatabase(target);
}

QTEST_GUILESS_MAIN(CopyTest)
#include "test_service_copy.moc"
