// From the editor to paper: a two-part document made out from the seeded template against the real
// service, "保存并打印", in the preview "打印", the print dialog, and the PDF that the chosen queue
// of a print system of the test's own writes.
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/designmode.h"
#include "documents/editors/edittwo.h"
#include "documents/print/printbridge.h"
#include "clientrequests.h"
#include "cupsscheduler.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString kQueue = QStringLiteral("velmora-road");
const QString kOther = QStringLiteral("velmora-other");

// The rows and columns of `w`'s picture, `inset` pixels within its edges, that differ from its
// background (the colour at that inner corner) by more than a shade: how large its text or picture
// is really drawn.
QRect inkOf(QWidget* w, int inset)
{
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    const QRgb ground = picture.pixel(int(inset * ratio), int(inset * ratio));
    QRect ink;
    for (int y = int(inset * ratio); y < picture.height() - int(inset * ratio); ++y)
        for (int x = int(inset * ratio); x < picture.width() - int(inset * ratio); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (std::abs(qGray(c) - qGray(ground)) + std::abs(qRed(c) - qRed(ground)) + std::abs(qBlue(c) - qBlue(ground)) > 90)
                ink |= QRect(x, y, 1, 1);
        }
    return {ink.topLeft() / ratio, ink.size() / ratio};
}
} // namespace

class TestPrintRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savedDocumentIsPrintedOnTheChosenQueue();
    void designerAndItsPreviewGrowUnderTheProgramsWindow();
    void amountTypedOnALineWithoutQuantityIsSavedAndPrinted();
    void fieldRenamedInDesignModeStillPrintsItsValue();

private:
    std::optional<Json> call(const QStringList& params, const QString& token);
    // An editor of `module` with its template loaded, shown.
    std::unique_ptr<Tf_edittwo> openEditor(const QString& module);
    // "保存并打印", "打印" in the preview, the road queue in the print dialog: the text of the
    // printed file, "" when nothing reached the queue.
    QString saveAndPrint(Tf_edittwo& e);

    testsupport::CupsScheduler cups_;
    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    QStringList shown_;
    QString token_;
    QString module_;
};

std::optional<Json> TestPrintRoad::call(const QStringList& params, const QString& token)
{
    return testsupport::callService(service_.apiUrl(), params, token);
}

void TestPrintRoad::initTestCase()
{
    // The print system first: the process must not ask any other one.
    if (!cups_.start({kOther, kQueue}))
        QSKIP(qPrintable("no print scheduler can run on this machine: " + cups_.errorText()));
    QVERIFY2(QFile::exists(testsupport::binDir() + "/libcorlith.so"), "the print library is built with the tests");
    testsupport::pinFont();
    QVERIFY(dir_.isValid());
    // The print library's settings file lives in the current folder.
    QDir::setCurrent(dir_.path());
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    QVERIFY(call({"s=wkuser.xreg", "u=shop01", "p=secret1", "e=shop01@example.com", "qd=pc"}, ""));
    auto login = call({"s=wkuser.login", "ver=5", "u=shop01", "p=" + QString::fromStdString(digest::md5Hex("secret1"))}, "");
    QVERIFY(login);
    token_ = JsonText(login->at("token"));
    auto gallery = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, token_);
    QVERIFY(gallery);
    for (const Json& item : gallery->at("items"))
        if (JsonText(item.at("mtype")) == "two") {
            auto made = call({"s=Wmoban.insertmob", "rtitle=" + JsonText(item.at("mtitle")), "rclass=x",
                              "radmin=shop01", "rusers=shop01,", "rold=" + JsonText(item.at("mjzb"))},
                             token_);
            QVERIFY(made);
            module_ = JsonText(made->at("item").at("xjzb"));
            break;
        }
    QVERIFY(!module_.isEmpty());
    data_->Sys().Token = token_;
    data_->Sys().SUser = "shop01";
    data_->Sys().SName = "店主";
    data_->Sys().SetRightsText("99,0,1,2,3,4");
    data_->Sys().ModuleId = module_;
    SetPrintLibraryPath(testsupport::binDir() + "/libcorlith.so");
}

void TestPrintRoad::savedDocumentIsPrintedOnTheChosenQueue()
{
    // Drives the library's windows: "打印" in the preview, the queue chosen in the print dialog,
    // then the preview pictured and closed.
    int previewStep = 0;
    int previewPixels = 0;
    QString preselected;
    QString pagesShown;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const QString name = QString::fromUtf8(modal->objectName().toUtf8());
        if (name == "FrmPreview") {
            if (previewStep++ == 0) {
                previewPixels = QFontInfo(modal->font()).pixelSize();
                pagesShown = QString::fromUtf8(modal->findChild<QLabel*>("RzStatusBarPanel0")->text().toUtf8());
                QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("btn7"), "click", Qt::QueuedConnection);
                return;
            }
            testsupport::saveShot(modal, "road-preview");
            modal->close();
        } else if (name == "FrmPrint") {
            auto* printers = modal->findChild<QComboBox*>("CmbPrintName");
            preselected = QString::fromUtf8(printers->currentText().toUtf8());
            printers->setCurrentIndex(printers->findText(kQueue));
            testsupport::saveShot(modal, "road-print-dialog");
            QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("BtnOk"), "click", Qt::QueuedConnection);
        } else if (qobject_cast<QMessageBox*>(modal)) {
            modal->close();
        }
    });
    driver.start(100);

    // On a screen 3840 pixels wide: the library's windows grow with the program's, twice their
    // designed size (12-pixel text) from the scale of a 1920-pixel screen.
    const double scaleBefore = data_->UiScale();
    data_->SetUiScale(1.5);
    const auto scaleBack = qScopeGuard([&] { data_->SetUiScale(scaleBefore); });
    auto e = std::make_unique<Tf_edittwo>(*data_);
    QSignalSpy loaded(e.get(), &TEditorBase::templateLoaded);
    if (!e->TemplateLoaded())
        QVERIFY(loaded.wait(10000));
    e->Field("f2")->setText("丙公司");
    const QStringList names{"苹果", "梨", "桃"};
    for (int row = 0; row < names.size(); ++row) {
        e->CellTyped(row, 0, names[row]);
        e->CellTyped(row, 3, QString::number(row + 2));
        e->CellTyped(row, 4, "2.5");
    }
    e->show();
    QTest::mouseClick(e->findChild<QPushButton*>("btn_print"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(e->result() == QDialog::Accepted, 30000);
    driver.stop();
    QVERIFY(shown_.contains("保存成功"));
    QCOMPARE(previewStep, 2);
    QCOMPARE(preselected, kOther);
    QCOMPARE(previewPixels, 24);
    QVERIFY(!qApp->property(CORLITH_HOST_SCALE_PROPERTY).isValid());

    QVERIFY(cups_.waitIdle());
    const QString pdf = cups_.outputFile(kQueue);
    QVERIFY(QFile::exists(pdf));
    QVERIFY(!QFile::exists(cups_.outputFile(kOther)));
    // Every page the preview counted ("共N页，当前第1页").
    const testsupport::PdfInfo info = testsupport::readPdfInfo(pdf);
    QVERIFY(info.pages >= 1);
    QCOMPARE(pagesShown, "共" + QString::number(info.pages) + "页，当前第1页");
    // The document's texts are on the page, read back from the printed file.
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {QString("丙公司"), QString("苹果"), QString("梨"), QString("桃")})
        QVERIFY2(printed.contains(expected), qPrintable(expected + " missing from:\n" + printed));
    // As printed, in Simplified Chinese faces: no radical stands for an ideograph in the text, and
    // no Japanese face is embedded.
    for (const QChar c : printed)
        QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable("radical in:\n" + printed));
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    QVERIFY(fonts.waitForFinished(30000));
    const QString embedded = QString::fromUtf8(fonts.readAllStandardOutput());
    QVERIFY2(embedded.contains("VelmoraSongSC-"), qPrintable(embedded));
    QVERIFY2(!embedded.contains(QRegularExpression("CJK(jp|kr|tc|hk)")), qPrintable(embedded));
    const QString png = testsupport::renderPdfPage(pdf, 1, 100, dir_.filePath("road-printed-page1"));
    QVERIFY(!png.isEmpty());
    if (const QString shots = qEnvironmentVariable("VELMORA_SHOTS"); !shots.isEmpty()) {
        QFile::remove(shots + "/road-printed-page1.png");
        QFile::copy(png, shots + "/road-printed-page1.png");
    }
}

void TestPrintRoad::designerAndItsPreviewGrowUnderTheProgramsWindow()
{
    // The editor belongs to the program's main window, which dresses itself with a style sheet:
    // texts, pictures and controls of the designer and of the preview it opens grow together.
    const double scaleBefore = data_->UiScale();
    data_->SetUiScale(1.5);
    const auto scaleBack = qScopeGuard([&] { data_->SetUiScale(scaleBefore); });
    QWidget owner;
    owner.setObjectName("F_main");
    owner.setStyleSheet("#F_main { background: white; }");
    QStringList faults;
    const auto atLeast = [&](const QString& what, int drawn, int least) {
        if (drawn < least)
            faults << QString("%1 drawn %2 pixels high, not at least %3").arg(what).arg(drawn).arg(least);
    };
    int previews = 0;
    bool designed = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == "TFrmDesignMain" && !designed) {
            designed = true;
            testsupport::saveShot(modal, "road-designer");
            // 15-pixel texts and 28-pixel pictures as designed, twice that here.
            for (const char* name : {"btnSelect", "btnInsertText"})
                if (auto* b = modal->findChild<QAbstractButton*>(name))
                    atLeast(QString("%1's text").arg(name), inkOf(b, 3).height(), 22);
            if (auto* print = modal->findChild<QAbstractButton*>("btnPrint"))
                atLeast("the print picture", inkOf(print, 1).height(), 42);
            QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("btnPreview"), "click", Qt::QueuedConnection);
        } else if (modal->objectName() == "FrmPreview") {
            ++previews;
            testsupport::saveShot(modal, "road-designer-preview");
            // 12-pixel texts as designed.
            for (const char* name : {"btn7", "btn9", "RzStatusBarPanel0"})
                if (auto* w = modal->findChild<QWidget*>(name))
                    atLeast(QString("%1's text").arg(name), inkOf(w, 3).height(), 19);
            modal->close();
        } else if (modal->objectName() == "TFrmDesignMain") {
            modal->close();
        } else if (qobject_cast<QMessageBox*>(modal)) {
            modal->close();
        }
    });
    driver.start(100);
    Tf_edittwo e(*data_, &owner);
    QSignalSpy loaded(&e, &TEditorBase::templateLoaded);
    if (!e.TemplateLoaded())
        QVERIFY(loaded.wait(10000));
    owner.show();
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QPushButton* design = nullptr;
    for (QPushButton* b : e.findChildren<QPushButton*>())
        if (b->text() == "设计打印模板")
            design = b;
    QVERIFY(design);
    QTest::mouseClick(design, Qt::LeftButton);
    driver.stop();
    QVERIFY(designed);
    QCOMPARE(previews, 1);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

std::unique_ptr<Tf_edittwo> TestPrintRoad::openEditor(const QString& module)
{
    data_->Sys().ModuleId = module;
    // As the home page opens it, with the module's title.
    home::EditorOpening opening;
    opening.title = "销售单";
    auto e = std::make_unique<Tf_edittwo>(*data_, nullptr, opening);
    QSignalSpy loaded(e.get(), &TEditorBase::templateLoaded);
    if (!e->TemplateLoaded())
        loaded.wait(10000);
    e->show();
    return e;
}

QString TestPrintRoad::saveAndPrint(Tf_edittwo& e)
{
    cups_.clearOutput();
    int previews = 0;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == "FrmPreview") {
            if (previews++ == 0)
                QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("btn7"), "click", Qt::QueuedConnection);
            else
                modal->close();
        } else if (modal->objectName() == "FrmPrint") {
            auto* printers = modal->findChild<QComboBox*>("CmbPrintName");
            printers->setCurrentIndex(printers->findText(kQueue));
            QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("BtnOk"), "click", Qt::QueuedConnection);
        } else if (qobject_cast<QMessageBox*>(modal)) {
            modal->close();
        }
    });
    driver.start(100);
    QTest::mouseClick(e.findChild<QPushButton*>("btn_print"), Qt::LeftButton);
    QDeadlineTimer deadline(30000);
    while (e.result() != QDialog::Accepted && !deadline.hasExpired())
        QTest::qWait(20);
    driver.stop();
    if (!cups_.waitIdle() || !QFile::exists(cups_.outputFile(kQueue)))
        return {};
    QProcess text;
    text.start("pdftotext", {"-layout", cups_.outputFile(kQueue), "-"});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// A freight line has no quantity and no price: its amount is typed into the 金额 cell, which the
// row formula otherwise writes.
void TestPrintRoad::amountTypedOnALineWithoutQuantityIsSavedAndPrinted()
{
    const QString module = testsupport::copyGalleryTemplate(service_.apiUrl(), token_, "two", "shop01,");
    QVERIFY(!module.isEmpty());
    auto e = openEditor(module);
    QTableWidget* gm = e->LineGrid();
    e->Field("f2")->setText("丁公司");
    e->CellTyped(0, 0, "苹果");
    e->CellTyped(0, 3, "4");
    e->CellTyped(0, 4, "2.5");
    e->CellTyped(1, 0, "运费");
    const int amount = 5;
    QCOMPARE(gm->horizontalHeaderItem(amount)->text(), QStringLiteral("金额"));
    gm->setCurrentCell(1, amount);
    auto* cell = qobject_cast<QLineEdit*>(gm->indexWidget(gm->model()->index(1, amount)));
    QVERIFY(cell);
    QTest::keyClicks(cell, "35");
    const auto text = [gm](int row, int col) { return gm->item(row, col) ? gm->item(row, col)->text() : QString(); };
    QCOMPARE(text(1, amount), QStringLiteral("35"));
    QCOMPARE(text(0, amount), QStringLiteral("10"));
    const QString printed = saveAndPrint(*e);
    QVERIFY(shown_.contains("保存成功"));
    // Stored with the document…
    const QString fno = testsupport::sqliteRows(service_.databasePath(), "select fno from document where id = (select max(id) from document)").value(0);
    const auto stored = call({"s=Wdantwo.getdansitem", "fjzb=" + module, "fno=" + fno}, token_);
    QVERIFY(stored);
    QStringList lines;
    for (const Json& item : stored->at("items"))
        lines << QString::fromStdString(item.value("txt1", "") + " " + item.value("txt6", ""));
    QCOMPARE(lines, QStringList({"苹果 10", "运费 35"}));
    // …and on paper, in the line and in the total (10 + 35).
    QVERIFY2(printed.contains(QRegularExpression("运费\\s.*35\\.00")), qPrintable(printed));
    QVERIFY2(printed.contains("45.00"), qPrintable(printed));
}

// The module's print template names 经手人; renamed 经办人 in design mode, the field still prints.
void TestPrintRoad::fieldRenamedInDesignModeStillPrintsItsValue()
{
    const QString module = testsupport::copyGalleryTemplate(service_.apiUrl(), token_, "two", "shop01,");
    QVERIFY(!module.isEmpty());
    data_->SetModuleLists({"shop01"}, {"x"});
    {
        auto e = openEditor(module);
        QVERIFY(e->PrintTemplate().contains("\"v_textField\":\"经手人\""));
        QTest::mouseClick(e->findChild<QCheckBox*>("ck_design"), Qt::LeftButton);
        QVERIFY(e->DesignMode()->IsOn());
        QString key;
        for (const QString& k : e->FieldKeys())
            if (e->Field(k)->caption() == "经手人")
                key = k;
        QVERIFY(!key.isEmpty());
        auto* caption = e->findChild<QLineEdit*>("x_" + key);
        QVERIFY(caption);
        caption->selectAll();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "经办人");
        QApplication::sendEvent(caption, &typed);
        QCOMPARE(e->Field(key)->caption(), QStringLiteral("经办人"));
        shown_.clear();
        QTest::mouseClick(e->findChild<QPushButton*>("btn_setsave"), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(!e->DesignMode()->IsOn(), qPrintable(shown_.join('|')), 10000);
        QCOMPARE(shown_, QStringList{"保存成功\n打印模板中的字段已随之改名"});
    }
    // Stored on the service: the next editor takes the template from there.
    const auto stored = call({"s=Wmoban.getmob", "mjzb=" + module}, token_);
    QVERIFY(stored);
    const QString mprint = JsonText(stored->at("mprint"));
    QVERIFY2(mprint.contains("\"v_textField\":\"经办人\"") && !mprint.contains("经手人"), qPrintable(mprint));

    data_->PrintTemplateTwo().clear();
    auto e = openEditor(module);
    QCOMPARE(e->PrintTemplate(), mprint);
    QString key;
    for (const QString& k : e->FieldKeys())
        if (e->Field(k)->caption() == "经办人")
            key = k;
    QVERIFY(!key.isEmpty());
    e->Field(key)->setText("王小明");
    e->CellTyped(0, 0, "苹果");
    const QString printed = saveAndPrint(*e);
    QVERIFY2(printed.contains("王小明"), qPrintable(printed));
}

QTEST_MAIN(TestPrintRoad)
#include "test_print_road.moc"
