#pragma once
// The session record: who is signed in and how the windows look. The data module (the session)
// owns one and keeps it for the whole run.
#include <QString>
#include <QStringList>

class Tsysmain {
public:
    QString ModuleId = QStringLiteral("sys");
    QString ModuleTitle;
    QString PerPage;
    QString Password;       // this sign-in's password, trimmed; memory only
    int FontSize = 26;
    QString Channel;
    QString MobUrl;
    QString ApiUrl;
    QString Token;
    QString Email;
    QString SName;
    QString SUser;
    QStringList Rights;
    QString VerMsg;
    QString ServerDate;
    int DateSet = 0;
    int SortOrder = 0;

    // Exact, case-sensitive membership: holding "8" is not holding "88".
    bool HasRight(const QString& code) const { return Rights.contains(code); }
    bool IsAdmin() const { return HasRight(QStringLiteral("99")); }
    // Fills Rights from the sign-in reply's comma-separated codes; blanks around a code are not part of it.
    void SetRightsText(const QString& sauth);
};

// Right codes the features test.
namespace RightCode {
inline const QString Admin = QStringLiteral("99");
inline const QString MakeOut = QStringLiteral("0");
inline const QString Delete = QStringLiteral("2");
inline const QString Import = QStringLiteral("4");
inline const QString Publish = QStringLiteral("88");
} // namespace RightCode
