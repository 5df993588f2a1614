// One-part and two-part documents through the real service: saving with the rights each save
// needs, quick input from earlier documents, the lines of a document, and updates that replace
// a document's lines whole or not at all.
#include "apiclient.h"
#include "dbfile.h"
#include "modulekit.h"
#include "serviceprocess.h"

#include <QDate>
#include <QtTest>

#include <map>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

// Reads a JSON string value as a QString.
QString text(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
QString u8(const char* s) { return QString::fromUtf8(s); }

// All head fields of the type as strings, f1 a date, with `values` written over them.
std::string head(int fields, const std::map<std::string, std::string>& values = {})
{
    // For example, head(3, {{"f2","x"}}) gives {"f1":"2024-03-15","f2":"x","f3":""}. Keys in
    // `values` outside f1..fN are added as they are, which the refusal rows use to send f29 or
    // keys with SQL in them.
    Json j = Json::object();
    for (int n = 1; n <= fields; ++n)
        j["f" + std::to_string(n)] = n == 1 ? "2024-03-15" : "";
    for (const auto& [k, v] : values)
        j[k] = v;
    return j.dump();
}

// Lines as the editor sends them: one string per column given, keyed "txt"N.
std::string lines(const std::vector<std::vector<std::string>>& rows)
{
    // For example, lines({{"a","b"}}) gives [{"txt1":"a","txt2":"b"}]. A shorter row sends fewer
    // keys.
    Json a = Json::array();
    for (const auto& r : rows) {
        Json line = Json::object();
        for (size_t i = 0; i < r.size(); ++i)
            line["txt" + std::to_string(i + 1)] = r[i];
        a.push_back(std::move(line));
    }
    return a.dump();
}

} // namespace

// All slots share one service process plus the accounts, modules and documents made in
// initTestCase. Slots run in order and keep adding documents, so lastFno and the quick-input lists
// depend on what earlier slots saved.
class DocumentsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneSaveStoresEveryFieldAndEchoesThePrintWish();
    void saveRefusals_data();
    void saveRefusals();
    void quickInputOffersDistinctEarlierValuesMostRecentFirst();
    void quickInputTakesTheTypedTextLiterally_data();
    void quickInputTakesTheTypedTextLiterally();
    void quickInputRefusesKeysOutsideTheWhitelist_data();
    void quickInputRefusesKeysOutsideTheWhitelist();
    void twoSaveKeepsLinesAfterALineWithoutAName();
    void twoUpdateReplacesEveryLineOrNothing();
    void lineQuickInputComesFromTheAccountsOwnLines();
    void linesAreReadOnlyWithinTheModuleOfTheDocument();

private:
    // Signs the request with the token stored under that name. tokens_.at throws for a name never
    // stored.
    Reply as(const std::string& who, Params p) { return modulekit::as(svc_.apiUrl(), tokens_.at(who), std::move(p)); }
    Reply saveOne(const std::string& who, const std::string& method, const std::string& module, const std::string& id,
                  const std::string& jdataf, const std::string& isprint = "yes")
    {
        return as(who, {{"s", method}, {"isprint", isprint}, {"fjzb", module}, {"fname", "someone"},
                        {"jdataf", jdataf}, {"id", id}});
    }
    // Two-part saves always send isprint "no".
    Reply saveTwo(const std::string& who, const std::string& method, const std::string& module, const std::string& id,
                  const std::string& jdataf, const std::string& jdatas)
    {
        return as(who, {{"s", method}, {"isprint", "no"}, {"fjzb", module}, {"fname", "someone"},
                        {"jdataf", jdataf}, {"jdatas", jdatas}, {"id", id}});
    }
    std::vector<std::string> sql(const std::string& query) { return dbfile::column(svc_.databasePath(), query); }
    // The newest document by id. It names the document just saved only when no other save came in
    // between.
    std::string lastFno() { return sql("SELECT fno FROM document ORDER BY id DESC LIMIT 1").at(0); }
    // Values of one column of the document's lines in line_no order. The column name is spliced
    // into the SQL.
    std::vector<std::string> storedLines(const std::string& fno, const char* column = "txt1")
    {
        return sql(std::string("SELECT ") + column + " FROM doc_line WHERE document_id = (SELECT id FROM document"
                   " WHERE fno = '" + fno + "') ORDER BY line_no");
    }

    testsupport::ServiceProcess svc_;
    // Calls the service in-process on the same database file, used where a request body is too
    // large to send over HTTP.
    std::unique_ptr<modulekit::Direct> direct_;
    std::map<std::string, std::string> tokens_;
    // Module ids. oneA_ is account A's one-part module; twoA_ and twoA2_ are A's two-part modules;
    // twoB_ is account B's.
    std::string oneA_, twoA_, twoB_, twoA2_;
    // makersDoc_ is maker01's one-part document with f2 "maker". twoDocB_ is account B's two-part
    // document.
    std::string makersDoc_, twoDoc_, twoDocB_;
};

void DocumentsTest::initTestCase()
{
    QVERIFY2(svc_.start(), qPrintable(svc_.errorText()));
    // Two separate accounts, each with its own administrator, for the cross-account checks.
    tokens_["adminA"] = apitest::signUpAndIn(svc_.apiUrl(), "bossalpha", "alpha-pass");
    tokens_["adminB"] = apitest::signUpAndIn(svc_.apiUrl(), "bossbeta", "beta-pass");
    QVERIFY(!tokens_["adminA"].empty() && !tokens_["adminB"].empty());
    const std::vector<std::array<std::string, 3>> subUsers = {
        {"maker01", "0", u8("开单员").toStdString()}, {"viewer01", "x", ""}, {"outsider01", "0", ""}};
    for (const auto& [login, rights, name] : subUsers) {
        QCOMPARE(as("adminA", {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", login}, {"a", rights}, {"n", name},
                               {"p", "clerk-pass"}})
                     .ret(),
                 200);
        const Reply in = apitest::signIn(svc_.apiUrl(), login, "clerk-pass");
        QCOMPARE(in.ret(), 200);
        tokens_[login] = in.data()["token"].get<std::string>();
    }
    direct_ = std::make_unique<modulekit::Direct>(svc_.databasePath());
    const QString api = svc_.apiUrl();
    // Gallery template ids of each type. take copies one into an account as a module whose members
    // are the comma-terminated logins.
    const std::string seedOne = modulekit::seededTemplate(api, tokens_["adminA"], "one");
    const std::string seedTwo = modulekit::seededTemplate(api, tokens_["adminA"], "two");
    oneA_ = modulekit::take(api, tokens_["adminA"], seedOne, "one A", "maker01,viewer01,");
    twoA_ = modulekit::take(api, tokens_["adminA"], seedTwo, "two A", "maker01,viewer01,");
    // maker01 is the only member of this second two-part module.
    twoA2_ = modulekit::take(api, tokens_["adminA"], seedTwo, "two A second", "maker01,");
    twoB_ = modulekit::take(api, tokens_["adminB"], seedTwo, "two B");
    QVERIFY(!oneA_.empty() && !twoA_.empty() && !twoA2_.empty() && !twoB_.empty());

    // saveRefusals checks that this document's f2 stays "maker" after every refused save.
    QCOMPARE(saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, {{"f2", "maker"}})).ret(), 200);
    makersDoc_ = lastFno();
    // Its line is the one account A must never see.
    QCOMPARE(saveTwo("adminB", "wdantwo.daninsert", twoB_, "0", head(21),
                     lines({{u8("秘密商品").toStdString(), "B"}})).ret(),
             200);
    twoDocB_ = lastFno();
}

void DocumentsTest::oneSaveStoresEveryFieldAndEchoesThePrintWish()
{
    std::map<std::string, std::string> values;
    // Fills f2..f28 with "v2".."v28".
    for (int n = 2; n <= 28; ++n)
        values["f" + std::to_string(n)] = "v" + std::to_string(n);
    values["f21"] = std::string(2000, 'm');  // memos hold more than a line
    values["f28"] = u8("第一行\n第二行").toStdString();
    const Reply added = saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, values));
    QCOMPARE(added.ret(), 200);
    QCOMPARE(text(added.data()["msg"]), QString("addok"));
    QCOMPARE(text(added.data()["isprint"]), QString("yes"));

    const std::string fno = lastFno();
    // The number is 18 digits starting with the save's date. Yesterday is also accepted because
    // the save happens before the date is read, so a run crossing midnight passes.
    QVERIFY2(QRegularExpression("^\\d{18}$").match(QString::fromStdString(fno)).hasMatch(), fno.c_str());
    QVERIFY(QString::fromStdString(fno).startsWith(QDate::currentDate().toString("yyyyMMdd"))
            || QString::fromStdString(fno).startsWith(QDate::currentDate().addDays(-1).toString("yyyyMMdd")));
    // %1 is replaced by the column name through QString::arg.
    const std::string row = "SELECT %1 FROM document WHERE fno = '" + fno + "'";
    auto stored = [&](const char* column) {
        return QString::fromStdString(sql(QString::fromStdString(row).arg(column).toStdString()).at(0));
    };
    QCOMPARE(stored("fuser"), QString("maker01"));
    QCOMPARE(stored("fname"), u8("开单员"));  // from the token, not from the request's `fname`
    QCOMPARE(stored("f1"), QString("2024-03-15"));
    QCOMPARE(stored("f27"), QString("v27"));
    QCOMPARE(stored("f28"), u8("第一行\n第二行"));

    values["f2"] = "changed";
    // The update asks for isprint "no", and the reply echoes it back.
    const Reply edited = saveOne("maker01", "wdanone.danupdate", oneA_, fno, head(28, values), "no");
    QCOMPARE(edited.ret(), 200);
    QCOMPARE(text(edited.data()["msg"]), QString("editok"));
    QCOMPARE(text(edited.data()["isprint"]), QString("no"));
    QCOMPARE(stored("f2"), QString("changed"));
    // The author's own update leaves fuser unchanged.
    QCOMPARE(stored("fuser"), QString("maker01"));

    // The administrator may change anyone's document; the author stays.
    values["f2"] = "by admin";
    QCOMPARE(saveOne("adminA", "wdanone.danupdate", oneA_, fno, head(28, values)).ret(), 200);
    QCOMPARE(stored("f2"), QString("by admin"));
    QCOMPARE(stored("fuser"), QString("maker01"));
}

void DocumentsTest::saveRefusals_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("module");   // "oneA", "twoA", "twoB"
    QTest::addColumn<QString>("id");       // "0", "maker" (the maker's document) or a number
    QTest::addColumn<QString>("jdataf");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("message");

    // A valid 28-field head, used by rows whose refusal comes from the caller, module or id.
    const QString ok = QString::fromStdString(head(28));
    const QString noAdd = u8("你没有【增加权限】，请联系您的账本管理员分配权限。");
    const QString badDate = u8("日期格式不正确，正确的日期格式是这样的：2018-08-18");
    QTest::addRow("making out without the right") << "viewer01" << "wdanone.daninsert" << "oneA" << "0" << ok << 403 << noAdd;
    QTest::addRow("making out outside the members")
        << "outsider01" << "wdanone.daninsert" << "oneA" << "0" << ok << 403
        << u8("你不是该模块成员，请联系您的账本管理员分配。");
    // Another account's module and a module of the wrong type get the same 410 and message.
    QTest::addRow("making out in another account's module")
        << "adminB" << "wdanone.daninsert" << "oneA" << "0" << ok << 410 << u8("模块不存在");
    QTest::addRow("one-part save into a two-part module")
        << "adminA" << "wdanone.daninsert" << "twoA" << "0" << ok << 410 << u8("模块不存在");
    QTest::addRow("changing another user's document")
        << "viewer01" << "wdanone.danupdate" << "oneA" << "maker" << ok << 403
        << u8("只有管理员才能修改、删除他人记账");
    QTest::addRow("changing a document that is not there")
        << "adminA" << "wdanone.danupdate" << "oneA" << "202401010000001234" << ok << 410 << u8("单据不存在");
    // 2023 is no leap year, so that day does not exist. The refusal reads the same as for a
    // wrongly written or empty date.
    QTest::addRow("no such day") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                 << QString::fromStdString(head(28, {{"f1", "2023-02-29"}})) << 400 << badDate;
    QTest::addRow("date written otherwise") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                            << QString::fromStdString(head(28, {{"f1", "2024/03/15"}})) << 400 << badDate;
    QTest::addRow("empty date") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                << QString::fromStdString(head(28, {{"f1", ""}})) << 400 << badDate;
    // f29 is past the 28 fields of a one-part type.
    QTest::addRow("a field the type does not have")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0" << QString::fromStdString(head(28, {{"f29", "x"}}))
        << 400 << u8("参数错误：jdataf");
    // A key carrying SQL is refused like any unknown field. The count check and the check on
    // makersDoc_ then show the table is intact.
    QTest::addRow("SQL in a field key")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0"
        << QString::fromStdString(head(28, {{"f2) VALUES ('x'); DROP TABLE document; --", "x"}})) << 400
        << u8("参数错误：jdataf");
    QTest::addRow("a field that is not text")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0" << R"({"f1":"2024-03-15","f2":12})" << 400
        << u8("参数错误：jdataf");
    QTest::addRow("a line too long for one line")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0"
        << QString::fromStdString(head(28, {{"f2", std::string(251, 'x')}})) << 400 << u8("参数错误：f2");
    QTest::addRow("not an object") << "maker01" << "wdanone.daninsert" << "oneA" << "0" << "[\"2024-03-15\"]" << 400
                                   << u8("参数错误：jdataf");
}

void DocumentsTest::saveRefusals()
{
    QFETCH(QString, caller);
    QFETCH(QString, method);
    QFETCH(QString, module);
    QFETCH(QString, id);
    QFETCH(QString, jdataf);
    QFETCH(int, ret);
    QFETCH(QString, message);
    const std::map<QString, std::string> modules{{"oneA", oneA_}, {"twoA", twoA_}, {"twoB", twoB_}};
    // The placeholder "maker" becomes makersDoc_, created in initTestCase.
    const std::string docId = id == "maker" ? makersDoc_ : id.toStdString();
    // A document added, or an update that moves the latest updated_at, would change this string.
    const std::string countSql = "SELECT count(*) || '/' || coalesce(max(updated_at), '') FROM document";
    const auto before = sql(countSql);
    const Reply r = saveOne(caller.toStdString(), method.toStdString(), modules.at(module), docId, jdataf.toStdString());
    QCOMPARE(r.ret(), ret);
    QCOMPARE(QString::fromStdString(r.msg()), message);
    QCOMPARE(sql(countSql), before);
    // Every refusal, the SQL-key row included, leaves the maker's document as saved.
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + makersDoc_ + "'"), std::vector<std::string>{"maker"});
}

void DocumentsTest::quickInputOffersDistinctEarlierValuesMostRecentFirst()
{
    // Saved in this order, so the match on "公司" yields the last-saved name first, then the
    // repeated name (last saved third), then the name saved second. The name lacking the typed
    // text and the empty name are not offered.
    const std::vector<std::pair<std::string, std::string>> customers = {
        {u8("华东贸易公司").toStdString(), "021-1"}, {u8("华北公司").toStdString(), "010-1"},
        {u8("华东贸易公司").toStdString(), "021-1"}, {u8("个人客户").toStdString(), ""},
        {"", "no name"}, {u8("华南公司").toStdString(), "020-1"}};
    for (const auto& [name, phone] : customers)
        QCOMPARE(saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, {{"f4", name}, {"f9", phone}})).ret(), 200);

    // viewer01 cannot make out documents but may still read quick input.
    const Reply r = as("viewer01", {{"s", "Wdanone.getquitdanf"}, {"xkey", "f4^f9"}, {"xlike", u8("公司").toStdString()},
                                    {"fjzb", oneA_}});
    QCOMPARE(r.ret(), 200);
    // Each item holds the pair of values of both keys of `xkey`.
    QCOMPARE(text(r.data()["xkey"]), QString("f4^f9"));
    const Json expected = Json::parse(u8(R"([{"f4":"华南公司","f9":"020-1"},{"f4":"华东贸易公司","f9":"021-1"},
                                              {"f4":"华北公司","f9":"010-1"}])").toStdString());
    QCOMPARE(r.data()["items"], expected);

    // Another account's documents are never offered.
    QCOMPARE(as("adminB", {{"s", "Wdanone.getquitdanf"}, {"xkey", "f4"}, {"xlike", ""}, {"fjzb", oneA_}}).ret(), 410);
}

void DocumentsTest::quickInputTakesTheTypedTextLiterally_data()
{
    QTest::addColumn<QString>("xlike");
    QTest::addColumn<QStringList>("offered");
    // "%" and "_" are taken literally, not as wildcards: "100%" does not match "100xcotton", and
    // "a_b" does not match "axb".
    QTest::addRow("percent sign") << "100%" << QStringList{"100%cotton"};
    QTest::addRow("underscore") << "a_b" << QStringList{"a_b"};
    QTest::addRow("backslash") << "c\\d" << QStringList{"c\\d"};
    QTest::addRow("quote") << "o'k" << QStringList{"o'k"};
    // With nothing typed, every non-empty f7 value is listed, most recent first: the six saved
    // here in reverse, then "v7" from oneSaveStoresEveryFieldAndEchoesThePrintWish.
    QTest::addRow("nothing typed, earlier documents too") << "" << QStringList{"o'k", "c\\d", "axb", "a_b", "100xcotton", "100%cotton", "v7"};
}

void DocumentsTest::quickInputTakesTheTypedTextLiterally()
{
    QFETCH(QString, xlike);
    QFETCH(QStringList, offered);
    // The six values are saved only for the first data row. Later rows reuse them, so the expected
    // lists assume the rows run in this order.
    static bool stored = false;
    if (!stored) {
        for (const char* v : {"100%cotton", "100xcotton", "a_b", "axb", "c\\d", "o'k"})
            QCOMPARE(saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, {{"f7", v}})).ret(), 200);
        stored = true;
    }
    const Reply r = as("maker01", {{"s", "Wdanone.getquitdanf"}, {"xkey", "f7"}, {"xlike", xlike.toStdString()},
                                   {"fjzb", oneA_}});
    QCOMPARE(r.ret(), 200);
    QStringList got;
    for (const auto& item : r.data()["items"])
        got << text(item["f7"]);
    QCOMPARE(got, offered);
}

void DocumentsTest::quickInputRefusesKeysOutsideTheWhitelist_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("xkey");
    QTest::addRow("SQL after a key") << "Wdanone.getquitdanf" << "oneA" << "f2 FROM document; DROP TABLE document; --";
    QTest::addRow("SQL as a second key") << "Wdanone.getquitdanf" << "oneA" << "f2^(SELECT pwd_hash FROM app_user)";
    // Each key may appear only once.
    QTest::addRow("a key twice") << "Wdanone.getquitdanf" << "oneA" << "f2^f2";
    // A two-part type has 21 head fields, so f22 is past them.
    QTest::addRow("beyond the type's fields") << "Wdantwo.getquitdanf" << "twoA" << "f22";
    QTest::addRow("a column key for a head") << "Wdanone.getquitdanf" << "oneA" << "txt1";
    // Only the exact form f2 is accepted.
    QTest::addRow("a leading zero") << "Wdanone.getquitdanf" << "oneA" << "f02";
    QTest::addRow("nothing") << "Wdanone.getquitdanf" << "oneA" << "";
    QTest::addRow("a head key for a column") << "Wdantwo.getquitdans" << "twoA" << "f1";
    QTest::addRow("SQL in a column key") << "Wdantwo.getquitdans" << "twoA" << "txt1,(SELECT login FROM app_user)";
}

void DocumentsTest::quickInputRefusesKeysOutsideTheWhitelist()
{
    QFETCH(QString, method);
    QFETCH(QString, module);
    QFETCH(QString, xkey);
    const Reply r = as("maker01", {{"s", method.toStdString()}, {"xkey", xkey.toStdString()}, {"xlike", ""},
                                   {"fjzb", module == "oneA" ? oneA_ : twoA_}});
    QCOMPARE(r.ret(), 400);
    QCOMPARE(QString::fromStdString(r.msg()), u8("参数错误：xkey"));
    // The document table is still there to count.
    QVERIFY(!sql("SELECT count(*) FROM document").empty());
}

void DocumentsTest::twoSaveKeepsLinesAfterALineWithoutAName()
{
    // The third line has no txt1, so it is left out. "plum" after it is still stored.
    const std::string rows = lines({{"apple", "red", "kg", "2", "3.5", "7"},
                                    {"pear", "", "kg", "1", "4", "4"},
                                    {"", "left without a name", "", "9"},
                                    {"plum", "", "box", "3", "2", "6"}});
    const Reply added = saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f2", "shop"}, {"f6", "17"}}), rows);
    QCOMPARE(added.ret(), 200);
    QCOMPARE(text(added.data()["msg"]), QString("addok"));
    const std::string fno = lastFno();
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"apple", "pear", "plum"}));
    // The kept lines are numbered 1 to 3 with no gap.
    QCOMPARE(storedLines(fno, "line_no"), (std::vector<std::string>{"1", "2", "3"}));

    const Reply plain = as("viewer01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", fno}});
    QCOMPARE(plain.ret(), 200);
    const Json& items = plain.data()["items"];
    QCOMPARE(int(items.size()), 3);
    for (const auto& item : items) {
        // Each item carries all 21 columns, txt1..txt21 in order, though only six were sent.
        QCOMPARE(int(item.size()), 21);
        int n = 0;
        for (auto it = item.begin(); it != item.end(); ++it)
            QCOMPARE(QString::fromStdString(it.key()), QString("txt%1").arg(++n));
    }
    QCOMPARE(text(items[2]["txt1"]), QString("plum"));
    QCOMPARE(text(items[2]["txt6"]), QString("6"));
    // Without isedit the reply has no layout.
    QVERIFY(!plain.data().contains("mjson"));

    const Reply forEditor = as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", fno}, {"isedit", "yes"}});
    QCOMPARE(forEditor.ret(), 200);
    // layoutProblem returns an empty string when the layout suits a two-part type.
    QCOMPARE(QString::fromStdString(modulekit::layoutProblem(forEditor.data(), "two")), QString());
    for (const char* key : {"mprint", "mwidth", "mheight", "gmheight", "mbtn", "musers", "mclass", "madmin", "mtitle"})
        QVERIFY2(forEditor.data().contains(key), key);
    QCOMPARE(text(forEditor.data()["isedit"]), QString("yes"));
    // The editor receives the same lines as the plain read.
    QCOMPARE(forEditor.data()["items"], items);
}

void DocumentsTest::twoUpdateReplacesEveryLineOrNothing()
{
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f2", "first"}}),
                     lines({{"a"}, {"b"}, {"c"}, {"d"}}))
                 .ret(),
             200);
    const std::string fno = lastFno();

    const Reply edited = saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f2", "second"}}),
                                 lines({{"x", "1"}, {"y", "2"}}));
    QCOMPARE(edited.ret(), 200);
    QCOMPARE(text(edited.data()["msg"]), QString("editok"));
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"x", "y"}));
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + fno + "'"), std::vector<std::string>{"second"});

    // A refused update leaves head and lines as they were.
    Json broken = Json::parse(lines({{"p"}, {"q"}}));
    // txt22 is past the 21 columns. This one bad line refuses the whole update, so head f2 "third"
    // is not saved either.
    broken.push_back({{"txt22", "no such column"}});
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f2", "third"}}), broken.dump()).ret(), 400);
    // Month 13 refuses the update; the lines are kept too.
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f1", "2024-13-01"}}), lines({{"p"}})).ret(),
             400);
    // 1001 characters in one column refuse the update.
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21), lines({{std::string(1001, 'x')}})).ret(), 400);
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"x", "y"}));
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + fno + "'"), std::vector<std::string>{"second"});

    // At most 1000 lines; the body is over what the HTTP layer takes, so it goes in-process.
    std::vector<std::vector<std::string>> many(1001, std::vector<std::string>{"n"});
    QCOMPARE(direct_->call(tokens_["maker01"], {{"s", "wdantwo.danupdate"}, {"isprint", "no"}, {"fjzb", twoA_},
                                                {"jdataf", head(21)}, {"jdatas", lines(many)}, {"id", fno}})
                 .ret(),
             400);
    // With exactly 1000 lines the update passes, and all of them are stored.
    many.pop_back();
    QCOMPARE(direct_->call(tokens_["maker01"], {{"s", "wdantwo.danupdate"}, {"isprint", "no"}, {"fjzb", twoA_},
                                                {"jdataf", head(21)}, {"jdatas", lines(many)}, {"id", fno}})
                 .ret(),
             200);
    QCOMPARE(sql("SELECT count(*) FROM doc_line WHERE document_id = (SELECT id FROM document WHERE fno = '" + fno + "')"),
             std::vector<std::string>{"1000"});

    // Not the author and no administrator: refused, nothing changed.
    QCOMPARE(saveTwo("viewer01", "wdantwo.danupdate", twoA_, fno, head(21), lines({{"z"}})).ret(), 403);
    QCOMPARE(storedLines(fno).size(), size_t(1000));
}

void DocumentsTest::lineQuickInputComesFromTheAccountsOwnLines()
{
    // maker01's line shares the typed text with account B's line.
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21),
                     lines({{u8("秘密配方").toStdString(), "1kg", "bag", "1", "9.9"}}))
                 .ret(),
             200);
    const Reply r = as("maker01", {{"s", "Wdantwo.getquitdans"}, {"xkey", "txt1^txt2^txt3^txt5"},
                                   {"xlike", u8("秘密").toStdString()}, {"fjzb", twoA_}});
    QCOMPARE(r.ret(), 200);
    QCOMPARE(text(r.data()["xkey"]), QString("txt1^txt2^txt3^txt5"));
    // Account B's "秘密商品" stays in account B.
    QCOMPARE(r.data()["items"],
             Json::parse(u8(R"([{"txt1":"秘密配方","txt2":"1kg","txt3":"bag","txt5":"9.9"}])").toStdString()));

    // "shop" comes from the document saved in twoSaveKeepsLinesAfterALineWithoutAName. The other
    // heads of twoA_ carry "second" and "", so none of them match "sho".
    const Reply heads = as("maker01", {{"s", "Wdantwo.getquitdanf"}, {"xkey", "f2"}, {"xlike", "sho"}, {"fjzb", twoA_}});
    QCOMPARE(heads.ret(), 200);
    QCOMPARE(heads.data()["items"], Json::parse(R"([{"f2":"shop"}])"));
}

void DocumentsTest::linesAreReadOnlyWithinTheModuleOfTheDocument()
{
    // B's document through B's module id, A's module id, and another module of A.
    QCOMPARE(as("adminA", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoB_}, {"fno", twoDocB_}}).ret(), 410);
    const Reply viaOwnModule = as("adminA", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", twoDocB_}});
    QCOMPARE(viaOwnModule.ret(), 410);
    QCOMPARE(QString::fromStdString(viaOwnModule.msg()), u8("单据不存在"));
    // Updating id "0" finds no document.
    QCOMPARE(saveTwo("adminA", "wdantwo.danupdate", twoA_, "0", head(21), lines({{"z"}})).ret(), 410);
    // Updating B's document through A's own module is refused, and B's line stays.
    QCOMPARE(saveTwo("adminA", "wdantwo.danupdate", twoA_, twoDocB_, head(21), lines({{"z"}})).ret(), 410);
    QCOMPARE(storedLines(twoDocB_), std::vector<std::string>{u8("秘密商品").toStdString()});
    // The oldest document of twoA_, saved in twoSaveKeepsLinesAfterALineWithoutAName.
    const std::string doc = sql("SELECT fno FROM document WHERE module_id = (SELECT id FROM module WHERE mjzb = '" + twoA_
                                + "') ORDER BY id LIMIT 1")
                                .at(0);
    // maker01 is a member of twoA2_, but the document belongs to twoA_, so it is not found.
    QCOMPARE(as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA2_}, {"fno", doc}}).ret(), 410);
    // makersDoc_ is a one-part document, so the two-part line read refuses it.
    QCOMPARE(as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", oneA_}, {"fno", makersDoc_}}).ret(), 410);
}

QTEST_MAIN(DocumentsTest)
#include "tst_documents.moc"
