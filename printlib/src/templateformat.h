#pragma once
// The print template as text: one compact JSON object, lengths in millimetres, pictures as base64
// JPEG. Templates are stored for years, so a template read and written again gives the same text.
#include "scene.h"

#include <QByteArray>
#include <QString>
#include <string>

namespace corlith {

// Pixels per millimetre of the designer's screen, horizontally and vertically.
struct PixelDensity {
    double X;
    double Y;
};

// The compact template text (UTF-8) of the scene; element lengths are divided by the view scale.
std::string SaveTemplate(const TprintScene& scene, PixelDensity px);

enum class TemplateRead {
    Empty,     // blank text: nothing to read
    Loaded,
    Rejected,  // not a template; the scene's page and elements are as they were
};

// Reads a template into the scene: page values replace the scene's, elements are appended. The scene
// first takes the module and scheme names; the designer also puts the view scale back to 1. Reading
// is all or nothing: a text that breaks the format leaves page and elements untouched.
TemplateRead LoadTemplate(TprintScene& scene, const QString& text, const QString& moduleName,
                          const QString& wayName, PixelDensity px, bool resetViewScale);

// Picture bytes as the format carries them: base64 in lines of 76 characters joined by CR LF, the
// last line ending with CR LF only when it is full.
QByteArray PictureToBase64(const QByteArray& jpeg);
// The JPEG bytes of a picture: the bytes it was read from when they were JPEG, else a fresh encoding.
QByteArray PictureJpegBytes(const TPicture& picture);

} // namespace corlith
