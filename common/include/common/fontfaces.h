#pragma once
// The faces that texts are drawn and printed in. Templates and windows name Windows faces
// ("宋体", "黑体,18,…", "Arial"), which a Linux machine does not have; left to fontconfig,
// a Chinese text would fall to its first CJK face, a Japanese one. This table sends each
// Windows face to installed Simplified Chinese faces of the same style (serif for 宋体, 仿宋
// and 楷体, sans for 黑体 and 雅黑) and Latin faces of the same metrics. Program and print
// library both take their faces from here.
//
// The Chinese faces ("Velmora Song SC", "Velmora Hei SC", "Velmora Kai SC") are made at build time
// from Noto CJK SC and LXGW WenKai so that a printed PDF's text layer reads the characters
// printed: no radical shares an ideograph's glyph, and no layout feature puts a glyph the
// character map does not reach in place of a character (see tools/fonts/makefaces.py). They are
// the programs' own: kept in "fonts" beside the programs and registered by each program for
// itself (RegisterFaces), so no other program on the machine sees them.
#include <QFont>
#include <QString>
#include <QStringList>

namespace fontfaces {

// Families to ask for, best first, for a text in the face `face`: the face itself (when a
// machine does have it, it is what the template meant), then the installed faces that stand in
// for it. Qt draws with the first family it finds and takes missing glyphs from the later ones.
// A face the table does not know is kept and followed by the faces of 宋体.
QStringList Families(const QString& face);

// Gives `font` the families of `face`; size and style stay as they are.
void SetFace(QFont& font, const QString& face);

// A font of the face `face`, at Qt's default size.
QFont Font(const QString& face);

// Families of the windows' texts, best first: the sans face, which draws Latin and Chinese
// alike, so that a window loads one face.
QStringList InterfaceFamilies();

// The folder the programs keep their faces in: "fonts" beside the executable.
QString FacesFolder();

// Registers the faces in `folder` (its .otf and .ttf files) with this process's font database and
// answers how many of them are registered; a face registered before is not registered again.
// Each face costs some milliseconds: a program registers the interface faces at start, before its
// first text, and all of them before it first hands work to the print library. The library never
// registers: it draws with what its host registered, and leaves the host's font database as it
// found it.
enum class FaceSet { Interface, All };
int RegisterFaces(const QString& folder, FaceSet faces = FaceSet::All);

// The Windows face that an installed face stands in for ("Velmora Song SC" -> "宋体"), so that a
// face picked from the installed ones is stored under a name every machine knows; any other
// family is returned as it is.
QString WindowsFace(const QString& family);

} // namespace fontfaces
