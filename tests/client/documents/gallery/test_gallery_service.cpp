// The gallery against the real web service: the seeded public templates with their pictures,
// taking one as a module of a new account, and the service refusing what the page hides.
#include "core/home/editorregistry.h"
#include "core/home/homepage.h"
#include "core/home/modulepanels.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/gallery/moblist.h"
#include "homefixture.h"
#include "clientrequests.h"
#include "serviceprocess.h"

#include "common/digest.h"
#include "core/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

// Each test shares one service process and the one account "shop01" that initTestCase registers
// and signs in; the account's token is kept in token_ and reused by every test, so the tests
// expect initTestCase to have run first.
class TestGalleryService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void seededTemplatesShowWithTheirPicturesAndOneIsTaken();
    void publishingIsRefusedToAnAccountThatIsNoTemplateAdministrator();
    void theTakenModuleIsMadeOutFromTheHomePageInItsEditor();

private:
    // Forwards the parameter lines to serviceEnvelope at this service's API URL; the tests treat
    // an empty optional as a failed call.
    std::optional<Json> call(const QStringList& params, const QString& token = {});

    // Started once in initTestCase with "--static" pointing at staticDir_, so the directory lives
    // as long as the test object.
    testsupport::ServiceProcess service_;
    QTemporaryDir staticDir_;
    // The login token of "shop01", set in initTestCase and passed to every later request and page.
    QString token_;
};

std::optional<Json> TestGalleryService::call(const QStringList& params, const QString& token)
{
    return testsupport::serviceEnvelope(service_.apiUrl(), params, token);
}

void TestGalleryService::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(service_.start({"--static", staticDir_.path()}), qPrintable(service_.errorText()));
    QTemporaryDir dir;
    Tf_data data(dir.path());
    // Registration is checked only for getting a reply at all, not for its "ret".
    QVERIFY(call({"s=wkuser.xreg", "u=shop01", "p=secret1", "e=shop01@example.com", "qd=pc"}));
    // Login sends the MD5 hex digest of the password, while registration sends it plain; "ret" is
    // compared as text, so a numeric 200 must come out of JsonText as "200".
    const auto in = call({"s=wkuser.login", "ver=5", "u=shop01", "p=" + QString::fromStdString(digest::md5Hex("secret1"))});
    QVERIFY(in && JsonText(in->at("ret")) == "200");
    token_ = JsonText(in->at("data").at("token"));
    // A first gallery request confirms the service answers 200 for this token before any page is
    // built.
    const auto probe = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, token_);
    QVERIFY(probe);
    QCOMPARE(JsonText(probe->at("ret")), QString("200"));
}

void TestGalleryService::seededTemplatesShowWithTheirPicturesAndOneIsTaken()
{
    HomeFixture f("shop01", "99");
    // Points the session at this service: requests to the API URL, template pictures under
    // "/mobimg", and the token from initTestCase.
    f.data->Sys().ApiUrl = service_.apiUrl();
    f.data->Sys().MobUrl = service_.baseUrl() + "/mobimg";
    f.data->Sys().Token = token_;
    TF_moblist page(*f.data);
    page.show();
    waitRequests();
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('|')));
    const auto tiles = page.Flow()->Tiles();
    // At least two tiles, because the preview uses the first tile and taking a module uses the
    // last.
    QVERIFY(tiles.size() >= 2);
    QVERIFY(!page.GalleryClasses().isEmpty());
    QCOMPARE(page.AccountUsers(), QStringList{"shop01"});
    // Each tile's picture replaces the placeholder once it has come.
    const QImage placeholder = page.findChild<QLabel*>("img_one")->pixmap().toImage();
    for (home::ModuleTile* t : tiles)
        QTRY_VERIFY(t->findChild<QLabel*>("img_mob")->pixmap().toImage() != placeholder);
    testsupport::saveShot(&page, "gallery-service");

    const QString id = tiles.last()->Hint();
    page.yulanClick(tiles.first()->Hint());
    QTRY_VERIFY(!page.PreviewPicture()->pixmap().isNull());
    testsupport::saveShot(&page, "gallery-service-preview");
    // The preview panel is hidden before "downClick", so the add panel is the only one left open.
    page.PopPanel()->hide();
    page.downClick(id);
    auto* panel = page.AddPanel();
    panel->edt_mobtitle->setText("我的模块");
    panel->edt_mobuser->item(0)->setCheckState(Qt::Checked);
    // One title and at least one checked user are filled in before "btn_head" sends the request.
    panel->btn_head->click();
    waitRequests();
    QCOMPARE(f.messages, QStringList{"模块创建成功！你可以从开单里面找到它"});
    QCOMPARE(f.pages, (QList<QPair<int, QString>>{{5, "开单"}}));

    // The service's own module list must now hold the new title, so the module exists on the
    // service side and not only on the page.
    const auto list = call({"s=Wmoban.getlist"}, token_);
    QVERIFY(list && JsonText(list->at("ret")) == "200");
    QStringList titles;
    for (const Json& m : list->at("data").at("items"))
        titles << JsonText(m.at("mtitle"));
    QVERIFY(titles.contains("我的模块"));
}

void TestGalleryService::publishingIsRefusedToAnAccountThatIsNoTemplateAdministrator()
{
    // The buttons are hidden for this account; the service refuses the requests all the same.
    const auto gallery = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, token_);
    QVERIFY(gallery);
    // The "mjzb" of the first public template serves as the id in both refused requests.
    const QString id = JsonText(gallery->at("data").at("items").at(0).at("mjzb"));
    for (const QStringList& params : {QStringList{"s=Wmoban.setpublic", "id=" + id, "xtype=del", "u=shop01"},
                                      QStringList{"s=Wmoban.getsetinfo", "id=" + id}}) {
        const auto r = call(params, token_);
        QVERIFY(r);
        // Each request must come back with a "ret" other than "200"; the first parameter line tags
        // any failure.
        QVERIFY2(JsonText(r->at("ret")) != "200", qPrintable(params.first()));
    }
    // The same number of public templates afterwards shows that the "del" request removed nothing.
    const auto still = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, token_);
    QCOMPARE(still->at("data").at("items").size(), gallery->at("data").at("items").size());
}

void TestGalleryService::theTakenModuleIsMadeOutFromTheHomePageInItsEditor()
{
    HomeFixture f("shop01", "99");
    f.data->Sys().ApiUrl = service_.apiUrl();
    f.data->Sys().Token = token_;
    // Factories for both editor kinds, so "MakeOutClick" can build a real editor; they are cleared
    // at the end so other tests see no registration.
    home::RegisterEditor(home::EditorKind::One, [](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
        return new Tf_editone(session, owner, opening);
    });
    home::RegisterEditor(home::EditorKind::Two, [](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
        return new Tf_edittwo(session, owner, opening);
    });
    home::Tf_index page(*f.data);
    waitRequests();
    QVERIFY(!page.Tiles().isEmpty());
    for (home::HomeTile* tile : page.Tiles()) {
        // docNo starts as "?", so the later comparison with an empty string proves DocNo() was
        // actually read and was empty.
        QString shownClass, docNo = "?";
        bool loaded = false;
        // The hook records the dialog's class, its DocNo and whether its template loaded, then
        // rejects it so nothing is saved.
        f.onDialog = [&](QDialog* d) {
            shownClass = QString::fromLatin1(d->metaObject()->className());
            if (auto* editor = qobject_cast<TEditorBase*>(d))
                docNo = editor->DocNo();
            auto* editor = qobject_cast<home::EditorDialog*>(d);
            loaded = editor && editor->TemplateLoaded();
            return int(QDialog::Rejected);
        };
        page.MakeOutClick(tile->Hint());
        // A tile of type "one" must open Tf_editone; any other type must open Tf_edittwo.
        QCOMPARE(shownClass, QString(tile->Type() == "one" ? "Tf_editone" : "Tf_edittwo"));
        QVERIFY(loaded);
        QCOMPARE(docNo, QString());
        QCOMPARE(f.data->Sys().ModuleId, tile->Hint());
        // Runs the pending deferred deletions so the rejected editor is gone and the page no
        // longer holds it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page.Editor());
    }
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('|')));
    home::RegisterEditor(home::EditorKind::One, {});
    home::RegisterEditor(home::EditorKind::Two, {});
}

QTEST_MAIN(TestGalleryService)
#include "test_gallery_service.moc"
