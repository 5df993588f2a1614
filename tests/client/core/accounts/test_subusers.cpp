/*
 * Drives the sub-user list (TF_system_son) and its editor (TF_system_add) against a service
 * process started once for the whole run, signed in as an administrator registered in
 * initTestCase. Every message box goes through an interceptor: non-question texts are collected in
 * shown_, and questions run whileAsking_ first and then return true, which the tests treat as a
 * yes. Each case gets a fresh Tf_data in its own temporary folder, carrying the administrator's
 * token. Because the editor runs modally, a case drives it through BeforeEditorRuns with
 * zero-delay timers that fire inside the modal loop. QtTest runs the slots in the order they are
 * declared, and later cases rely on the service state that earlier cases leave behind.
 */
#include "core/accounts/subusers.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/webrequest.h"
#include "serviceprocess.h"
#include "clientrequests.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <QtTest>

class TestSubUsers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void editorChecksRunInOrder_data();
    void editorChecksRunInOrder();
    void emptyListIgnoresChangeAndDelete();
    void rightsCodeBeyondTheListShowsNetworkMessage();
    void rightsSitInsideTheirFrameAtEveryScale_data();
    void rightsSitInsideTheirFrameAtEveryScale();
    void administratorManagesASubUserEndToEnd();
    void headerDoubleClickOpensNothing();
    void listReadAgainDuringTheEditorChangesTheEditedUsersRow();
    void listReadAgainWhileAskingDeletesTheChosenUser();

private:
    static void waitRequests() { testsupport::waitForRequests(); }
    // Signs in and answers the token and the rights text ("" when refused).
    std::pair<QString, QString> login(const QString& user, const QString& password);
    // Runs one request; answers the data object of a successful reply.
    std::optional<Json> call(const QStringList& params);

    testsupport::ServiceProcess service_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    QStringList shown_;
    QString adminToken_;
    // Runs while a question is up, before it is answered yes.
    std::function<void()> whileAsking_;
};

// Appends a timestamp parameter and then spins the event loop in 10 ms steps for up to 10 s. The
// result stays empty on timeout, when the error callback fires, or when ReadReply yields nothing.
std::optional<Json> TestSubUsers::call(const QStringList& params)
{
    std::optional<Json> result;
    bool done = false;
    QObject ctx;
    WebRequest(service_.apiUrl(), {}, params + QStringList{"t=" + ApiTimeStamp()}, &ctx,
               [&](const QString& r) { result = ReadReply(r, true); done = true; }, [](const QString&) {});
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return result;
}

std::pair<QString, QString> TestSubUsers::login(const QString& user, const QString& password)
{
    // The password is sent as the MD5 hex of its bytes, never in plain text.
    auto d = call({"s=wkuser.login", "ver=5", "u=" + user, "p=" + QString::fromStdString(digest::md5Hex(password.toStdString()))});
    // A refused sign-in answers two empty strings, which the tests check through isEmpty.
    if (!d)
        return {};
    return {JsonText(d->at("token")), JsonText(d->at("sauth"))};
}

void TestSubUsers::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Returning true for every kind means no box is ever shown. Question texts are not collected,
    // so shown_ holds only results and errors.
    msgbox::SetInterceptor([this](msgbox::Kind kind, const QString& t) {
        if (kind != msgbox::Kind::Question)
            shown_ << t;
        else if (whileAsking_)
            whileAsking_();
        return true;
    });
    QVERIFY(call({"s=wkuser.xreg", "u=boss01", "p=secret1", "e=boss01@example.com", "qd=pc", "token="}));
    adminToken_ = login("boss01", "secret1").first;
    QVERIFY(!adminToken_.isEmpty());
}

void TestSubUsers::init()
{
    // The old Tf_data is destroyed before dir_ is replaced, so it goes before its temporary folder
    // is removed.
    data_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    data_->Sys().ApiUrl = service_.apiUrl();
    data_->Sys().Token = adminToken_;
    shown_.clear();
    // Clears the hooks so that a lambda capturing a finished case's locals is never called again.
    TF_system_son::BeforeEditorRuns = nullptr;
    whileAsking_ = nullptr;
}

// A test program never quits its application, so nothing aborts a request still in flight at the
// end (an editor closed before its rights list came): each case waits for its requests instead.
void TestSubUsers::cleanup() { waitRequests(); }

// The rows follow the order of the checks. With name "clerk01" and passwords "secret1"/"secret2",
// the mismatch is reported before any length check, and "clerk" is judged too short only once both
// passwords agree. A blank alone counts as empty, while a trailing blank after other text is a
// character error and is not trimmed.
void TestSubUsers::editorChecksRunInOrder_data()
{
    QTest::addColumn<QStringList>("input"); // user, pwd, confirm
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addRow("empty name") << QStringList{" ", "", ""} << "用户登陆名不能为空，请重新输入" << "edt_suser";
    QTest::addRow("edge blank is a character error") << QStringList{"clerk01 ", "", ""}
                                                     << "用户名仅限英文和字母,不能用汉字和特殊符号！！" << "edt_suser";
    QTest::addRow("empty password") << QStringList{"clerk01", " ", ""} << "用户密码不能为空，请重新输入" << "edt_spwd";
    QTest::addRow("mismatch") << QStringList{"clerk01", "secret1", "secret2"} << "两次密码输入不一致，请重新输入" << "edt_spwd";
    QTest::addRow("short name") << QStringList{"clerk", "secret1", "secret1"} << "用户名太短啦，至少要有6位！" << "edt_suser";
    QTest::addRow("short password") << QStringList{"clerk01", "12345", "12345"} << "密码，太短啦，至少要有6位！" << "edt_spwd";
}

void TestSubUsers::editorChecksRunInOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TF_system_add editor(*data_, "0");
    editor.show();
    // Lets the rights-list request finish, then drops anything it showed, so shown_ holds only the
    // message caused by the click.
    waitRequests();
    shown_.clear();
    editor.edt_suser->setText(input[0]);
    editor.edt_spwd->setText(input[1]);
    editor.edt_pwd2->setText(input[2]);
    // Each row must produce exactly one message and leave focus on the field named in that row.
    QTest::mouseClick(editor.findChild<QPushButton*>("ColorSpeedButton1"), Qt::LeftButton);
    QCOMPARE(shown_, QStringList{message});
    QVERIFY(editor.focusWidget());
    QCOMPARE(editor.focusWidget()->objectName(), focus);
    // A failed check must stop before any request is started.
    QCOMPARE(TSearchThread::Running(), 0);
}

void TestSubUsers::emptyListIgnoresChangeAndDelete()
{
    TF_system_son list(*data_);
    bool opened = false;
    // Rejecting on the next loop pass means that an editor opened by mistake could not block the
    // test.
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) { opened = true; QTimer::singleShot(0, &e, &QDialog::reject); };
    // With no rows in the list, neither change nor delete may open the editor, ask a question or
    // show a message.
    list.btn_editClick();
    list.btn_delClick();
    QVERIFY(!opened);
    QVERIFY(shown_.isEmpty());
}

void TestSubUsers::rightsCodeBeyondTheListShowsNetworkMessage()
{
    // The reply lists three rights, so code 0 gets a box and code 7 has none. The unknown code
    // shows the network message once, and the valid tick is kept.
    data_->SubUsers().EditAuth = "0,7";
    TF_system_add editor(*data_, "5");
    editor.AuthsReceived(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":["a","b","c"]}})");
    QCOMPARE(shown_, QStringList{"网络开小差啦，请检测网络！"});
    QCOMPARE(editor.ck_auth->Count(), 3);
    QVERIFY(editor.ck_auth->Box(0)->isChecked()); // ticked before the bad code stay
}

void TestSubUsers::rightsSitInsideTheirFrameAtEveryScale_data() { testsupport::addScaleRows(); }

// The rights list as the service sends it: every box below the group's title and inside its frame,
// as the style draws them.
void TestSubUsers::rightsSitInsideTheirFrameAtEveryScale()
{
    // Rows come from testsupport::addScaleRows, so the same layout check runs at each UI scale it
    // lists.
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    TF_system_add editor(*data_, "0");
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    waitRequests();
    CheckGroup* group = editor.ck_auth;
    QVERIFY(group->Count() >= 5);
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // Shrinks the frame by 1 px on each side and starts it below the title. For example, a frame
    // top of 10 and a title bottom of 24 give a top inset of 15, so the inside starts at y=25.
    // qMax keeps at least 1 px when the title does not reach into the frame.
    const QRect inside = frame.adjusted(1, qMax(1, title.bottom() + 1 - frame.top()), -1, -1);
    QStringList faults;
    for (int i = 0; i < group->Count(); ++i) {
        const QRect box = group->Box(i)->geometry();
        // Collects every box that falls outside instead of failing at the first, so one run
        // reports them all.
        if (!inside.contains(box))
            faults << QString("\"%1\" at %2,%3 %4x%5 outside %6,%7 %8x%9")
                          .arg(group->Box(i)->text()).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                          .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height());
    }
    // Scale 1.25 gives the name "subuser-editor-125". The shot is saved before the verdict, so it
    // also exists for a failing run.
    testsupport::saveShot(&editor, QString("subuser-editor-%1").arg(int(scale * 100)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestSubUsers::administratorManagesASubUserEndToEnd()
{
    TF_system_son list(*data_);
    list.show();
    waitRequests();
    // The service starts empty and this case deletes its clerk at the end, so the last case can
    // count on exactly the two users it adds.
    QCOMPARE(list.Users().recordCount(), 0);

    // Add clerk01 with rights 0 and 2.
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) {
        // btn_addClick blocks in the modal editor, so the filling is queued with a zero timer that
        // runs inside that loop, after the rights list has arrived.
        QTimer::singleShot(0, &e, [&e] {
            waitRequests();
            if (e.ck_auth->Count() < 5) {
                e.reject(); // no rights list: let the test fail below instead of hanging
                return;
            }
            e.edt_suser->setText("clerk01");
            e.edt_sname->setText("张三");
            e.edt_spwd->setText("secret1");
            e.edt_pwd2->setText("secret1");
            e.ck_auth->Box(0)->setChecked(true);
            e.ck_auth->Box(2)->setChecked(true);
            QTest::mouseClick(e.findChild<QPushButton*>("ColorSpeedButton1"), Qt::LeftButton);
        });
    };
    list.btn_addClick();
    waitRequests();
    // Boxes 0 and 2 ticked give the comma-joined codes "0,2".
    QCOMPARE(data_->SubUsers().NewAuth, QStringLiteral("0,2"));
    QCOMPARE(list.Users().recordCount(), 1);
    QCOMPARE(list.Users().value(0, "suser").toString(), QStringLiteral("clerk01"));
    QVERIFY(list.Users().value(0, "id").toLongLong() > 0);
    auto [token, rights] = login("clerk01", "secret1");
    QVERIFY(!token.isEmpty());
    QCOMPARE(rights, QStringLiteral("0,2"));

    // Change: the editor opens with the stored rights ticked and the placeholder password;
    // untick everything and keep the password.
    QStringList ticked;
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) {
        QTimer::singleShot(0, &e, [&e, &ticked] {
            waitRequests();
            // In change mode the login name is locked and the password field shows the
            // placeholder. Anything else rejects the editor, so the comparisons below fail instead
            // of editing with wrong input.
            if (e.edt_suser->isEnabled() || e.edt_spwd->text() != QStringLiteral("6.2-8.4")) {
                e.reject();
                return;
            }
            for (int i = 0; i < e.ck_auth->Count(); ++i)
                if (e.ck_auth->Box(i)->isChecked()) {
                    ticked << QString::number(i);
                    e.ck_auth->Box(i)->setChecked(false);
                }
            QTest::mouseClick(e.findChild<QPushButton*>("ColorSpeedButton1"), Qt::LeftButton);
        });
    };
    list.btn_editClick();
    waitRequests();
    QCOMPARE(ticked, (QStringList{"0", "2"}));
    // With no box ticked, the row's sauth becomes "x" and xauths becomes empty. Signing in then
    // reports the same "x".
    QCOMPARE(list.Users().value(0, "sauth").toString(), QStringLiteral("x"));
    QCOMPARE(list.Users().value(0, "xauths").toString(), QString());
    // The placeholder kept the password.
    QCOMPARE(login("clerk01", "secret1").second, QStringLiteral("x"));

    // Delete after confirmation: the row goes and the sub-user's sessions end.
    shown_.clear();
    // The confirmation is answered yes by the interceptor, because whileAsking_ is null here.
    list.btn_delClick();
    waitRequests();
    QCOMPARE(shown_, (QStringList{"删除成功"}));
    QCOMPARE(list.Users().recordCount(), 0);
    QVERIFY(login("clerk01", "secret1").first.isEmpty());
    // The clerk token taken before the deletion must now be refused by another service call.
    data_->Sys().Token = token;
    QVERIFY(!call({"s=Wmoban.getlist", "token=" + token}));
}

void TestSubUsers::headerDoubleClickOpensNothing()
{
    TF_system_son list(*data_);
    list.show();
    waitRequests();
    // A canned reply puts one row with id 5 straight into the list, with no service round trip.
    list.UsersReceived(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[{"id":5,"suser":"abcdef","sname":"a","sauth":"0","xauths":"[x]"}]}})");
    bool opened = false;
    QString editedId;
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) {
        opened = true;
        editedId = e.Id();
        QTimer::singleShot(0, &e, &QDialog::reject);
    };
    auto* grid = list.findChild<QTableView*>("DBG_user");
    // 5 px into the header section of column 1, where a click lands on the header rather than a
    // cell.
    const int x = grid->horizontalHeader()->sectionViewportPosition(1) + 5;
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    // Even a doubleClicked signal with a valid cell index must open nothing while the last click
    // was on the header.
    emit grid->doubleClicked(grid->model()->index(0, 1));
    QVERIFY(!opened);
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    // After a click on the cell itself, the same signal opens the editor for that row's id.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    emit grid->doubleClicked(grid->model()->index(0, 1));
    QVERIFY(opened);
    QCOMPARE(editedId, QStringLiteral("5"));
}

void TestSubUsers::listReadAgainDuringTheEditorChangesTheEditedUsersRow()
{
    TF_system_son list(*data_);
    list.show();
    waitRequests();
    list.UsersReceived(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
                       R"({"id":5,"suser":"aaaaaa","sname":"a","sauth":"0","xauths":"[x]"},)"
                       R"({"id":6,"suser":"bbbbbb","sname":"b","sauth":"0","xauths":"[x]"}]}})");
    // Row 1 holds user 6.
    list.findChild<QTableView*>("DBG_user")->selectRow(1);
    // While the editor of user 6 is open, the list is read again in another order (as after an add).
    QString editedId;
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) {
        editedId = e.Id();
        // Re-reading puts user 6 at row 0 and user 7 at row 1. Accepting must update the row that
        // holds id 6, not row 1, or user 7 would show "b2".
        QTimer::singleShot(0, &e, [this, &e, &list] {
            list.UsersReceived(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
                               R"({"id":6,"suser":"bbbbbb","sname":"b","sauth":"0","xauths":"[x]"},)"
                               R"({"id":7,"suser":"cccccc","sname":"c","sauth":"0","xauths":"[x]"},)"
                               R"({"id":5,"suser":"aaaaaa","sname":"a","sauth":"0","xauths":"[x]"}]}})");
            e.edt_sname->setText("b2");
            // These are set directly in the form the editor leaves them after picking rights; the
            // row's sauth is taken from NewAuth.
            data_->SubUsers().NewAuth = "2";
            data_->SubUsers().NewAuthNames = "[y]";
            e.accept();
        });
    };
    list.btn_editClick();
    QCOMPARE(editedId, QStringLiteral("6"));
    const RecordSet& users = list.Users();
    QCOMPARE(users.value(0, "sname").toString(), QStringLiteral("b2"));
    QCOMPARE(users.value(0, "sauth").toString(), QStringLiteral("2"));
    QCOMPARE(users.value(1, "sname").toString(), QStringLiteral("c"));
    QCOMPARE(users.value(2, "sname").toString(), QStringLiteral("a"));

    // A user gone from the list meanwhile changes no row.
    list.findChild<QTableView*>("DBG_user")->selectRow(1);
    TF_system_son::BeforeEditorRuns = [&](TF_system_add& e) {
        QTimer::singleShot(0, &e, [&e, &list] {
            list.UsersReceived(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
                               R"({"id":5,"suser":"aaaaaa","sname":"a","sauth":"0","xauths":"[x]"}]}})");
            e.edt_sname->setText("c2");
            e.accept();
        });
    };
    list.btn_editClick();
    QCOMPARE(users.recordCount(), 1);
    QCOMPARE(users.value(0, "sname").toString(), QStringLiteral("a"));
}

void TestSubUsers::listReadAgainWhileAskingDeletesTheChosenUser()
{
    // Adds two users directly through the service with the administrator's token. The list holds
    // only these because the end-to-end case deleted its clerk.
    for (const QString u : {"delaaa", "delbbb"})
        QVERIFY(call({"s=wkuser.useradd", "sid=0", "u=" + u, "a=0", "n=" + u, "p=secret9", "token=" + adminToken_}));
    TF_system_son list(*data_);
    list.show();
    waitRequests();
    const RecordSet& users = list.Users();
    QCOMPARE(users.recordCount(), 2);
    // The service order is not assumed: the chosen row is whichever one holds delbbb.
    const int chosen = users.value(0, "suser").toString() == "delbbb" ? 0 : 1;
    list.findChild<QTableView*>("DBG_user")->selectRow(chosen);
    // The list is read again in the other order while the question is up.
    whileAsking_ = [&] {
        Json items = Json::array();
        for (int i = users.recordCount() - 1; i >= 0; --i)
            items.push_back({{"id", users.value(i, "id").toLongLong()}, {"suser", qtext::utf8(users.value(i, "suser").toString())},
                             {"sname", "x"}, {"sauth", "0"}, {"xauths", "[x]"}});
        // Wraps the items in the same ret/data envelope the service sends.
        list.UsersReceived(QString::fromStdString(Json{{"ret", 200}, {"msg", ""}, {"data", {{"code", 200}, {"msg", "ok"}, {"items", items}}}}.dump()));
    };
    list.btn_delClick();
    waitRequests();
    QCOMPARE(shown_, (QStringList{"删除成功"}));
    QCOMPARE(users.recordCount(), 1);
    QCOMPARE(users.value(0, "suser").toString(), QStringLiteral("delaaa"));
    // Only delbbb loses its sign-in; delaaa can still sign in.
    QVERIFY(login("delbbb", "secret9").first.isEmpty());
    QVERIFY(!login("delaaa", "secret9").first.isEmpty());
}

QTEST_MAIN(TestSubUsers)
#include "test_subusers.moc"
