// Every test program registers the programs' faces for itself at start, as velmora and tarnhold
// do: the print library draws with what its host registered, and no test relies on the machine
// having the faces (CTest's font configuration hides copies installed for the whole machine).
#include "common/fontfaces.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

void registerFaces()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fontfaces::RegisterFaces(fontfaces::FacesFolder());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFaces)
