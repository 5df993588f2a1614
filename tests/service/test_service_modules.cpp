// Modules through the real service: the seeded gallery, copies, deletion, publishing, layouts
// and print templates, and who may do which of these to whose module.
#include "apiclient.h"
#include "dbfile.h"
#include "modulekit.h"
#include "serviceprocess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

// Converts a JSON string value to QString so it can be compared with the QString expectations
// below.
QString text(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
// Reads a source literal as UTF-8, so the Chinese texts compare equal to what the service returns.
QString u8(const char* s) { return QString::fromUtf8(s); }

// Returns an object's keys in the order the Json type iterates them. Comparing the result with a
// literal vector checks both which keys exist and their order.
std::vector<std::string> keysOf(const Json& obj)
{
    std::vector<std::string> k;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        k.push_back(it.key());
    return k;
}

} // namespace

// One Qt Test class against a running service. initTestCase builds the shared fixture: accounts,
// sub-users, seeded templates and copies, kept by name in tokens_, ids_ and seeds_. The slots run
// in declaration order, so a later test sees whatever state an earlier one left behind.
class ModulesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void galleryListsTheSeededTemplatesWithTheirPictures();
    void seededTemplatesOpenInTheEditorsAndPrint_data();
    void seededTemplatesOpenInTheEditorsAndPrint();
    void homePageListsOnlyTheModulesTheCallerBelongsTo();
    void takingATemplateAddsATileThatCanBeCopiedAndDeletedWithThePassword();
    void refusals_data();
    void refusals();
    void publishedTemplateIsInTheGalleryUntilWithdrawn();
    void layoutIsStoredOnlyWhenEveryEditorCanReadIt_data();
    void layoutIsStoredOnlyWhenEveryEditorCanReadIt();
    void printTemplateIsStoredByteForByteWhenItIsAJsonObject_data();
    void printTemplateIsStoredByteForByteWhenItIsAJsonObject();
    void formBodiesOverEightKibibytesReachTheService();

private:
    // Sends the parameters with the caller's token to the service's HTTP API. Every call here goes
    // over HTTP except those through direct.
    Reply as(const std::string& token, Params p) { return modulekit::as(svc_.apiUrl(), token, std::move(p)); }
    // Fetches a module's full record by its id and returns only the data part; the ret code is not
    // checked here.
    Json module(const std::string& token, const std::string& mjzb)
    {
        return as(token, {{"s", "Wmoban.getmob"}, {"mjzb", mjzb}}).data();
    }
    // Returns the session token when ret is 200, and an empty string for any other ret.
    std::string signIn(const std::string& u, const std::string& p)
    {
        const Reply r = apitest::signIn(svc_.apiUrl(), u, p);
        return r.ret() == 200 ? r.data()["token"].get<std::string>() : std::string();
    }
    // map::at throws for an unknown name, so a mistyped caller in a data row fails the test
    // instead of sending an empty token.
    std::string who(const std::string& name) const { return tokens_.at(name); }
    // rfind with position 0 is a prefix test: "seedTwo" is looked up in seeds_, while "twoA" or
    // "pubOwn" is looked up in ids_.
    std::string id(const std::string& name) const { return name.rfind("seed", 0) == 0 ? seeds_.at(name) : ids_.at(name); }

    // Layouts and print templates are larger than the HTTP layer takes today (see
    // formBodiesOverEightKibibytesReachTheService); they go to the same service in-process.
    Reply direct(const std::string& token, Params p) { return direct_->call(token, std::move(p)); }

    // Created in initTestCase only after the service has restarted, from the same database file
    // the service uses; null before that.
    std::unique_ptr<modulekit::Direct> direct_;
    // Passed to the service as its --static directory and removed when the test object is
    // destroyed.
    QTemporaryDir static_;
    // Gives apiUrl for API calls, baseUrl for plain GETs and databasePath for in-process and SQL
    // access.
    testsupport::ServiceProcess svc_;
    // Session tokens by role name, such as "adminA" or "member2".
    std::map<std::string, std::string> tokens_;
    // Ids of the modules created by the tests, by short name.
    std::map<std::string, std::string> ids_;
    // Gallery ids of the seeded templates, by name.
    std::map<std::string, std::string> seeds_;
};

void ModulesTest::initTestCase()
{
    QVERIFY(static_.isValid());
    QVERIFY2(svc_.start({"--static", static_.path()}), qPrintable(svc_.errorText()));
    // Signing up makes each user the administrator of a new account: two ordinary accounts and the
    // one about to be named template administrator.
    tokens_["adminA"] = apitest::signUpAndIn(svc_.apiUrl(), "bossalpha", "alpha-pass");
    tokens_["adminB"] = apitest::signUpAndIn(svc_.apiUrl(), "bossbeta", "beta-pass");
    tokens_["publisher"] = apitest::signUpAndIn(svc_.apiUrl(), "pubadmin01", "pub-pass");
    // The template administrator must exist when the service starts.
    svc_.stop();
    // The tokens obtained before the restart are reused for the rest of the run.
    QVERIFY2(svc_.start({"--static", static_.path(), "--template-admin", "pubadmin01"}), qPrintable(svc_.errorText()));
    // At this point only the three administrator tokens exist; the sub-user tokens are added below
    // and are not checked here.
    for (const auto& [k, t] : tokens_)
        QVERIFY2(!t.empty(), k.c_str());
    // Direct shares the service's database file, so updates made in-process are seen by later HTTP
    // reads.
    direct_ = std::make_unique<modulekit::Direct>(svc_.databasePath());
    // Three sub-users of account A, all with one password. outsider01 belongs to the account but
    // is later put in no module's member list.
    for (const char* login : {"memberalpha", "memberalpha2", "outsider01"})
        QCOMPARE(as(who("adminA"), {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", login}, {"a", "0"}, {"n", ""},
                                    {"p", "clerk-pass"}})
                     .ret(),
                 200);
    tokens_["member"] = signIn("memberalpha", "clerk-pass");
    tokens_["member2"] = signIn("memberalpha2", "clerk-pass");
    tokens_["outsider"] = signIn("outsider01", "clerk-pass");

    // One seeded gallery template per type, "one" and "two"; every copy below depends on both
    // existing.
    seeds_["seedOne"] = modulekit::seededTemplate(svc_.apiUrl(), who("adminA"), "one");
    seeds_["seedTwo"] = modulekit::seededTemplate(svc_.apiUrl(), who("adminA"), "two");
    QVERIFY(!seeds_["seedOne"].empty() && !seeds_["seedTwo"].empty());
    // Copies of the seeds: oneA has only memberalpha as member, twoA has memberalpha2 as both
    // member and module administrator, and twoB belongs to account B. Member lists end in a comma,
    // as the service stores them.
    ids_["oneA"] = modulekit::take(svc_.apiUrl(), who("adminA"), id("seedOne"), "报销A", "memberalpha,");
    ids_["twoA"] = modulekit::take(svc_.apiUrl(), who("adminA"), id("seedTwo"), "销售A", "memberalpha2,", "memberalpha2");
    ids_["twoB"] = modulekit::take(svc_.apiUrl(), who("adminB"), id("seedTwo"), "销售B");
    // take returns an empty id when the copy failed.
    for (const auto& [k, v] : ids_)
        QVERIFY2(!v.empty(), k.c_str());
}

void ModulesTest::galleryListsTheSeededTemplatesWithTheirPictures()
{
    // A sub-user with no modules may still read the gallery; mselect names exactly the columns
    // wanted, and asking for others is refused.
    const Reply r = as(who("outsider"), {{"s", "Wmoban.getmobpublic"}, {"mselect", "mtitle,mclass,mjzb,mtype,murl"}});
    QCOMPARE(r.ret(), 200);
    const Json& items = r.data()["items"];
    QVERIFY(items.size() >= 2);
    for (const auto& item : items) {
        // Each item must have exactly these five keys in this order, and every value is a string,
        // mtype included.
        QCOMPARE(keysOf(item), (std::vector<std::string>{"mjzb", "mtitle", "mclass", "murl", "mtype"}));
        for (const auto& [k, v] : item.items())
            QVERIFY2(v.is_string(), k.c_str());
    }
    // The caller's account: its members, administrator first, and its own categories.
    std::vector<std::string> users;
    // The account's users are listed even for a caller that belongs to no module.
    for (const auto& u : r.data()["users"])
        users.push_back(u["suser"].get<std::string>());
    QCOMPARE(users, (std::vector<std::string>{"bossalpha", "memberalpha", "memberalpha2", "outsider01"}));
    QCOMPARE(r.data()["fenlei"], Json::parse(R"([{"mclass":"test"}])"));

    // Each seed has two pictures whose suffixes are appended to the id with no separator. Each
    // must start with the JPEG start-of-image marker, decode, and be at least 100 pixels wide.
    for (const char* seed : {"seedOne", "seedTwo"})
        for (const char* suffix : {"xiao.jpg", "da.jpg"}) {
            const QString url = svc_.baseUrl() + "/mobimg/" + QString::fromStdString(id(seed)) + suffix;
            const Reply pic = apitest::send(url, "GET");
            QCOMPARE(pic.httpStatus, 200);
            QVERIFY2(pic.raw.startsWith("\xFF\xD8\xFF"), qPrintable(url));
            QImage img;
            QVERIFY(img.loadFromData(pic.raw));
            QVERIFY(img.width() >= 100);
        }
}

void ModulesTest::seededTemplatesOpenInTheEditorsAndPrint_data()
{
    // Each row pairs a copy with the type it must report.
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("mtype");
    QTest::addRow("one-part") << "oneA" << "one";
    QTest::addRow("two-part") << "twoA" << "two";
}

void ModulesTest::seededTemplatesOpenInTheEditorsAndPrint()
{
    QFETCH(QString, copy);
    QFETCH(QString, mtype);
    const std::string type = mtype.toStdString();
    const Json data = module(who("adminA"), id(copy.toStdString()));
    QCOMPARE(text(data["mtype"]), mtype);
    // layoutProblem returns an empty text when the layout passes the kit's checks for the type;
    // comparing as QString shows the problem text on failure.
    QCOMPARE(QString::fromStdString(modulekit::layoutProblem(data, type)), QString());
    QVERIFY(data["mwidth"].get<int>() >= 100 && data["mheight"].get<int>() >= 100);
    // gmheight is positive exactly when the module is two-part.
    QCOMPARE(data["gmheight"].get<int>() > 0, type == "two");

    // Visible captions are what the print template's head texts are bound to.
    const Json& mjson = data["mjson"];
    // Keys starting with 'f' are head fields; only the visible ones contribute captions a print
    // head text may bind to.
    std::set<std::string> captions;
    for (const auto& [k, e] : mjson.items())
        if (k[0] == 'f' && e["visible"].get<bool>())
            captions.insert(e["caption"].get<std::string>());
    std::set<std::string> columnTitles;
    // For two-part modules, keys starting with 't' are columns. At least one visible column must
    // be a formula whose sum1 and sum3 operands exist, and at least one must feed a total whose
    // heji target exists. value(..., false) reads an absent flag as false.
    if (type == "two") {
        bool formula = false, total = false;
        for (const auto& [k, c] : mjson.items()) {
            if (k[0] != 't' || !c["visible"].get<bool>())
                continue;
            columnTitles.insert(c["caption"].get<std::string>());
            if (c.value("issum", false)) {
                formula = true;
                QCOMPARE(text(c["sum2"]), u8("乘"));
                QVERIFY(mjson.contains(c["sum1"].get<std::string>()) && mjson.contains(c["sum3"].get<std::string>()));
            }
            if (c.value("isheji", false)) {
                total = true;
                QVERIFY(mjson.contains(c["heji"].get<std::string>()));
            }
        }
        QVERIFY(formula && total);
    }
    // At least one head field must carry the ishao flag.
    bool numbered = false;
    for (const auto& [k, e] : mjson.items())
        numbered = numbered || (k[0] == 'f' && e.value("ishao", false));
    QVERIFY(numbered);

    // mprint is a JSON text held inside a JSON string, so it is parsed a second time.
    const Json print = Json::parse(data["mprint"].get<std::string>());
    QCOMPARE(keysOf(print), (std::vector<std::string>{"v_module", "v_name", "kovra_scene", "kovra_item"}));
    QCOMPARE(text(print["v_name"]), u8("模板"));
    bool title = false, table = false;
    // Every element lies inside the label, that is inside the paper's margins.
    const auto mm = [](const Json& v) { return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>(); };
    const Json& scene = print["kovra_scene"];
    const double labelWidth = mm(scene["v_LbWidth"]), labelHeight = mm(scene["v_LbHeight"]);
    // QCOMPARE on doubles tolerates rounding. With a page width of 210 and margins of 10 and 10,
    // the label must be 190 wide.
    QCOMPARE(mm(scene["v_LeftMargin"]) + labelWidth + mm(scene["v_RightMargin"]), mm(scene["v_PageWidth"]));
    for (const auto& item : print["kovra_item"]) {
        // Kind 1 with data source 0 counts as the title, kind 4 is a barcode and kind 2 is the
        // detail table.
        const int kind = item["v_itemtype"].get<int>();
        QVERIFY2(mm(item["v_Left"]) >= 0 && mm(item["v_Left"]) + mm(item["v_Width"]) <= labelWidth, item.dump().c_str());
        QVERIFY2(mm(item["v_Top"]) >= 0 && mm(item["v_Top"]) + mm(item["v_Height"]) <= labelHeight, item.dump().c_str());
        if (kind == 1 && item["v_textDataSource"] == 0)
            title = true;
        // The designer shows a barcode's caption: digits that interleaved 2 of 5 encodes whole.
        if (kind == 4) {
            const std::string caption = item["v_textCaption"].get<std::string>();
            // Interleaved 2 of 5 encodes digits in pairs, so "1234" passes while "123" or an empty
            // caption fails.
            QVERIFY(!caption.empty() && caption.size() % 2 == 0);
            QVERIFY(std::all_of(caption.begin(), caption.end(), [](char c) { return c >= '0' && c <= '9'; }));
        }
        // A bound text or barcode must name the main table and a visible head caption.
        if ((kind == 1 || kind == 4) && item["v_textDataSource"] == 1) {
            QCOMPARE(text(item["v_textTable"]), u8("主单"));
            QVERIFY2(captions.count(item["v_textField"].get<std::string>()), item["v_textField"].dump().c_str());
        }
        if (kind == 2) {
            table = true;
            QCOMPARE(text(item["v_gridTable"]), u8("子单"));
            // The declared column count must match the number of columns, and the column widths
            // together must fit in the table's width.
            QCOMPARE(int(item["kovra_gridcol"].size()), item["v_gridColCount"].get<int>());
            double widths = 0;
            for (const auto& col : item["kovra_gridcol"])
                widths += mm(col["v_width"]);
            QVERIFY(widths <= mm(item["v_Width"]));
            // A column may only show the serial-number field or the title of a visible grid
            // column.
            for (const auto& col : item["kovra_gridcol"])
                QVERIFY2(col["v_field"] == "序号" || columnTitles.count(col["v_field"].get<std::string>()),
                         col["v_field"].dump().c_str());
        }
    }
    QVERIFY(title);
    // A table appears only in two-part templates.
    QCOMPARE(table, type == "two");

    // What the service hands out it also takes back unchanged.
    QCOMPARE(direct(who("adminA"), modulekit::layoutUpdate(data, id(copy.toStdString()))).ret(), 200);
    QCOMPARE(module(who("adminA"), id(copy.toStdString()))["mjson"], data["mjson"]);
}

void ModulesTest::homePageListsOnlyTheModulesTheCallerBelongsTo()
{
    // Collects the tile ids in the order the service returns them. The QCOMPARE sits in an
    // immediately invoked lambda because it returns from its enclosing function on failure, and a
    // bare return cannot compile inside a lambda that returns a vector.
    auto listed = [&](const std::string& token) {
        const Reply r = as(token, {{"s", "Wmoban.getlist"}});
        std::vector<std::string> ids;
        for (const auto& item : r.data()["items"]) {
            [&] { QCOMPARE(keysOf(item), (std::vector<std::string>{"musers", "mclass", "mjzb", "mtype", "mtitle", "mbtn"})); }();
            ids.push_back(item["mjzb"].get<std::string>());
        }
        return ids;
    };
    // The administrator sees the account's own modules but not account B's.
    const auto all = listed(who("adminA"));
    QVERIFY(std::find(all.begin(), all.end(), id("oneA")) != all.end());
    QVERIFY(std::find(all.begin(), all.end(), id("twoA")) != all.end());
    QVERIFY(std::find(all.begin(), all.end(), id("twoB")) == all.end());
    // "memberalpha" is part of "memberalpha2," but not a member through it.
    QCOMPARE(listed(who("member")), (std::vector<std::string>{id("oneA")}));
    QCOMPARE(listed(who("member2")), (std::vector<std::string>{id("twoA")}));
    QCOMPARE(listed(who("outsider")), std::vector<std::string>{});
    // A non-member of the same account gets 403, while another account's module reads as missing
    // with 410.
    QCOMPARE(as(who("member"), {{"s", "Wmoban.getmob"}, {"mjzb", id("twoA")}}).ret(), 403);
    QCOMPARE(as(who("member"), {{"s", "Wmoban.getmob"}, {"mjzb", id("oneA")}}).ret(), 200);
}

void ModulesTest::takingATemplateAddsATileThatCanBeCopiedAndDeletedWithThePassword()
{
    // The title is padded and the administrator name is mixed case. The reply shows the title
    // trimmed, and the stored administrator below is lowercased.
    const Reply taken = as(who("adminA"), {{"s", "Wmoban.insertmob"}, {"rtitle", u8("  出库单 ").toStdString()},
                                          {"rclass", u8("仓库").toStdString()}, {"radmin", "MemberAlpha"},
                                          {"rusers", "memberalpha,outsider01,"}, {"rold", id("seedTwo")}});
    QCOMPARE(taken.ret(), 200);
    QCOMPARE(text(taken.data()["msg"]), QString("add"));
    // The tile's keys use an x prefix, unlike the m keys of a module record.
    const Json item = taken.data()["item"];
    QCOMPARE(keysOf(item), (std::vector<std::string>{"xclass", "xjzb", "xtype", "xtitle", "xbtn"}));
    QCOMPARE(text(item["xtitle"]), u8("出库单"));
    QCOMPARE(text(item["xtype"]), QString("two"));
    const std::string copyId = item["xjzb"].get<std::string>();

    const Json copy = module(who("adminA"), copyId);
    const Json seed = module(who("adminA"), id("twoA"));
    // twoA came from the same seed and its layout was written back unchanged earlier, so the new
    // copy's layout and print template must equal it.
    QCOMPARE(copy["mjson"], seed["mjson"]);
    QCOMPARE(copy["mprint"], seed["mprint"]);
    QCOMPARE(text(copy["madmin"]), QString("memberalpha"));
    QCOMPARE(text(copy["musers"]), QString("memberalpha,outsider01,"));

    // From the home page: a copy of the account's own module, with its type.
    const Reply again = as(who("adminA"), {{"s", "Wmoban.insertmob"}, {"rtitle", "second"}, {"rclass", ""},
                                          {"radmin", ""}, {"rusers", ""}, {"rold", copyId}, {"rtype", "two"}});
    QCOMPARE(again.ret(), 200);
    const std::string secondId = again.data()["item"]["xjzb"].get<std::string>();

    // The password is accepted with surrounding spaces.
    const Reply deleted = as(who("adminA"), {{"s", "Wmoban.deletemob"}, {"id", secondId}, {"pwd", " alpha-pass "}});
    QCOMPARE(deleted.ret(), 200);
    QCOMPARE(text(deleted.data()["msg"]), QString("del"));
    QCOMPARE(text(deleted.data()["id"]), QString::fromStdString(secondId));
    // A deleted module reads as missing with 410, like another account's.
    QCOMPARE(as(who("adminA"), {{"s", "Wmoban.getmob"}, {"mjzb", secondId}}).ret(), 410);
    // Also removes the first copy, so later tests find only the fixture modules in account A.
    QCOMPARE(as(who("adminA"), {{"s", "Wmoban.deletemob"}, {"id", copyId}, {"pwd", "alpha-pass"}}).ret(), 200);
}

void ModulesTest::refusals_data()
{
    QTest::addColumn<QString>("caller");
    // The value after the first '=' is taken whole.
    QTest::addColumn<QStringList>("params");  // name=value; a value "@x" is the id of module x
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("message");

    const QString notFound = u8("模块不存在");
    // Another account's module gets the same 410 and message as one that does not exist.
    QTest::addRow("another account's module reads as missing")
        << "adminA" << QStringList{"s=Wmoban.getmob", "mjzb=@twoB"} << 410 << notFound;
    // An id with quotes and spaces is refused with 400 before any lookup, and the message names
    // the parameter.
    QTest::addRow("a module id that is not a word")
        << "adminA" << QStringList{"s=Wmoban.getmob", "mjzb=m1' OR '1'='1"} << 400 << u8("参数错误：mjzb");
    QTest::addRow("a sub-user outside the members")
        << "outsider" << QStringList{"s=Wmoban.getmob", "mjzb=@oneA"} << 403
        << u8("你不是该模块成员，请联系您的账本管理员分配。");
    QTest::addRow("deleting another account's module")
        << "adminA" << QStringList{"s=Wmoban.deletemob", "id=@twoB", "pwd=alpha-pass"} << 410 << notFound;
    QTest::addRow("deleting with a wrong password")
        << "adminA" << QStringList{"s=Wmoban.deletemob", "id=@oneA", "pwd=wrong-pass"} << 403
        << u8("管理员密码不正确！");
    QTest::addRow("deleting as a sub-user")
        << "member" << QStringList{"s=Wmoban.deletemob", "id=@oneA", "pwd=clerk-pass"} << 403
        << u8("你不是管理员，不能操作此功能。");
    QTest::addRow("copying as a sub-user")
        << "member" << QStringList{"s=Wmoban.insertmob", "rtitle=x", "rold=@oneA"} << 403
        << u8("你不是管理员，不能操作此功能。");
    QTest::addRow("copying another account's private module")
        << "adminA" << QStringList{"s=Wmoban.insertmob", "rtitle=x", "rold=@twoB"} << 410 << notFound;
    QTest::addRow("copying with another type than the source's")
        << "adminA" << QStringList{"s=Wmoban.insertmob", "rtitle=x", "rold=@oneA", "rtype=two"} << 400
        << u8("参数错误：rtype");
    QTest::addRow("copying with an empty title")
        << "adminA" << QStringList{"s=Wmoban.insertmob", "rtitle=  ", "rold=@oneA"} << 400 << u8("参数错误：rtitle");
    QTest::addRow("copying for members of another account")
        << "adminA" << QStringList{"s=Wmoban.insertmob", "rtitle=x", "rold=@oneA", "rusers=bossbeta,"} << 400
        << u8("参数错误：rusers");
    QTest::addRow("publishing without the publishing right")
        << "adminA" << QStringList{"s=Wmoban.setpublic", "id=@oneA", "xtype=set", "u=bossalpha", "mother=", "url="}
        << 403 << u8("你没有设置公共模块的权限");
    QTest::addRow("reading a publication without the publishing right")
        << "adminA" << QStringList{"s=Wmoban.getsetinfo", "id=@oneA"} << 403 << u8("你没有设置公共模块的权限");
    // The publisher may publish only its own account's modules; oneA belongs to account A.
    QTest::addRow("publishing another account's module")
        << "publisher" << QStringList{"s=Wmoban.setpublic", "id=@oneA", "xtype=set", "u=pubadmin01"} << 410
        << notFound;
    // pubOwn is the publisher's own copy, made by refusals before its first row runs.
    QTest::addRow("publishing in another user's name")
        << "publisher" << QStringList{"s=Wmoban.setpublic", "id=@pubOwn", "xtype=del", "u=bossalpha"} << 400
        << u8("参数错误：u");
    QTest::addRow("layout by a member who does not administer the module")
        << "member" << QStringList{"s=Wmoban.updatemob", "mjzb=@oneA"} << 403
        << u8("你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。");
    QTest::addRow("print template by a member who does not administer the module")
        << "member" << QStringList{"s=Wmoban.updateprint", "fjzb=@oneA", "mprint={}"} << 403
        << u8("你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。");
    QTest::addRow("print template of another account's module")
        << "adminA" << QStringList{"s=Wmoban.updateprint", "fjzb=@twoB", "mprint={}"} << 410 << notFound;
    // Asking the gallery for mprint is refused.
    QTest::addRow("gallery asked for other columns")
        << "adminA" << QStringList{"s=Wmoban.getmobpublic", "mselect=mtitle,mprint"} << 400
        << u8("参数错误：mselect");
}

void ModulesTest::refusals()
{
    QFETCH(QString, caller);
    QFETCH(QStringList, params);
    QFETCH(int, ret);
    QFETCH(QString, message);
    // Created once on the first row and kept in ids_ for the rows after it.
    if (!ids_.count("pubOwn"))
        ids_["pubOwn"] = modulekit::take(svc_.apiUrl(), who("publisher"), id("seedOne"), "pub own");
    Params p;
    // Splits at the first '=', so a value such as m1' OR '1'='1 keeps its own '=' characters.
    for (const QString& kv : params) {
        const qsizetype eq = kv.indexOf('=');
        std::string value = kv.mid(eq + 1).toStdString();
        // "@oneA" becomes the id of oneA, and an "@seed" name becomes a gallery id.
        if (!value.empty() && value[0] == '@')
            value = id(value.substr(1));
        p.emplace_back(kv.left(eq).toStdString(), value);
    }
    const Reply r = as(who(caller.toStdString()), p);
    // Both ret and code must carry the refusal's status, and msg must match exactly.
    QCOMPARE(r.ret(), ret);
    QCOMPARE(r.code(), ret);
    QCOMPARE(QString::fromStdString(r.msg()), message);
    // Nothing was changed by a refusal: every module is still there.
    for (const char* m : {"oneA", "twoA"})
        QCOMPARE(as(who("adminA"), {{"s", "Wmoban.getmob"}, {"mjzb", id(m)}}).ret(), 200);
    QCOMPARE(as(who("adminB"), {{"s", "Wmoban.getmob"}, {"mjzb", id("twoB")}}).ret(), 200);
}

void ModulesTest::publishedTemplateIsInTheGalleryUntilWithdrawn()
{
    // The publisher's own copy of seedTwo, which is not in the gallery until it is published.
    const std::string mine = modulekit::take(svc_.apiUrl(), who("publisher"), id("seedTwo"), u8("送货单").toStdString());
    QVERIFY(!mine.empty());
    // Looks the module up in the gallery as account B's administrator; returns the gallery item,
    // or JSON null when it is absent.
    auto inGallery = [&](const std::string& mjzb) -> Json {
        const Reply r = as(who("adminB"), {{"s", "Wmoban.getmobpublic"}, {"mselect", "mtitle,mclass,mjzb,mtype,murl"}});
        for (const auto& item : r.data()["items"])
            if (item["mjzb"] == mjzb)
                return item;
        return nullptr;
    };
    QVERIFY(inGallery(mine).is_null());
    Params set{{"s", "Wmoban.setpublic"}, {"id", mine}, {"xtype", "set"}, {"u", "pubadmin01"},
               {"mother", u8("送货用，带签收栏").toStdString()}, {"url", "javascript:alert(1)"}};
    // A javascript link is refused with 400.
    QCOMPARE(as(who("publisher"), set).ret(), 400);
    // The url pair is the last one in the list, so back() replaces it with an https link padded
    // with spaces.
    set.back().second = " https://help.example/songhuo ";
    const Reply pub = as(who("publisher"), set);
    QCOMPARE(pub.ret(), 200);
    QCOMPARE(text(pub.data()["msg"]), QString("pub"));

    const Reply info = as(who("publisher"), {{"s", "Wmoban.getsetinfo"}, {"id", mine}});
    QCOMPARE(text(info.data()["mother"]), u8("送货用，带签收栏"));
    // The link is stored trimmed.
    QCOMPARE(text(info.data()["murl"]), QString("https://help.example/songhuo"));
    const Json item = inGallery(mine);
    QVERIFY(!item.is_null());
    QCOMPARE(text(item["murl"]), QString("https://help.example/songhuo"));

    // Another account takes it, without the publisher's statistics.
    const std::string taken = modulekit::take(svc_.apiUrl(), who("adminB"), mine, "taken");
    QVERIFY(!taken.empty());
    // Reads the copy's row straight from the service's database file.
    QCOMPARE(dbfile::column(svc_.databasePath(), "SELECT mselect FROM module WHERE mjzb = '" + taken + "'"),
             std::vector<std::string>{R"({"farr":[],"sarr":[]})"});

    const Reply withdrawn = as(who("publisher"), {{"s", "Wmoban.setpublic"}, {"id", mine}, {"xtype", "del"}, {"u", "pubadmin01"}});
    QCOMPARE(withdrawn.ret(), 200);
    QCOMPARE(text(withdrawn.data()["msg"]), QString("unpub"));
    QVERIFY(inGallery(mine).is_null());
    // After withdrawal, another account copying it gets 410.
    QCOMPARE(as(who("adminB"), {{"s", "Wmoban.insertmob"}, {"rtitle", "late"}, {"rold", mine}}).ret(), 410);
}

void ModulesTest::layoutIsStoredOnlyWhenEveryEditorCanReadIt_data()
{
    // Every patch is applied to twoA's layout; rows run in order on the same module.
    QTest::addColumn<QString>("change");  // a JSON patch (RFC 6902) applied to the module's layout
    QTest::addColumn<int>("ret");
    QTest::addRow("unchanged") << "[]" << 200;
    QTest::addRow("caption changed") << R"([{"op":"replace","path":"/f2/caption","value":"买方"}])" << 200;
    // Swapping shows that txt2 starts at gorder 1 and txt3 at 2.
    QTest::addRow("columns swapped") << R"([{"op":"replace","path":"/txt2/gorder","value":2},
                                             {"op":"replace","path":"/txt3/gorder","value":1}])" << 200;
    QTest::addRow("a field missing") << R"([{"op":"remove","path":"/f3"}])" << 400;
    QTest::addRow("a field the type does not have") << R"([{"op":"add","path":"/f22","value":{}}])" << 400;
    QTest::addRow("a key that is no field") << R"([{"op":"add","path":"/f1;DROP TABLE module","value":{}}])" << 400;
    QTest::addRow("an unknown member") << R"([{"op":"add","path":"/f2/onclick","value":"x"}])" << 400;
    QTest::addRow("a caption that is a number") << R"([{"op":"replace","path":"/f2/caption","value":5}])" << 400;
    QTest::addRow("a position that is text") << R"([{"op":"replace","path":"/f2/left","value":"10"}])" << 400;
    // 100000 is accepted and 100001 refused, so the limit is inclusive.
    QTest::addRow("a position at the limit") << R"([{"op":"replace","path":"/f2/width","value":100000}])" << 200;
    QTest::addRow("a position over the limit") << R"([{"op":"replace","path":"/f2/width","value":100001}])" << 400;
    // 18446744073709551611 is 2^64 minus 5, which read as a signed 64-bit number becomes -5; it
    // must be refused rather than wrap round.
    QTest::addRow("a position that wraps round to -5")
        << R"([{"op":"replace","path":"/f2/left","value":18446744073709551611}])" << 400;
    // 18446744073709551621 is 2^64 plus 5, beyond any 64-bit integer.
    QTest::addRow("a position past 2^64") << R"([{"op":"replace","path":"/f2/top","value":18446744073709551621}])" << 400;
    QTest::addRow("a required key missing") << R"([{"op":"remove","path":"/f2/taborder"}])" << 400;
    // txt2 is already at gorder 1, so two columns would share a place.
    QTest::addRow("two columns at one place") << R"([{"op":"replace","path":"/txt3/gorder","value":1}])" << 400;
    // Swapping the first column with another is refused: txt1 must stay at gorder 0.
    QTest::addRow("first column moved") << R"([{"op":"replace","path":"/txt1/gorder","value":5},
                                               {"op":"replace","path":"/txt6/gorder","value":0}])" << 400;
    QTest::addRow("formula on a missing column") << R"([{"op":"replace","path":"/txt4/sum1","value":"txt22"}])" << 400;
    QTest::addRow("total into the date") << R"([{"op":"replace","path":"/txt6/heji","value":"f1"}])" << 400;
    // A choice list must start with its own key, and may not mix head keys with column keys.
    QTest::addRow("choices not led by the own key") << R"([{"op":"replace","path":"/f2/more","value":"f3^f2"}])" << 400;
    QTest::addRow("choices of another kind") << R"([{"op":"replace","path":"/f2/more","value":"f2^txt1"}])" << 400;
}

void ModulesTest::layoutIsStoredOnlyWhenEveryEditorCanReadIt()
{
    QFETCH(QString, change);
    QFETCH(int, ret);
    // memberalpha2 is twoA's module administrator, so its design calls are allowed.
    const Json before = module(who("member2"), id("twoA"));
    Json changed = before;
    changed["mjson"] = before["mjson"].patch(Json::parse(change.toStdString()));
    // The module's administrator sub-user may design it.
    const Reply r = direct(who("member2"), modulekit::layoutUpdate(changed, id("twoA")));
    QCOMPARE(r.ret(), ret);
    const Json after = module(who("member2"), id("twoA"));
    // A refused change leaves the stored layout exactly as before.
    QCOMPARE(after["mjson"], ret == 200 ? changed["mjson"] : before["mjson"]);
    if (ret == 200)  // put the seed layout back for the other rows
        QCOMPARE(direct(who("member2"), modulekit::layoutUpdate(before, id("twoA"))).ret(), 200);
}

void ModulesTest::printTemplateIsStoredByteForByteWhenItIsAJsonObject_data()
{
    QTest::addColumn<QByteArray>("mprint");
    QTest::addColumn<int>("ret");
    QTest::addRow("designer output") << QByteArray(R"({"v_module":"销售","v_name":"模板","kovra_scene":{"v_PageWidth":"210"}})") << 200;
    // Escapes, spacing and the number 2.50 must be kept as sent and not re-serialized.
    QTest::addRow("escapes and spacing kept") << QByteArray("{ \"a\" : \"\\u4e2d C:\\\\users\\n\" ,\"b\":[1, 2.50]}") << 200;
    QTest::addRow("not an object") << QByteArray("[1,2]") << 400;
    QTest::addRow("not JSON") << QByteArray("{\"v_module\":") << 400;
    // An object wrapping twenty nested arrays must be refused.
    QTest::addRow("nested too deeply") << QByteArray(20, '[').prepend("{\"a\":").append(QByteArray(20, ']')).append('}')
                                       << 400;
}

void ModulesTest::printTemplateIsStoredByteForByteWhenItIsAJsonObject()
{
    QFETCH(QByteArray, mprint);
    QFETCH(int, ret);
    // The stored text before the call; the rows share twoA, so this is whatever the last accepted
    // row stored.
    const std::string before = module(who("member2"), id("twoA"))["mprint"].get<std::string>();
    const Reply r = direct(who("member2"), {{"s", "Wmoban.updateprint"}, {"fjzb", id("twoA")}, {"mprint", mprint.toStdString()}});
    QCOMPARE(r.ret(), ret);
    // Read back the way the client reads it: \uXXXX replaced over the whole body, then JSON.
    const std::string stored = module(who("member2"), id("twoA"))["mprint"].get<std::string>();
    // An accepted template comes back byte for byte; a refused one leaves the previous bytes in
    // place.
    QCOMPARE(QByteArray::fromStdString(stored), ret == 200 ? mprint : QByteArray::fromStdString(before));
}

void ModulesTest::formBodiesOverEightKibibytesReachTheService()
{
    // A module's layout, as design mode sends it, is over 8 KiB once percent-encoded; so are
    // print templates and two-part documents of some lines.
    const Json data = module(who("adminA"), id("twoA"));
    const Params p = modulekit::layoutUpdate(data, id("twoA"));
    // Unlike the other layout updates, this one goes over HTTP, after the percent-encoded body is
    // checked to exceed 8192 bytes.
    QVERIFY(apitest::formBody(p).size() > 8192);
    const Reply r = as(who("adminA"), p);
    QCOMPARE(r.ret(), 200);
}

// Generates a main that runs every private slot of ModulesTest in declaration order.
QTEST_MAIN(ModulesTest)
#include "test_service_modules.moc"
