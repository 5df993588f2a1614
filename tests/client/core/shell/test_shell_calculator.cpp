/*
 * Checks the calculator two ways: the key engine alone and the dialog built on it. TCalcEngine
 * takes a string in which each character is one key press: digits, '.', operators, '=', '%', and,
 * as the rows show, 'n' for sign change, 'b' for backspace and 'c' for clear. Display gives the
 * text the calculator would show. The dialog test finds the engine's keys as buttons by their
 * calcKey property and also drives the dialog with typed keys, Return and Delete.
 */
#include "core/data.h"
#include "core/shell/calculator.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestCalculator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::pinFont(); }
    void keySequencesGiveTheirResult_data();
    void keySequencesGiveTheirResult();
    void afterADivisionByZeroOnlyANewNumberOrClearGoesOn();
    void dialogButtonsAndKeysDriveTheDisplay();
};

void TestCalculator::keySequencesGiveTheirResult_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addRow("nothing yet") << "" << "0";
    // Each operator first applies the pending one: + then * gives (2+3)=5, then 5*4=20.
    QTest::addRow("each operator applies the one before") << "2+3*4=" << "20";
    QTest::addRow("decimal sums show 15 digits") << "0.1+0.2=" << "0.3";
    QTest::addRow("division") << "1/3=" << "0.333333333333333";
    // Each further '=' repeats the last step +3: 5, then 8, then 11.
    QTest::addRow("repeated equals repeats the step") << "2+3===" << "11";
    QTest::addRow("a new number after equals starts anew") << "2+3=7*2=" << "14";
    // The second operator replaces the first before any operand comes, so this is 9-3.
    QTest::addRow("operator changed before the operand") << "9+-3=" << "6";
    // % takes the typed value as a percent of the pending operand: 10 % of 200 shows 20.
    QTest::addRow("percent of the pending operand") << "200+10%" << "20";
    QTest::addRow("sign change") << "5n+2=" << "-3";
    QTest::addRow("backspace") << "123b" << "12";
    QTest::addRow("backspace to nothing") << "7b" << "0";
    QTest::addRow("one decimal point") << "1..5" << "1.5";
    QTest::addRow("leading point") << ".5+1=" << "1.5";
    // Digits past the fifteenth are dropped, not rounded.
    QTest::addRow("at most 15 digits") << "1234567890123456789" << "123456789012345";
    QTest::addRow("clear") << "12+3c" << "0";
    // 99999999 squared is 9999999800000001, sixteen digits, so it is shown in exponent form.
    QTest::addRow("large products") << "99999999*99999999=" << "9.9999998E15";
}

void TestCalculator::keySequencesGiveTheirResult()
{
    QFETCH(QString, keys);
    QFETCH(QString, display);
    TCalcEngine e;
    e.PressKeys(keys);
    QCOMPARE(e.Display(), display);
}

void TestCalculator::afterADivisionByZeroOnlyANewNumberOrClearGoesOn()
{
    TCalcEngine e;
    e.PressKeys("8/0=");
    QVERIFY(e.Failed());
    const QString failed = e.Display();
    QVERIFY(failed != QStringLiteral("0"));
    // None of these keys calculates on from the failure; only a new number or clear goes on.
    e.PressKeys("+=%n");
    QCOMPARE(e.Display(), failed);  // nothing is calculated on from a failure
    e.PressKeys("4+1=");
    QVERIFY(!e.Failed());
    QCOMPARE(e.Display(), QStringLiteral("5"));
}

void TestCalculator::dialogButtonsAndKeysDriveTheDisplay()
{
    QTemporaryDir dir;
    Tf_data session(dir.path());
    TCalculatorDialog d(session);
    QCOMPARE(d.objectName(), QStringLiteral("jisuanqi"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Corbane方便计算器"));
    auto* display = d.findChild<QLineEdit*>("edt_display");
    // Clicks the first button whose calcKey equals the character and fails the test when none has
    // it.
    auto press = [&](char key) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->property("calcKey").toString() == QLatin1Char(key)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        QFAIL("no button");
    };
    press('7');
    press('*');
    press('6');
    press('=');
    QCOMPARE(display->text(), QStringLiteral("42"));
    // Typed keys carry on from the 42 the buttons left; Return acts as '=' and Delete as clear.
    QTest::keyClicks(&d, "+8");
    QTest::keyClick(&d, Qt::Key_Return);
    QCOMPARE(display->text(), QStringLiteral("50"));
    QTest::keyClick(&d, Qt::Key_Delete);
    QCOMPARE(display->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestCalculator)
#include "test_shell_calculator.moc"
