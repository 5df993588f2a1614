#pragma once
// Input checks of the account dialogs. Lengths and positions count bytes of the UTF-8 text.
#include <QString>

// True when any byte of the text lies outside 0-9, A-Z and a-z (an empty text passes).
bool ContainsNonAlnum(const QString& text);

struct EmailVerdict {
    bool ok;
    QString message;
};
EmailVerdict CheckEmail(const QString& text);

// The two example addresses quoted in the e-mail messages.
QString EmailExamples();
