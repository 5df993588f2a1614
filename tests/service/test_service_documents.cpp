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

// Runs the real service as a process and drives it over HTTP with per-user tokens, reading the
// outcome both from replies and directly from the database through dbfile. initTestCase makes two
// accounts, three sub-users of the first, modules from seeded one-part and two-part templates and
// two starting documents; the slots then run in declaration order and build on each other's data,
// e.g. listA_ and its five rows from importStoresEveryRowOrNone feed the list and statistics
// tests. Requests too large for the HTTP layer go through modulekit::Direct in-process. head() and
// lines() build the jdataf and jdatas JSON that saves send; text() reads a JSON string as a
// QString.
QString text(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
// Qt otherwise takes a char* as Latin-1, which would garble the Chinese literals.
QString u8(const char* s) { return QString::fromUtf8(s); }

// All head fields of the type as strings, f1 a date, with `values` written over them.
std::string head(int fields, const std::map<std::string, std::string>& values = {})
{
    // Every field is present and empty except f1; e.g. head(3, {{"f2","x"}}) gives f1
    // "2024-03-15", f2 "x", f3 "".
    Json j = Json::object();
    for (int n = 1; n <= fields; ++n)
        j["f" + std::to_string(n)] = n == 1 ? "2024-03-15" : "";
    // Overrides may also add keys beyond `fields`, which the refusal tests use for f29 and SQL in
    // a key.
    for (const auto& [k, v] : values)
        j[k] = v;
    return j.dump();
}

// Lines as the editor sends them: one string per column given, keyed "txt"N.
std::string lines(const std::vector<std::vector<std::string>>& rows)
{
    // lines({{"a","b"},{"c"}}) gives [{"txt1":"a","txt2":"b"},{"txt1":"c"}]; columns not given are
    // not sent.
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

// The slots share svc_, the tokens and the module ids, so they depend on running in declaration
// order.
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
    void importStoresEveryRowOrNone();
    void listPagesAreFilteredSortedAndTotalled_data();
    void listPagesAreFilteredSortedAndTotalled();
    void twoPartListSearchesTheHeadsOnly();
    void deletingNeedsTheRightAndAuthorshipAndTakesTheLines();
    void statisticsGroupAndSumUnderTheirCaptions_data();
    void statisticsGroupAndSumUnderTheirCaptions();
    void statisticDefinitionsAreKeptInTheModulesShape();
    void totalsPastTheLargestNumberAreRefused();
    void listCountFollowsEveryWrite();

private:
    // tokens_.at throws for a login that was never signed in.
    Reply as(const std::string& who, Params p) { return modulekit::as(svc_.apiUrl(), tokens_.at(who), std::move(p)); }
    // `fname` is always "someone"; oneSaveStoresEveryFieldAndEchoesThePrintWish shows the stored
    // name comes from the token instead.
    Reply saveOne(const std::string& who, const std::string& method, const std::string& module, const std::string& id,
                  const std::string& jdataf, const std::string& isprint = "yes")
    {
        return as(who, {{"s", method}, {"isprint", isprint}, {"fjzb", module}, {"fname", "someone"},
                        {"jdataf", jdataf}, {"id", id}});
    }
    // Same as saveOne with the lines in jdatas and no print wish.
    Reply saveTwo(const std::string& who, const std::string& method, const std::string& module, const std::string& id,
                  const std::string& jdataf, const std::string& jdatas)
    {
        return as(who, {{"s", method}, {"isprint", "no"}, {"fjzb", module}, {"fname", "someone"},
                        {"jdataf", jdataf}, {"jdatas", jdatas}, {"id", id}});
    }
    // One string per result row, from the first column; values are compared as text.
    std::vector<std::string> sql(const std::string& query) { return dbfile::column(svc_.databasePath(), query); }
    // The document with the highest id, i.e. the last one inserted, assuming ids grow with each
    // insert.
    std::string lastFno() { return sql("SELECT fno FROM document ORDER BY id DESC LIMIT 1").at(0); }
    // Lines come back in line_no order; `column` picks which column of each line is read.
    std::vector<std::string> storedLines(const std::string& fno, const char* column = "txt1")
    {
        return sql(std::string("SELECT ") + column + " FROM doc_line WHERE document_id = (SELECT id FROM document"
                   " WHERE fno = '" + fno + "') ORDER BY line_no");
    }

    // The service under test; its database outlives every slot, so data from one slot is seen by
    // later ones.
    testsupport::ServiceProcess svc_;
    // In-process access to the same database, for bodies over the HTTP layer's limit.
    std::unique_ptr<modulekit::Direct> direct_;
    std::map<std::string, std::string> tokens_;
    // Module ids: a one-part module of account A, two two-part modules of A and one of account B.
    std::string oneA_, twoA_, twoB_, twoA2_;
    // makersDoc_ is maker01's document with f2 "maker"; twoDocB_ is account B's document with one
    // line.
    std::string makersDoc_, twoDoc_, twoDocB_;
    // Set by importStoresEveryRowOrNone and read by the list and statistics slots that follow it.
    std::string listA_;
};

void DocumentsTest::initTestCase()
{
    QVERIFY2(svc_.start(), qPrintable(svc_.errorText()));
    // Each sign-up makes its own account with its user as administrator.
    tokens_["adminA"] = apitest::signUpAndIn(svc_.apiUrl(), "bossalpha", "alpha-pass");
    tokens_["adminB"] = apitest::signUpAndIn(svc_.apiUrl(), "bossbeta", "beta-pass");
    QVERIFY(!tokens_["adminA"].empty() && !tokens_["adminB"].empty());
    // Login, rights and display name: maker01 gets "0,2" and a display name, viewer01 "x",
    // outsider01 "0"; outsider01 is left out of every member list below.
    const std::vector<std::array<std::string, 3>> subUsers = {
        {"maker01", "0,2", u8("开单员").toStdString()}, {"viewer01", "x", ""}, {"outsider01", "0", ""}};
    for (const auto& [login, rights, name] : subUsers) {
        // `sid` "0" adds a new user instead of changing one.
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
    const std::string seedOne = modulekit::seededTemplate(api, tokens_["adminA"], "one");
    const std::string seedTwo = modulekit::seededTemplate(api, tokens_["adminA"], "two");
    // A copy of the seeded template under a title; the last argument is the member list, and twoB_
    // has none.
    oneA_ = modulekit::take(api, tokens_["adminA"], seedOne, "one A", "maker01,viewer01,");
    twoA_ = modulekit::take(api, tokens_["adminA"], seedTwo, "two A", "maker01,viewer01,");
    twoA2_ = modulekit::take(api, tokens_["adminA"], seedTwo, "two A second", "maker01,");
    twoB_ = modulekit::take(api, tokens_["adminB"], seedTwo, "two B");
    QVERIFY(!oneA_.empty() && !twoA_.empty() && !twoA2_.empty() && !twoB_.empty());

    // Kept with f2 "maker" so saveRefusals can check no refused save touched it.
    QCOMPARE(saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, {{"f2", "maker"}})).ret(), 200);
    makersDoc_ = lastFno();
    // Account B's line "秘密商品" lets later slots check that quick input and line reads never cross
    // into it.
    QCOMPARE(saveTwo("adminB", "wdantwo.daninsert", twoB_, "0", head(21),
                     lines({{u8("秘密商品").toStdString(), "B"}})).ret(),
             200);
    twoDocB_ = lastFno();
}

void DocumentsTest::oneSaveStoresEveryFieldAndEchoesThePrintWish()
{
    std::map<std::string, std::string> values;
    // f2 to f28 set to "v2" … "v28", so every field is written and checked.
    for (int n = 2; n <= 28; ++n)
        values["f" + std::to_string(n)] = "v" + std::to_string(n);
    // 2000 characters in f21, where f2 refuses 251 (see saveRefusals), so the length limit differs
    // by field.
    values["f21"] = std::string(2000, 'm');  // memos hold more than a line
    values["f28"] = u8("第一行\n第二行").toStdString();
    const Reply added = saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, values));
    QCOMPARE(added.ret(), 200);
    QCOMPARE(text(added.data()["msg"]), QString("addok"));
    QCOMPARE(text(added.data()["isprint"]), QString("yes"));

    const std::string fno = lastFno();
    // The number is 18 digits starting with the save date.
    QVERIFY2(QRegularExpression("^\\d{18}$").match(QString::fromStdString(fno)).hasMatch(), fno.c_str());
    // Yesterday is accepted too, so a day change between saving and checking does not fail the
    // test.
    QVERIFY(QString::fromStdString(fno).startsWith(QDate::currentDate().toString("yyyyMMdd"))
            || QString::fromStdString(fno).startsWith(QDate::currentDate().addDays(-1).toString("yyyyMMdd")));
    // A query with %1 for the column, filled in by `stored`.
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
    // An update echoes the print wish it was sent, here "no".
    const Reply edited = saveOne("maker01", "wdanone.danupdate", oneA_, fno, head(28, values), "no");
    QCOMPARE(edited.ret(), 200);
    QCOMPARE(text(edited.data()["msg"]), QString("editok"));
    QCOMPARE(text(edited.data()["isprint"]), QString("no"));
    QCOMPARE(stored("f2"), QString("changed"));
    // The author stays maker01 after the author's own update.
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

    // A head that saves when nothing else is wrong, so each row isolates one cause.
    const QString ok = QString::fromStdString(head(28));
    const QString noAdd = u8("你没有【增加权限】，请联系您的账本管理员分配权限。");
    const QString badDate = u8("日期格式不正确，正确的日期格式是这样的：2018-08-18");
    // viewer01 is a member of oneA_ but its rights "x" lack the add right.
    QTest::addRow("making out without the right") << "viewer01" << "wdanone.daninsert" << "oneA" << "0" << ok << 403 << noAdd;
    QTest::addRow("making out outside the members")
        << "outsider01" << "wdanone.daninsert" << "oneA" << "0" << ok << 403
        << u8("你不是该模块成员，请联系您的账本管理员分配。");
    // adminB's account does not contain oneA_, so the module does not exist for it.
    QTest::addRow("making out in another account's module")
        << "adminB" << "wdanone.daninsert" << "oneA" << "0" << ok << 410 << u8("模块不存在");
    // A one-part method on a two-part module is answered as no such module.
    QTest::addRow("one-part save into a two-part module")
        << "adminA" << "wdanone.daninsert" << "twoA" << "0" << ok << 410 << u8("模块不存在");
    // viewer01 is neither the author of maker01's document nor an administrator.
    QTest::addRow("changing another user's document")
        << "viewer01" << "wdanone.danupdate" << "oneA" << "maker" << ok << 403
        << u8("只有管理员才能修改、删除他人记账");
    QTest::addRow("changing a document that is not there")
        << "adminA" << "wdanone.danupdate" << "oneA" << "202401010000001234" << ok << 410 << u8("单据不存在");
    // 2023 is not a leap year, so a well-formed 29 February is refused too.
    QTest::addRow("no such day") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                 << QString::fromStdString(head(28, {{"f1", "2023-02-29"}})) << 400 << badDate;
    QTest::addRow("date written otherwise") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                            << QString::fromStdString(head(28, {{"f1", "2024/03/15"}})) << 400 << badDate;
    QTest::addRow("empty date") << "maker01" << "wdanone.daninsert" << "oneA" << "0"
                                << QString::fromStdString(head(28, {{"f1", ""}})) << 400 << badDate;
    // One-part documents have f1 to f28; f29 is outside.
    QTest::addRow("a field the type does not have")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0" << QString::fromStdString(head(28, {{"f29", "x"}}))
        << 400 << u8("参数错误：jdataf");
    QTest::addRow("SQL in a field key")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0"
        << QString::fromStdString(head(28, {{"f2) VALUES ('x'); DROP TABLE document; --", "x"}})) << 400
        << u8("参数错误：jdataf");
    // A number where text is expected refuses the whole jdataf.
    QTest::addRow("a field that is not text")
        << "maker01" << "wdanone.daninsert" << "oneA" << "0" << R"({"f1":"2024-03-15","f2":12})" << 400
        << u8("参数错误：jdataf");
    // 251 characters in the single-line f2; the message names f2 instead of jdataf.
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
    // "maker" stands for maker01's document, whose number is known only at run time.
    const std::string docId = id == "maker" ? makersDoc_ : id.toStdString();
    // The count with the latest update time catches both an inserted row and a changed one.
    const std::string countSql = "SELECT count(*) || '/' || coalesce(max(updated_at), '') FROM document";
    const auto before = sql(countSql);
    const Reply r = saveOne(caller.toStdString(), method.toStdString(), modules.at(module), docId, jdataf.toStdString());
    QCOMPARE(r.ret(), ret);
    QCOMPARE(QString::fromStdString(r.msg()), message);
    // A refused save leaves the table exactly as before.
    QCOMPARE(sql(countSql), before);
    // Even a refused update of maker01's own document left its f2 untouched.
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + makersDoc_ + "'"), std::vector<std::string>{"maker"});
}

void DocumentsTest::quickInputOffersDistinctEarlierValuesMostRecentFirst()
{
    // Two rows for 华东贸易公司, one without 公司 and one with an empty name, to test distinct values, the
    // filter and the skipping of empty ones.
    const std::vector<std::pair<std::string, std::string>> customers = {
        {u8("华东贸易公司").toStdString(), "021-1"}, {u8("华北公司").toStdString(), "010-1"},
        {u8("华东贸易公司").toStdString(), "021-1"}, {u8("个人客户").toStdString(), ""},
        {"", "no name"}, {u8("华南公司").toStdString(), "020-1"}};
    for (const auto& [name, phone] : customers)
        QCOMPARE(saveOne("maker01", "wdanone.daninsert", oneA_, "0", head(28, {{"f4", name}, {"f9", phone}})).ret(), 200);

    // viewer01 may read though it cannot add; xkey joins the fields with "^".
    const Reply r = as("viewer01", {{"s", "Wdanone.getquitdanf"}, {"xkey", "f4^f9"}, {"xlike", u8("公司").toStdString()},
                                    {"fjzb", oneA_}});
    QCOMPARE(r.ret(), 200);
    QCOMPARE(text(r.data()["xkey"]), QString("f4^f9"));
    // Most recent first, each value once: 华南公司 was saved last, 华东贸易公司 last on the third save, 华北公司
    // on the second; 个人客户 lacks 公司 and the empty name is left out.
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
    // "100%" offers only "100%cotton", not "100xcotton", so % is not a wildcard.
    QTest::addRow("percent sign") << "100%" << QStringList{"100%cotton"};
    // "a_b" does not match "axb", so _ is not a single-character wildcard either.
    QTest::addRow("underscore") << "a_b" << QStringList{"a_b"};
    QTest::addRow("backslash") << "c\\d" << QStringList{"c\\d"};
    QTest::addRow("quote") << "o'k" << QStringList{"o'k"};
    // With nothing typed, every earlier non-empty f7 of oneA_ comes back newest first, down to
    // "v7" from oneSaveStoresEveryFieldAndEchoesThePrintWish.
    QTest::addRow("nothing typed, earlier documents too") << "" << QStringList{"o'k", "c\\d", "axb", "a_b", "100xcotton", "100%cotton", "v7"};
}

void DocumentsTest::quickInputTakesTheTypedTextLiterally()
{
    QFETCH(QString, xlike);
    QFETCH(QStringList, offered);
    // Static so the six documents are saved once for all rows, since the database persists between
    // rows.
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
    // The order of `got` is compared, so the newest-first order matters.
    for (const auto& item : r.data()["items"])
        got << text(item["f7"]);
    QCOMPARE(got, offered);
}

void DocumentsTest::quickInputRefusesKeysOutsideTheWhitelist_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("xkey");
    // Each key must be an exact field name of the type: f1 to f21 for two-part heads, no leading
    // zeros, none twice, not empty.
    QTest::addRow("SQL after a key") << "Wdanone.getquitdanf" << "oneA" << "f2 FROM document; DROP TABLE document; --";
    QTest::addRow("SQL as a second key") << "Wdanone.getquitdanf" << "oneA" << "f2^(SELECT pwd_hash FROM app_user)";
    QTest::addRow("a key twice") << "Wdanone.getquitdanf" << "oneA" << "f2^f2";
    QTest::addRow("beyond the type's fields") << "Wdantwo.getquitdanf" << "twoA" << "f22";
    QTest::addRow("a column key for a head") << "Wdanone.getquitdanf" << "oneA" << "txt1";
    QTest::addRow("a leading zero") << "Wdanone.getquitdanf" << "oneA" << "f02";
    QTest::addRow("nothing") << "Wdanone.getquitdanf" << "oneA" << "";
    // Line quick input (getquitdans) takes only txt keys, head quick input only f keys.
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
    // The table still answers, so nothing in the keys ran as SQL.
    QVERIFY(!sql("SELECT count(*) FROM document").empty());
}

void DocumentsTest::twoSaveKeepsLinesAfterALineWithoutAName()
{
    // The third line has an empty first column; it is dropped and the fourth is kept after it.
    const std::string rows = lines({{"apple", "red", "kg", "2", "3.5", "7"},
                                    {"pear", "", "kg", "1", "4", "4"},
                                    {"", "left without a name", "", "9"},
                                    {"plum", "", "box", "3", "2", "6"}});
    const Reply added = saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f2", "shop"}, {"f6", "17"}}), rows);
    QCOMPARE(added.ret(), 200);
    QCOMPARE(text(added.data()["msg"]), QString("addok"));
    const std::string fno = lastFno();
    // Lines are renumbered 1 to 3 with no gap where the unnamed line was.
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"apple", "pear", "plum"}));
    QCOMPARE(storedLines(fno, "line_no"), (std::vector<std::string>{"1", "2", "3"}));

    // viewer01 may read lines of a member module it cannot add to.
    const Reply plain = as("viewer01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", fno}});
    QCOMPARE(plain.ret(), 200);
    const Json& items = plain.data()["items"];
    QCOMPARE(int(items.size()), 3);
    for (const auto& item : items) {
        // Each line comes back with all 21 columns, keyed txt1 to txt21 in that order.
        QCOMPARE(int(item.size()), 21);
        int n = 0;
        for (auto it = item.begin(); it != item.end(); ++it)
            QCOMPARE(QString::fromStdString(it.key()), QString("txt%1").arg(++n));
    }
    // The third stored line is plum, the line after the dropped one.
    QCOMPARE(text(items[2]["txt1"]), QString("plum"));
    QCOMPARE(text(items[2]["txt6"]), QString("6"));
    // Without isedit the reply carries no layout.
    QVERIFY(!plain.data().contains("mjson"));

    // isedit "yes" adds the module's layout fields; layoutProblem returns an empty string when the
    // layout fits type "two".
    const Reply forEditor = as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", fno}, {"isedit", "yes"}});
    QCOMPARE(forEditor.ret(), 200);
    QCOMPARE(QString::fromStdString(modulekit::layoutProblem(forEditor.data(), "two")), QString());
    for (const char* key : {"mprint", "mwidth", "mheight", "gmheight", "mbtn", "musers", "mclass", "madmin", "mtitle"})
        QVERIFY2(forEditor.data().contains(key), key);
    QCOMPARE(text(forEditor.data()["isedit"]), QString("yes"));
    // The lines are the same as in the plain read.
    QCOMPARE(forEditor.data()["items"], items);
}

void DocumentsTest::twoUpdateReplacesEveryLineOrNothing()
{
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f2", "first"}}),
                     lines({{"a"}, {"b"}, {"c"}, {"d"}}))
                 .ret(),
             200);
    const std::string fno = lastFno();

    // Four lines become two: an update replaces the lines, it does not merge them.
    const Reply edited = saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f2", "second"}}),
                                 lines({{"x", "1"}, {"y", "2"}}));
    QCOMPARE(edited.ret(), 200);
    QCOMPARE(text(edited.data()["msg"]), QString("editok"));
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"x", "y"}));
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + fno + "'"), std::vector<std::string>{"second"});

    // A refused update leaves head and lines as they were.
    Json broken = Json::parse(lines({{"p"}, {"q"}}));
    // txt22 is beyond the 21 columns, so the whole update is refused.
    broken.push_back({{"txt22", "no such column"}});
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f2", "third"}}), broken.dump()).ret(), 400);
    // Month 13 refuses the update though the lines are fine.
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21, {{"f1", "2024-13-01"}}), lines({{"p"}})).ret(),
             400);
    // A line text of 1001 characters is over the limit and refuses the update.
    QCOMPARE(saveTwo("maker01", "wdantwo.danupdate", twoA_, fno, head(21), lines({{std::string(1001, 'x')}})).ret(), 400);
    // After three refused updates the lines and head are those of the last good one.
    QCOMPARE(storedLines(fno), (std::vector<std::string>{"x", "y"}));
    QCOMPARE(sql("SELECT f2 FROM document WHERE fno = '" + fno + "'"), std::vector<std::string>{"second"});

    // At most 1000 lines; the body is over what the HTTP layer takes, so it goes in-process.
    std::vector<std::vector<std::string>> many(1001, std::vector<std::string>{"n"});
    // 1001 lines are refused; the same request with 1000 lines is accepted.
    QCOMPARE(direct_->call(tokens_["maker01"], {{"s", "wdantwo.danupdate"}, {"isprint", "no"}, {"fjzb", twoA_},
                                                {"jdataf", head(21)}, {"jdatas", lines(many)}, {"id", fno}})
                 .ret(),
             400);
    many.pop_back();
    QCOMPARE(direct_->call(tokens_["maker01"], {{"s", "wdantwo.danupdate"}, {"isprint", "no"}, {"fjzb", twoA_},
                                                {"jdataf", head(21)}, {"jdatas", lines(many)}, {"id", fno}})
                 .ret(),
             200);
    // All 1000 lines are stored in one document.
    QCOMPARE(sql("SELECT count(*) FROM doc_line WHERE document_id = (SELECT id FROM document WHERE fno = '" + fno + "')"),
             std::vector<std::string>{"1000"});

    // Not the author and no administrator: refused, nothing changed.
    QCOMPARE(saveTwo("viewer01", "wdantwo.danupdate", twoA_, fno, head(21), lines({{"z"}})).ret(), 403);
    // The refused update by viewer01 left all 1000 lines.
    QCOMPARE(storedLines(fno).size(), size_t(1000));
}

void DocumentsTest::lineQuickInputComesFromTheAccountsOwnLines()
{
    // An A line with "秘密", while account B's line "秘密商品" also contains it.
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21),
                     lines({{u8("秘密配方").toStdString(), "1kg", "bag", "1", "9.9"}}))
                 .ret(),
             200);
    // Four line columns are asked for; only those come back in each item.
    const Reply r = as("maker01", {{"s", "Wdantwo.getquitdans"}, {"xkey", "txt1^txt2^txt3^txt5"},
                                   {"xlike", u8("秘密").toStdString()}, {"fjzb", twoA_}});
    QCOMPARE(r.ret(), 200);
    QCOMPARE(text(r.data()["xkey"]), QString("txt1^txt2^txt3^txt5"));
    // Account B's "秘密商品" stays in account B.
    QCOMPARE(r.data()["items"],
             Json::parse(u8(R"([{"txt1":"秘密配方","txt2":"1kg","txt3":"bag","txt5":"9.9"}])").toStdString()));

    // "sho" finds the head "shop" from twoSaveKeepsLinesAfterALineWithoutAName.
    const Reply heads = as("maker01", {{"s", "Wdantwo.getquitdanf"}, {"xkey", "f2"}, {"xlike", "sho"}, {"fjzb", twoA_}});
    QCOMPARE(heads.ret(), 200);
    QCOMPARE(heads.data()["items"], Json::parse(R"([{"f2":"shop"}])"));
}

void DocumentsTest::linesAreReadOnlyWithinTheModuleOfTheDocument()
{
    // B's document through B's module id, A's module id, and another module of A.
    QCOMPARE(as("adminA", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoB_}, {"fno", twoDocB_}}).ret(), 410);
    // Through A's own module the document is simply not there, so nothing shows B's document
    // exists.
    const Reply viaOwnModule = as("adminA", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA_}, {"fno", twoDocB_}});
    QCOMPARE(viaOwnModule.ret(), 410);
    QCOMPARE(QString::fromStdString(viaOwnModule.msg()), u8("单据不存在"));
    // Id "0" in an update names no document and gets 410, not an insert.
    QCOMPARE(saveTwo("adminA", "wdantwo.danupdate", twoA_, "0", head(21), lines({{"z"}})).ret(), 410);
    QCOMPARE(saveTwo("adminA", "wdantwo.danupdate", twoA_, twoDocB_, head(21), lines({{"z"}})).ret(), 410);
    // The refused update left B's line as it was.
    QCOMPARE(storedLines(twoDocB_), std::vector<std::string>{u8("秘密商品").toStdString()});
    // The oldest document of twoA_, read below through twoA2_, which is of the same type and
    // account.
    const std::string doc = sql("SELECT fno FROM document WHERE module_id = (SELECT id FROM module WHERE mjzb = '" + twoA_
                                + "') ORDER BY id LIMIT 1")
                                .at(0);
    // A document is read only through its own module, even another two-part module of the same
    // account.
    QCOMPARE(as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", twoA2_}, {"fno", doc}}).ret(), 410);
    // A two-part read of a one-part module is refused as well.
    QCOMPARE(as("maker01", {{"s", "Wdantwo.getdansitem"}, {"fjzb", oneA_}, {"fno", makersDoc_}}).ret(), 410);
}

void DocumentsTest::importStoresEveryRowOrNone()
{
    // A fresh one-part module, so its documents come only from this import.
    listA_ = modulekit::take(svc_.apiUrl(), tokens_["adminA"], modulekit::seededTemplate(svc_.apiUrl(), tokens_["adminA"], "one"),
                             "list A", "maker01,viewer01,");
    QVERIFY(!listA_.empty());
    // Each row names its module; "fname" is sent but the stored name comes from the token.
    auto row = [&](const std::string& date, const std::string& name, const std::string& amount) {
        return Json{{"f1", date}, {"f2", name}, {"f3", amount}, {"fjzb", listA_}, {"fname", "ignored"}};
    };
    // Five rows over three months; "abc" is not a number, which the list and statistics tests rely
    // on.
    Json rows = Json::array({row("2024-01-01", "Ann", "10"), row("2024-01-05", "Bob", "2.5"),
                             row("2024-02-03", "Bob", "abc"), row("2024-02-04", "Cat", "100"),
                             row("2024-03-05", "Ann", "7")});
    auto import = [&](const std::string& who, const Json& jdata, const std::string& page = "50") {
        return as(who, {{"s", "wdanone.danexcel"}, {"page", page}, {"jdata", jdata.dump()}});
    };
    const auto count = [&] { return sql("SELECT count(*) FROM document d JOIN module m ON m.id = d.module_id WHERE m.mjzb = '" + listA_ + "'"); };

    // maker01's rights "0,2" lack the "4" that importing needs.
    QCOMPARE(import("maker01", rows).ret(), 403);  // no "4"
    Json badDate = rows;
    // 30 February refuses the whole batch, not just that row.
    badDate[2]["f1"] = "2024-02-30";
    QCOMPARE(import("adminA", badDate).ret(), 400);
    Json twoModules = rows;
    // All rows of one import must name the same module.
    twoModules[1]["fjzb"] = oneA_;
    QCOMPARE(import("adminA", twoModules).ret(), 400);
    Json sqlKey = rows;
    sqlKey[4]["f3 = 0; --"] = "x";
    QCOMPARE(import("adminA", sqlKey).ret(), 400);
    Json tooMany = Json::array();
    // 51 rows in one request are refused.
    for (int i = 0; i < 51; ++i)
        tooMany.push_back(row("2024-01-01", "x", "1"));
    QCOMPARE(import("adminA", tooMany).ret(), 400);
    // Account B's import names A's module and gets 410.
    QCOMPARE(import("adminB", rows).ret(), 410);
    // None of the refused imports stored even one row.
    QCOMPARE(count(), std::vector<std::string>{"0"});

    const Reply done = import("adminA", rows);
    QCOMPARE(done.ret(), 200);
    QCOMPARE(text(done.data()["msg"]), QString("addok"));
    QVERIFY(done.data()["page"].is_number());
    // The `page` sent comes back as a number.
    QCOMPARE(done.data()["page"].get<int>(), 50);
    QCOMPARE(count(), std::vector<std::string>{"5"});
    // Every imported document has the importing administrator as author and name.
    QCOMPARE(sql("SELECT DISTINCT fuser || '/' || fname FROM document d JOIN module m ON m.id = d.module_id WHERE m.mjzb = '"
                 + listA_ + "'"),
             std::vector<std::string>{"bossalpha/bossalpha"});

    // Numbers of documents made within one second share their time part: 500 of them in a few
    // requests meet taken numbers and still all get stored. Pages of 50 rows are over what the
    // HTTP layer takes, so they go in-process.
    const std::string bulk = modulekit::take(svc_.apiUrl(), tokens_["adminA"], modulekit::seededTemplate(svc_.apiUrl(), tokens_["adminA"], "one"), "bulk");
    // 50 rows with the same date and module, sent ten times.
    Json page = Json::array();
    for (int i = 0; i < 50; ++i)
        page.push_back({{"f1", "2024-05-01"}, {"f2", "bulk"}, {"fjzb", bulk}});
    // p = 50, 100, … 500: ten requests of 50 rows each.
    for (int p = 50; p <= 500; p += 50)
        QCOMPARE(direct_->call(tokens_["adminA"], {{"s", "wdanone.danexcel"}, {"page", std::to_string(p)}, {"jdata", page.dump()}})
                     .ret(),
                 200);
    // All 500 documents stored, despite numbers clashing within one second.
    QCOMPARE(sql("SELECT count(*) FROM document d JOIN module m ON m.id = d.module_id WHERE m.mjzb = '" + bulk + "'"),
             std::vector<std::string>{"500"});
}

void DocumentsTest::listPagesAreFilteredSortedAndTotalled_data()
{
    QTest::addColumn<QStringList>("params");  // besides fjzb, token and method
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("xnum");
    QTest::addColumn<QString>("xsum");
    QTest::addColumn<QStringList>("f3");      // of the rows returned, in order
    // The whole year with empty conditions, shared by most rows.
    const QStringList year{"sdate=2024-01-01", "edate=2024-12-31", "xkey1=", "xkey2="};
    // Two per page, newest first: 7 then 100; 3 pages for 5 rows; f3 total 10 + 2.5 + 100 + 7 =
    // 119.5, "abc" adding nothing.
    QTest::addRow("first page, newest first, total of f3") << (year + QStringList{"page=1", "perpage=2", "xsort=0", "xsum=f3"})
                                                          << 1 << 3 << "119.5" << QStringList{"7", "100"};
    QTest::addRow("oldest first") << (year + QStringList{"page=1", "perpage=2", "xsort=1", "xsum=0"}) << 1 << 3 << "0"
                                  << QStringList{"10", "2.5"};
    // Page 99 becomes the last, page 3, holding the oldest row, 10.
    QTest::addRow("a page past the end is the last") << (year + QStringList{"page=99", "perpage=2", "xsort=0", "xsum=f3"})
                                                     << 3 << 3 << "119.5" << QStringList{"10"};
    // perpage 0 is raised to 1, so 5 pages and only the newest row.
    QTest::addRow("per page clamped") << (year + QStringList{"page=1", "perpage=0", "xsort=0", "xsum=0"}) << 1 << 5 << "0"
                                      << QStringList{"7"};
    // A non-numeric perpage takes a default that holds all five rows on one page.
    QTest::addRow("per page not a number takes the default") << (year + QStringList{"page=1", "perpage=abc", "xsort=0", "xsum=0"})
                                                             << 1 << 1 << "0" << QStringList{"7", "100", "abc", "2.5", "10"};
    // February only: "abc" on the 3rd, 100 on the 4th; total 100.
    QTest::addRow("dates") << QStringList{"sdate=2024-02-01", "edate=2024-02-29", "page=1", "perpage=20", "xsort=1", "xsum=f3"}
                           << 1 << 1 << "100" << QStringList{"abc", "100"};
    // "Bob" finds his two rows; xsum "fname" sums no numbers and gives "0".
    QTest::addRow("search") << (year + QStringList{"xlike=Bob", "page=1", "perpage=20", "xsort=1", "xsum=fname"}) << 1 << 1
                            << "0" << QStringList{"2.5", "abc"};
    // f3 > 5 keeps 10, 100 and 7; compared as text "10" would fall below "5", so 10 shows numbers
    // are compared as numbers. Total 117.
    QTest::addRow("numbers compared as numbers") << QStringList{"sdate=2024-01-01", "edate=2024-12-31", "xkey1=f3!*>!*5",
                                                                "xkey2=", "page=1", "perpage=20", "xsort=1", "xsum=f3"}
                                                 << 1 << 1 << "117" << QStringList{"10", "100", "7"};
    // xkey1 without the first separator; f2 = Ann and f3 <> 7 leave only the 10.
    QTest::addRow("two conditions, the second form") << QStringList{"sdate=2024-01-01", "edate=2024-12-31", "xkey1=f2=!*Ann",
                                                                    "xkey2=f3<>!*7", "page=1", "perpage=20", "xsort=1",
                                                                    "xsum=0"}
                                                     << 1 << 1 << "0" << QStringList{"10"};
    // An empty field name drops the condition and all five rows come back.
    QTest::addRow("no field chosen") << QStringList{"sdate=2024-01-01", "edate=2024-12-31", "xkey1=!*=!*5", "page=1",
                                                    "perpage=20", "xsort=1", "xsum=0"}
                                     << 1 << 1 << "0" << QStringList{"10", "2.5", "abc", "100", "7"};
    // An empty range still reports one page and a total of 0.
    QTest::addRow("nothing found still has one page") << QStringList{"sdate=2030-01-01", "edate=2030-12-31", "page=1",
                                                                     "perpage=20", "xsort=0", "xsum=f3"}
                                                      << 1 << 1 << "0" << QStringList{};
}

void DocumentsTest::listPagesAreFilteredSortedAndTotalled()
{
    QFETCH(QStringList, params);
    QFETCH(int, page);
    QFETCH(int, xnum);
    QFETCH(QString, xsum);
    QFETCH(QStringList, f3);
    Params p{{"s", "Wdanone.getDanfpage"}, {"fjzb", listA_}};
    // Split at the first '=' only, so "xkey1=f2=!*Ann" gives key xkey1 and value "f2=!*Ann".
    for (const QString& kv : params)
        p.emplace_back(kv.section('=', 0, 0).toStdString(), kv.section('=', 1).toStdString());
    const Reply r = as("viewer01", p);
    QCOMPARE(r.ret(), 200);
    QVERIFY(r.data()["page"].is_number() && r.data()["xnum"].is_number());
    QCOMPARE(r.data()["page"].get<int>(), page);
    QCOMPARE(r.data()["xnum"].get<int>(), xnum);
    QCOMPARE(text(r.data()["xsum"]), xsum);
    QStringList got;
    for (const auto& item : r.data()["items"]) {
        QVERIFY(item["id"].is_number());
        // The id and three more keys with the 28 fields.
        QCOMPARE(int(item.size()), 4 + 28);
        got << text(item["f3"]);
    }
    QCOMPARE(got, f3);
}

void DocumentsTest::twoPartListSearchesTheHeadsOnly()
{
    // The head holds "headword", the only line "lineword".
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA2_, "0", head(21, {{"f2", "headword"}, {"f6", "3"}}),
                     lines({{"lineword"}}))
                 .ret(),
             200);
    auto list = [&](const std::string& xlike, const std::string& xkey1 = "") {
        return as("maker01", {{"s", "Wdantwo.getDanfpage"}, {"page", "1"}, {"perpage", "20"}, {"sdate", "2024-01-01"},
                              {"edate", "2024-12-31"}, {"fjzb", twoA2_}, {"xlike", xlike}, {"xkey1", xkey1},
                              {"xkey2", ""}, {"xsort", "0"}, {"xsum", "f6"}});
    };
    const Reply found = list("headword");
    QCOMPARE(found.ret(), 200);
    QCOMPARE(int(found.data()["items"].size()), 1);
    QCOMPARE(int(found.data()["items"][0].size()), 4 + 21);
    QCOMPARE(text(found.data()["xsum"]), QString("3"));
    // A search does not look in the lines.
    QCOMPARE(int(list("lineword").data()["items"].size()), 0);
    // A condition on fname matches the display name of maker01.
    QCOMPARE(int(list("", "fname=!*" + u8("开单员").toStdString()).data()["items"].size()), 1);
    // f22 is beyond the two-part heads, and line columns cannot be conditions of the list.
    QCOMPARE(list("", "f22=!*x").ret(), 400);
    QCOMPARE(list("", "txt1=!*lineword").ret(), 400);
}

void DocumentsTest::deletingNeedsTheRightAndAuthorshipAndTakesTheLines()
{
    auto del = [&](const std::string& who, const std::string& method, const std::string& module, const std::string& fno) {
        return as(who, {{"s", method}, {"fjzb", module}, {"id", fno}});
    };
    QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21), lines({{"a"}, {"b"}})).ret(), 200);
    const std::string mine = lastFno();
    QCOMPARE(saveTwo("adminA", "wdantwo.daninsert", twoA_, "0", head(21), lines({{"c"}})).ret(), 200);
    const std::string admins = lastFno();

    // viewer01 lacks the delete right.
    QCOMPARE(QString::fromStdString(del("viewer01", "Wdantwo.dandelete", twoA_, mine).msg()),
             u8("你没有【删除权限】，请联系您的账本管理员分配权限。"));
    // maker01 may delete only its own documents; this one is the administrator's.
    QCOMPARE(QString::fromStdString(del("maker01", "Wdantwo.dandelete", twoA_, admins).msg()),
             u8("只有管理员才能修改、删除他人记账"));
    QCOMPARE(del("adminB", "Wdantwo.dandelete", twoA_, mine).ret(), 410);
    // maker01's document through a one-part module of the same account: not there.
    QCOMPARE(del("maker01", "Wdanone.dandelete", oneA_, mine).ret(), 410);   // not a document of that module
    // All refused deletes left both lines of maker01's document.
    QCOMPARE(storedLines(mine).size(), size_t(2));

    const Reply gone = del("maker01", "Wdantwo.dandelete", twoA_, mine);
    QCOMPARE(gone.ret(), 200);
    QCOMPARE(text(gone.data()["msg"]), QString("delok"));
    QCOMPARE(sql("SELECT count(*) FROM document WHERE fno = '" + mine + "'"), std::vector<std::string>{"0"});
    // No line is left whose document is gone, so deleting takes the lines with it.
    QCOMPARE(sql("SELECT count(*) FROM doc_line l LEFT JOIN document d ON d.id = l.document_id WHERE d.id IS NULL"),
             std::vector<std::string>{"0"});
    QCOMPARE(del("adminA", "Wdantwo.dandelete", twoA_, admins).ret(), 200);
    // Deleting the same document twice gives 410 the second time.
    QCOMPARE(del("adminA", "Wdantwo.dandelete", twoA_, admins).ret(), 410);
}

void DocumentsTest::statisticsGroupAndSumUnderTheirCaptions_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("xgroup");
    QTest::addColumn<QString>("xkey1");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("items");   // expected rows, or the refusal's message
    // From listA_: January 10 + 2.5 = 12.5, February 100 with "abc" adding nothing, March 7.
    QTest::addRow("by month") << "wdanone.getchart"
                              << u8(R"j({"title":"t","group":{"DATE_FORMAT(f1,'%Y-%m')":"月份"},"sum":{"f3":"金额"},"x":"月份","y":"金额"})j")
                              << "" << 200
                              << u8(R"([{"月份":"2024-01","金额":"12.5"},{"月份":"2024-02","金额":"100"},{"月份":"2024-03","金额":"7"}])");
    // f3 > 5 keeps Ann's 10 and 7 (17) and Cat's 100; Bob has none left.
    QTest::addRow("by name and year, filtered") << "wdanone.getchart"
                                                << u8(R"j({"title":"t","group":{"f2":"客户","DATE_FORMAT(f1,'%Y')":"年"},"sum":{"f3":"金额"},"x":"客户","y":"金额"})j")
                                                << "f3>!*5" << 200
                                                << u8(R"([{"客户":"Ann","年":"2024","金额":"17"},{"客户":"Cat","年":"2024","金额":"100"}])");
    // Without sums each group shows once, here the three names.
    QTest::addRow("no sums") << "wdanone.getchart" << u8(R"({"title":"t","group":{"f2":"客户"},"sum":{},"x":"客户","y":""})") << ""
                             << 200 << u8(R"([{"客户":"Ann"},{"客户":"Bob"},{"客户":"Cat"}])");
    // A caption used for both a group and a sum is refused.
    QTest::addRow("one caption twice") << "wdanone.getchart" << u8(R"({"title":"t","group":{"f2":"客户"},"sum":{"f3":"客户"}})")
                                       << "" << 400 << u8("统计设置里有重名的列，请修改后再试");
    QTest::addRow("SQL as a group") << "wdanone.getchart" << R"({"title":"t","group":{"f2 UNION SELECT pwd_hash FROM app_user":"x"}})"
                                    << "" << 400 << u8("参数错误：xgroup");
    // Only the month and year forms of DATE_FORMAT are accepted; '%d' is refused.
    QTest::addRow("another date expression") << "wdanone.getchart" << R"j({"title":"t","group":{"DATE_FORMAT(f1,'%d')":"x"}})j" << ""
                                             << 400 << u8("参数错误：xgroup");
    QTest::addRow("no group") << "wdanone.getchart" << R"({"title":"t","group":{},"sum":{"f3":"s"}})" << "" << 400
                              << u8("参数错误：xgroup");
    QTest::addRow("SQL in a condition") << "wdanone.getchart" << u8(R"({"title":"t","group":{"f2":"客户"}})")
                                        << "f2 OR 1=1 --!*=!*x" << 400 << u8("参数错误：xkey1");
    // ">=" is outside the accepted operators, though ">" is accepted.
    QTest::addRow("an operator outside the list") << "wdanone.getchart" << u8(R"({"title":"t","group":{"f2":"客户"}})")
                                                  << "f3>=!*1" << 400 << u8("参数错误：xkey1");
    // Lines with txt2 "stat": apple 2 + 3 = 5 and 7 + 10.5 = 17.5, pear 1 and 4; the apple line
    // marked "other" is left out.
    QTest::addRow("lines by product") << "wdantwo.getchartsub"
                                      << u8(R"({"title":"t","group":{"txt1":"商品"},"sum":{"txt4":"数量","txt6":"金额"},"x":"商品","y":"金额"})")
                                      << "txt2=!*stat" << 200
                                      << u8(R"([{"商品":"apple","数量":"5","金额":"17.5"},{"商品":"pear","数量":"1","金额":"4"}])");
    // Heads with f7 "stat": 14 + 7.5 = 21.5.
    QTest::addRow("heads of two-part documents") << "wdantwo.getchart"
                                                 << u8(R"({"title":"t","group":{"f7":"经手人"},"sum":{"f6":"合计"}})")
                                                 << "f7=!*stat" << 200 << u8(R"([{"经手人":"stat","合计":"21.5"}])");
    QTest::addRow("line columns are no head sums") << "wdantwo.getchart" << u8(R"({"title":"t","group":{"f7":"x"},"sum":{"txt6":"y"}})")
                                                   << "" << 400 << u8("参数错误：xgroup");
}

void DocumentsTest::statisticsGroupAndSumUnderTheirCaptions()
{
    QFETCH(QString, method);
    QFETCH(QString, xgroup);
    QFETCH(QString, xkey1);
    QFETCH(int, ret);
    QFETCH(QString, items);
    // Static so the two two-part documents are saved once across all rows.
    static bool stored = false;
    if (!stored) {
        QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f6", "14"}, {"f7", "stat"}}),
                         lines({{"apple", "stat", "kg", "2", "3.5", "7"}, {"pear", "stat", "kg", "1", "4", "4"}, {"apple", "other", "kg", "9", "1", "9"}}))
                     .ret(),
                 200);
        QCOMPARE(saveTwo("maker01", "wdantwo.daninsert", twoA_, "0", head(21, {{"f6", "7.5"}, {"f7", "stat"}}),
                         lines({{"apple", "stat", "kg", "3", "3.5", "10.5"}}))
                     .ret(),
                 200);
        stored = true;
    }
    // One-part methods read listA_, two-part ones twoA_.
    const bool one = method.startsWith("wdanone");
    const Reply r = as("viewer01", {{"s", method.toStdString()}, {"xgroup", xgroup.toStdString()}, {"sdate", "2024-01-01"},
                                    {"edate", "2024-12-31"}, {"fjzb", one ? listA_ : twoA_}, {"xkey1", xkey1.toStdString()},
                                    {"xkey2", ""}});
    QCOMPARE(r.ret(), ret);
    if (ret == 200)
        QCOMPARE(r.data()["items"], Json::parse(items.toStdString()));
    else
        QCOMPARE(QString::fromStdString(r.msg()), items);
}

void DocumentsTest::statisticDefinitionsAreKeptInTheModulesShape()
{
    auto read = [&](const std::string& module) {
        // `mselect` names the columns to return.
        return as("viewer01", {{"s", "Wmoban.getmobselect"}, {"mjzb", module}, {"mselect", "id,mjson,mselect"}});
    };
    const Reply fresh = read(oneA_);
    QCOMPARE(fresh.ret(), 200);
    QCOMPARE(text(fresh.data()["id"]), QString::fromStdString(oneA_));
    QVERIFY(fresh.data()["mjson"].contains("f28"));
    // A one-part module starts with an empty list of statistics; a two-part one with farr and
    // sarr.
    QCOMPARE(fresh.data()["mselect"], Json::array());
    QCOMPARE(read(twoA_).data()["mselect"], Json::parse(R"({"farr":[],"sarr":[]})"));
    // Columns outside the allowed ones are refused.
    QCOMPARE(as("viewer01", {{"s", "Wmoban.getmobselect"}, {"mjzb", oneA_}, {"mselect", "mprint"}}).ret(), 400);

    const std::string defs = u8(R"j([{"title":"月报","group":{"DATE_FORMAT(f1,'%Y-%m')":"月份"},"sum":{"f3":"金额"},"x":"月份","y":"金额"}])j").toStdString();
    // viewer01 may save statistics; the reply echoes `fmsg` as its message.
    const Reply saved = as("viewer01", {{"s", "Wmoban.updatemselect"}, {"fjzb", oneA_}, {"mselect", defs},
                                        {"fmsg", u8("保存成功！").toStdString()}});
    QCOMPARE(saved.ret(), 200);
    QCOMPARE(text(saved.data()["msg"]), u8("保存成功！"));
    QCOMPARE(read(oneA_).data()["mselect"], Json::parse(defs));

    // The shape of the other type, or no list at all, is refused and the set kept.
    for (const std::string& wrong : {std::string(R"({"farr":[],"sarr":[]})"), std::string(R"({"a":1})"), std::string("[1]")})
        QCOMPARE(as("viewer01", {{"s", "Wmoban.updatemselect"}, {"fjzb", oneA_}, {"mselect", wrong}, {"fmsg", "x"}}).ret(), 400);
    // A one-part list sent for a two-part module is refused.
    QCOMPARE(as("viewer01", {{"s", "Wmoban.updatemselect"}, {"fjzb", twoA_}, {"mselect", defs}, {"fmsg", "x"}}).ret(), 400);
    // After the refusals the saved definitions are unchanged.
    QCOMPARE(read(oneA_).data()["mselect"], Json::parse(defs));
    // Account B cannot change A's module.
    QCOMPARE(as("adminB", {{"s", "Wmoban.updatemselect"}, {"fjzb", oneA_}, {"mselect", "[]"}, {"fmsg", "x"}}).ret(), 410);
}

void DocumentsTest::totalsPastTheLargestNumberAreRefused()
{
    // A module of its own, so only the two huge values add up.
    const std::string module = modulekit::take(svc_.apiUrl(), tokens_["adminA"],
                                               modulekit::seededTemplate(svc_.apiUrl(), tokens_["adminA"], "one"), "huge");
    QVERIFY(!module.empty());
    auto list = [&] {
        return as("adminA", {{"s", "Wdanone.getDanfpage"}, {"fjzb", module}, {"sdate", "2024-01-01"}, {"edate", "2024-12-31"},
                             {"xkey1", ""}, {"xkey2", ""}, {"page", "1"}, {"perpage", "20"}, {"xsort", "0"}, {"xsum", "f3"}});
    };
    auto chart = [&] {
        return as("adminA", {{"s", "wdanone.getchart"}, {"fjzb", module}, {"sdate", "2024-01-01"}, {"edate", "2024-12-31"},
                             {"xgroup", u8(R"({"title":"t","group":{"f2":"客户"},"sum":{"f3":"金额"}})").toStdString()},
                             {"xkey1", ""}, {"xkey2", ""}});
    };
    // 1e308 is still below the largest double, so one of them sums fine.
    QCOMPARE(saveOne("adminA", "wdanone.daninsert", module, "0", head(28, {{"f2", "big"}, {"f3", "1e308"}})).ret(), 200);
    QCOMPARE(list().ret(), 200);
    QCOMPARE(chart().ret(), 200);
    // Two of them add up past the largest number there is.
    QCOMPARE(saveOne("adminA", "wdanone.daninsert", module, "0", head(28, {{"f2", "big"}, {"f3", "1e308"}})).ret(), 200);
    // 2e308 overflows a double, and both the list total and the chart refuse instead of answering
    // infinity.
    const Reply l = list();
    QCOMPARE(l.ret(), 400);
    QCOMPARE(QString::fromStdString(l.msg()), u8("参数错误：xsum"));
    const Reply c = chart();
    QCOMPARE(c.ret(), 400);
    QCOMPARE(QString::fromStdString(c.msg()), u8("参数错误：xgroup"));
    // The raw reply shows no "INF" either.
    QVERIFY(!c.raw.contains("INF") && !l.raw.contains("INF"));
}

void DocumentsTest::listCountFollowsEveryWrite()
{
    // Counts are kept between requests; each kind of write, also one from outside the service,
    // must show on the next page.
    const std::string module = modulekit::take(svc_.apiUrl(), tokens_["adminA"],
                                               modulekit::seededTemplate(svc_.apiUrl(), tokens_["adminA"], "one"), "counted");
    // A new module, so the counts start from nothing.
    QVERIFY(!module.empty());
    auto countAndTotal = [&] {
        const Reply r = as("adminA", {{"s", "Wdanone.getDanfpage"}, {"fjzb", module}, {"sdate", "2024-01-01"},
                                      {"edate", "2024-12-31"}, {"xkey1", ""}, {"xkey2", ""}, {"page", "1"}, {"perpage", "1"},
                                      {"xsort", "0"}, {"xsum", "f3"}});
        // Pages and total as "xnum/xsum"; with one per page the number of pages equals the number
        // of documents, except that an empty list still has one page.
        return QString::number(r.data()["xnum"].get<int>()) + "/" + text(r.data()["xsum"]);
    };
    // No documents: one page, total 0.
    QCOMPARE(countAndTotal(), QString("1/0"));
    QCOMPARE(saveOne("adminA", "wdanone.daninsert", module, "0", head(28, {{"f3", "5"}})).ret(), 200);
    const std::string first = lastFno();
    QCOMPARE(countAndTotal(), QString("1/5"));
    QCOMPARE(saveOne("adminA", "wdanone.daninsert", module, "0", head(28, {{"f3", "7"}})).ret(), 200);
    // Two documents of 5 and 7: two pages, 12.
    QCOMPARE(countAndTotal(), QString("2/12"));
    QCOMPARE(saveOne("adminA", "wdanone.danupdate", module, first, head(28, {{"f3", "1"}})).ret(), 200);
    // The first changed from 5 to 1: 1 + 7 = 8.
    QCOMPARE(countAndTotal(), QString("2/8"));
    QCOMPARE(as("adminA", {{"s", "Wdanone.dandelete"}, {"fjzb", module}, {"id", first}}).ret(), 200);
    // The first deleted: one page, 7.
    QCOMPARE(countAndTotal(), QString("1/7"));
    // A change made outside the service also shows on the next page: 40.
    QVERIFY(dbfile::exec(svc_.databasePath(), "UPDATE document SET f3 = '40' WHERE fno = '" + lastFno() + "'"));
    QCOMPARE(countAndTotal(), QString("1/40"));
}

// Runs the slots in declaration order, which the shared data above depends on.
QTEST_MAIN(DocumentsTest)
#include "test_service_documents.moc"
