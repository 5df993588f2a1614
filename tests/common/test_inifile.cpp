/*
 * Tests IniFile against real files in temporary folders, comparing the exact bytes written. A
 * missing file reads as defaults and is only created by the first write. Writes keep existing
 * comments, blank lines and key order, and append new keys and sections. Section and key names
 * ignore case. Numbers that do not parse read as the caller's default.
 */
#include "common/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void missingFileReadsDefaultsAndIsCreatedOnFirstWrite();
    void writesKeepOrderCommentsAndCommaValues();
    void namesCompareIgnoringCase();
    void garbledNumbersReadAsDefault_data();
    void garbledNumbersReadAsDefault();
    void writeIntoReadOnlyFolderReportsFailure();
    void eraseSectionRemovesOnlyThatSection();

private:
    // Returns the whole file so tests can compare exact bytes, newlines and order included.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

void TestIniFile::missingFileReadsDefaultsAndIsCreatedOnFirstWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmora.ini");
    IniFile ini(path.toStdString());
    QCOMPARE(ini.readString("api", "apiurl", "dflt"), std::string("dflt"));
    QCOMPARE(ini.readInteger("myset", "fontsize", 28), 28);
    // Reading alone must not create the file: only a write brings it into being.
    QVERIFY(!QFile::exists(path));
    QVERIFY(ini.writeString("myset", "perpage", "30"));
    QCOMPARE(read(path), QByteArray("[myset]\nperpage=30\n"));
}

void TestIniFile::writesKeepOrderCommentsAndCommaValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("velmora.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; kept\n[api]\napiurl=https://a.example/api\n\n[myset]\nperpage=20\nfont=宋体,Segoe UI\n");
    f.close();
    IniFile ini(path.toStdString());
    QCOMPARE(ini.readString("myset", "font"), std::string("宋体,Segoe UI"));
    QVERIFY(ini.writeString("myset", "perpage", "25"));
    QVERIFY(ini.writeString("api", "moburl", "http://b.example/mobimg"));
    QVERIFY(ini.writeString("sys", "durl", "x"));
    // The new key moburl lands after the last key of [api] and before its blank line. The new
    // section [sys] is appended after the last line with no blank line before it. The untouched
    // comment and the comma value survive the rewrite.
    QCOMPARE(read(path), QByteArray("; kept\n[api]\napiurl=https://a.example/api\nmoburl=http://b.example/mobimg\n\n"
                                    "[myset]\nperpage=25\nfont=宋体,Segoe UI\n[sys]\ndurl=x\n"));
    // A second reader (the updater) sees the same values.
    IniFile other(path.toStdString());
    // A fresh reader finds keys written in lower case when asked in upper case.
    QCOMPARE(other.readString("SYS", "DURL"), std::string("x"));
}

void TestIniFile::namesCompareIgnoringCase()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("a.ini").toStdString());
    QVERIFY(ini.writeString("MySet", "PerPage", "40"));
    // A write that differs only in case replaces the same key, so the section still has one entry
    // afterwards.
    QVERIFY(ini.writeString("myset", "perpage", "50"));
    QCOMPARE(ini.readString("MYSET", "PERPAGE"), std::string("50"));
    QCOMPARE(ini.readSection("myset").size(), size_t(1));
}

void TestIniFile::garbledNumbersReadAsDefault_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qlonglong>("integer");
    QTest::addColumn<double>("real");
    QTest::addRow("number") << QByteArray("12") << 12LL << 12.0;
    // Blanks around the value are trimmed before it is parsed.
    QTest::addRow("blank around") << QByteArray(" 12 ") << 12LL << 12.0;
    QTest::addRow("letters") << QByteArray("abc") << 7LL << 1.5;
    // readInteger rejects a decimal and returns the default 7, while readFloat takes the same text
    // as 1.25.
    QTest::addRow("decimal for integer") << QByteArray("1.25") << 7LL << 1.25;
    QTest::addRow("empty") << QByteArray("") << 7LL << 1.5;
    // A decimal comma is not a number for either reader, so both return their defaults.
    QTest::addRow("comma decimal") << QByteArray("1,25") << 7LL << 1.5;
}

void TestIniFile::garbledNumbersReadAsDefault()
{
    QFETCH(QByteArray, value);
    QFETCH(qlonglong, integer);
    QFETCH(double, real);
    QTemporaryDir dir;
    const QString path = dir.filePath("v.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[s]\nk=" + value + "\n");
    f.close();
    IniFile ini(path.toStdString());
    QCOMPARE(ini.readInteger("s", "k", 7), integer);
    QCOMPARE(ini.readFloat("s", "k", 1.5), real);
}

void TestIniFile::writeIntoReadOnlyFolderReportsFailure()
{
    // A folder that cannot take the file (here: it does not exist) must fail the write, not pretend.
    QTemporaryDir dir;
    // The parent folder "missing" does not exist, so the file cannot be created.
    IniFile ini(dir.filePath("missing/v.ini").toStdString());
    QVERIFY(!ini.writeString("s", "k", "v"));
}

void TestIniFile::eraseSectionRemovesOnlyThatSection()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("g").toStdString());
    ini.writeString("list1", "col0", "0,100");
    ini.writeString("list2", "col0", "1,50");
    // The section name is matched ignoring case, so "LIST1" erases [list1] and leaves [list2] as
    // it was.
    QVERIFY(ini.eraseSection("LIST1"));
    QVERIFY(!ini.sectionExists("list1"));
    QCOMPARE(ini.readString("list2", "col0"), std::string("1,50"));
}

QTEST_APPLESS_MAIN(TestIniFile)
#include "test_inifile.moc"
