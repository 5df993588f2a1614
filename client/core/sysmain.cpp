/*
 * Splits on commas and trims each code; empty text leaves none.
 */
#include "core/sysmain.h"
#include "core/qtext.h"

void Tsysmain::SetRightsText(const QString& sauth)
{
    Rights.clear();
    if (sauth.isEmpty())
        return;
    for (const QString& part : sauth.split(QLatin1Char(',')))
        Rights << qtext::trim(part);
}
