/*
 * Byte-based input checks for the account dialogs; CheckEmail builds its refusal text from the
 * same addresses that EmailExamples returns.
 */
#include "core/accounts/accountchecks.h"

bool ContainsNonAlnum(const QString& text)
{
    for (char c : text.toUtf8()) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!ok)
            return true;
    }
    return false;
}

QString EmailExamples() { return QStringLiteral("name@example.com, admin@example.cn"); }

EmailVerdict CheckEmail(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const qsizetype a = bytes.indexOf('@') + 1;  // 1-based, 0 = none
    const QByteArray domain = a > 0 ? bytes.mid(a) : QByteArray();
    const qsizetype b = domain.indexOf('.') + 1;
    const bool bad = a == 0 || a == 1 || a == bytes.size() || b == 0 || b == 1 || b == domain.size()
        || bytes.count('@') > 1;
    if (!bad)
        return {true, {}};
    return {false, QStringLiteral("邮箱格式不正确(例") + EmailExamples() + QStringLiteral(")")};
}
