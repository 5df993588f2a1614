// The module pages inside the real main window: "开单" opens the home page, the home page opens
// the gallery, and a module taken in the gallery leads back to the home page.
#include "core/home/homepage.h"
#include "core/shell/mainwindow.h"
#include "core/ui/linklabel.h"
#include "documents/gallery/homepages.h"
#include "documents/gallery/moblist.h"
#include "shellfixture.h"

#include <QLabel>

class TestModulePages : public QObject {
    Q_OBJECT
private slots:
    void theMainWindowLeadsFromMakeOutToTheGalleryAndBack();
};

void TestModulePages::theMainWindowLeadsFromMakeOutToTheGalleryAndBack()
{
    ShellFixture f;
    RegisterHomePages();
    TF_main main(*f.data);
    main.show();
    QTRY_VERIFY(main.CurrentPage());
    auto* title = main.findChild<QLabel*>("lab_title");

    emit main.findChild<LinkLabel*>("Label1")->clicked();
    auto* homePage = qobject_cast<home::Tf_index*>(main.CurrentPage());
    QVERIFY(homePage);
    QCOMPARE(title->text(), QString("开单"));
    QCOMPARE(homePage->size(), QSize(f.data->Metrics().pageWidth, f.data->Metrics().pageHeight));

    QPointer<home::Tf_index> oldPage = homePage;
    homePage->GalleryClick();
    auto* gallery = qobject_cast<TF_moblist*>(main.CurrentPage());
    QVERIFY(gallery);
    QCOMPARE(title->text(), QString("公共模块"));
    // The page that asked goes once its handler is over.
    QTRY_VERIFY(!oldPage);

    gallery->ModuleCreated(R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"ok"}})");
    QVERIFY(qobject_cast<home::Tf_index*>(main.CurrentPage()));
    QCOMPARE(title->text(), QString("开单"));
    QCOMPARE(f.messages.last(), QString("模块创建成功！你可以从开单里面找到它"));
    QTest::qWait(50);
    testsupport::saveShot(&main, "main-window-home");
}

QTEST_MAIN(TestModulePages)
#include "test_module_pages.moc"
