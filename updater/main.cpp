#include "program.h"

#include "common/fontfaces.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The faces of the windows' Chinese texts are the programs' own: registered for this process
    // only, before the first text.
    fontfaces::RegisterFaces(fontfaces::FacesFolder(), fontfaces::FaceSet::Interface);
    return tarnhold::RunUpdater();
}
