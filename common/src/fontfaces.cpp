#include "common/fontfaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <initializer_list>

namespace fontfaces {
namespace {

// Every text is made afresh with QString::fromUtf8, never as a literal: the print library is
// unloaded after each call, and a QString pointing into its memory could outlive it in Qt's
// font cache.
QStringList list(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* name : names)
        out << QString::fromUtf8(name);
    return out;
}

// Installed faces, best first, for each style of Windows face.
QStringList song() { return list({"Velmora Song SC", "Noto Serif CJK SC"}); }
QStringList hei() { return list({"Velmora Hei SC", "Noto Sans CJK SC"}); }
QStringList kai() { return list({"Velmora Kai SC", "LXGW WenKai"}) + song(); }
// Latin faces with the widths of the Windows ones; the Chinese faces after them draw what a
// Windows PC takes from the Chinese face it links to the Latin one.
QStringList latinSans() { return list({"Liberation Sans", "DejaVu Sans"}) + hei(); }
QStringList latinSerif() { return list({"Liberation Serif", "DejaVu Serif"}) + song(); }
QStringList latinMono() { return list({"Liberation Mono", "DejaVu Sans Mono"}) + song(); }

struct Face {
    const char* name;          // as templates write it (UTF-8), compared ignoring letter case
    QStringList (*stand)();    // the faces that stand in for it
    bool replace = false;      // true: never ask for the named face itself
};

constexpr std::array kFaces{
    Face{"宋体", song}, Face{"SimSun", song}, Face{"新宋体", song}, Face{"NSimSun", song},
    Face{"仿宋", song}, Face{"FangSong", song}, Face{"仿宋_GB2312", song}, Face{"FangSong_GB2312", song},
    Face{"隶书", song}, Face{"LiSu", song}, Face{"华文宋体", song}, Face{"STSong", song},
    Face{"华文仿宋", song}, Face{"STFangsong", song},
    Face{"黑体", hei}, Face{"SimHei", hei}, Face{"微软雅黑", hei}, Face{"Microsoft YaHei", hei},
    Face{"Microsoft YaHei UI", hei}, Face{"幼圆", hei}, Face{"YouYuan", hei}, Face{"华文黑体", hei},
    Face{"STHeiti", hei}, Face{"华文细黑", hei}, Face{"STXihei", hei}, Face{"等线", hei}, Face{"DengXian", hei},
    Face{"楷体", kai}, Face{"KaiTi", kai}, Face{"楷体_GB2312", kai}, Face{"KaiTi_GB2312", kai},
    Face{"华文楷体", kai}, Face{"STKaiti", kai},
    Face{"Arial", latinSans}, Face{"Tahoma", latinSans}, Face{"Verdana", latinSans}, Face{"Segoe UI", latinSans},
    Face{"MS Sans Serif", latinSans}, Face{"Microsoft Sans Serif", latinSans},
    Face{"Times New Roman", latinSerif}, Face{"Courier New", latinMono},
    // The Noto CJK faces themselves share glyphs with the radicals, and their JP, KR and TC
    // forms are not the Simplified ones: a text that names one gets the faces made from the
    // Simplified ones instead.
    Face{"Noto Serif CJK SC", song, true}, Face{"Noto Serif CJK JP", song, true},
    Face{"Noto Serif CJK TC", song, true}, Face{"Noto Serif CJK KR", song, true},
    Face{"Noto Sans CJK SC", hei, true}, Face{"Noto Sans CJK JP", hei, true},
    Face{"Noto Sans CJK TC", hei, true}, Face{"Noto Sans CJK KR", hei, true},
};

} // namespace

QStringList Families(const QString& face)
{
    const QString name = face.trimmed();
    for (const Face& known : kFaces) {
        if (name.compare(QString::fromUtf8(known.name), Qt::CaseInsensitive) == 0)
            return known.replace ? known.stand() : QStringList{name} + known.stand();
    }
    if (name.isEmpty())
        return song();
    return QStringList{name} + song();
}

void SetFace(QFont& font, const QString& face)
{
    font.setFamilies(Families(face));
}

QFont Font(const QString& face)
{
    QFont font;
    SetFace(font, face);
    return font;
}

QStringList InterfaceFamilies() { return hei(); }

QString FacesFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"); }

int RegisterFaces(const QString& folder, FaceSet faces)
{
    static QSet<QString> registered;
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    // The interface faces' files are named after their family ("VelmoraHeiSC-Bold.otf").
    QString stem = QStringLiteral("*");
    if (faces == FaceSet::Interface)
        stem = QString(InterfaceFamilies().constFirst()).remove(QLatin1Char(' ')) + QStringLiteral("-*");
    int count = 0;
    // By path, never from data: FreeType then maps the file and reads only the pages a text
    // needs, where a copy in memory would cost the whole face (15-25 MB) in every process.
    for (const QFileInfo& face : dir.entryInfoList({stem + QStringLiteral(".otf"), stem + QStringLiteral(".ttf")}, QDir::Files, QDir::Name)) {
        const QString path = face.canonicalFilePath();
        if (registered.contains(path) || QFontDatabase::addApplicationFont(path) >= 0) {
            registered.insert(path);
            ++count;
        }
    }
    return count;
}

QString WindowsFace(const QString& family)
{
    // Each installed face back to the Windows face it first stands in for in the table above.
    struct Back {
        const char* installed;
        const char* windows;
    };
    static constexpr Back kBack[] = {
        {"Velmora Song SC", "宋体"}, {"Noto Serif CJK SC", "宋体"}, {"Noto Serif CJK JP", "宋体"},
        {"Noto Serif CJK TC", "宋体"}, {"Noto Serif CJK KR", "宋体"},
        {"Velmora Hei SC", "黑体"},  {"Noto Sans CJK SC", "黑体"}, {"Noto Sans CJK JP", "黑体"},
        {"Noto Sans CJK TC", "黑体"}, {"Noto Sans CJK KR", "黑体"},
        {"Velmora Kai SC", "楷体"},  {"LXGW WenKai", "楷体"},
        {"Liberation Sans", "Arial"}, {"DejaVu Sans", "Arial"},
        {"Liberation Serif", "Times New Roman"}, {"DejaVu Serif", "Times New Roman"},
        {"Liberation Mono", "Courier New"}, {"DejaVu Sans Mono", "Courier New"},
    };
    const QString name = family.trimmed();
    for (const Back& back : kBack)
        if (name.compare(QString::fromUtf8(back.installed), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(back.windows);
    return family;
}

} // namespace fontfaces
