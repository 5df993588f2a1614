#pragma once
// The widget-free rules of the document lists: the wire form of a search condition, the
// paging buttons' targets, the first date of the range, the page request's lines and the
// column moves that a module's template asks for.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace lists {

enum class ListKind { One, Two };

inline int HeadFieldCount(ListKind k) { return k == ListKind::One ? 28 : 21; }

// One condition of the advanced search. `comboIndex` is the index chosen in the field list
// (-1: none, 0: the invitation item); `key` the chosen title's field key ("" when none).
// Empty unless the trimmed value has text and the index is not 0; the value goes as typed.
//   one-part: key!*op!*value      two-part: keyop!*value
QString ConditionWire(ListKind kind, int comboIndex, const QString& key, const QString& op, const QString& value);

// The paging buttons. Labels are compared as texts, as the page shows them.
enum class PageButton { First, Previous, Next, Last };
// The page to ask for, or nothing when the button has nothing to do on this page.
std::optional<QString> PagingTarget(PageButton button, const QString& labNow, const QString& labCount);

// The first day of the range for the session's date setting: 0 ten days back, 1 thirty days
// back, 2 today, anything else the first of the month.
QDate StartDate(int dateSet, const QDate& today);

// What a page request carries besides the token and time stamp.
struct PageQuery {
    ListKind kind = ListKind::One;
    QString page = QStringLiteral("1");
    QString perPage;
    QString sdate, edate;
    QString module;
    std::optional<QString> xlike;   // none: the advanced search sends no keyword
    QString xkey1, xkey2;
    int sortOrder = 0;
    QString xsum = QStringLiteral("0");
};
QStringList PageRequestLines(const PageQuery& q, const QString& token, const QString& stamp);

// "title=key" lines: the key of the first line whose title is `title`, or "".
QString KeyOfTitle(const QStringList& fieldKeys, const QString& title);

// The template's instructions for one column: where it goes, whether it shows, its title.
struct ColumnRule {
    QString key;
    int position = 1;
    bool visible = false;
    QString caption;
};
// Entries "<prefix>1".."<prefix>count" of `mjson`, in order; `orderKey` is "taborder" for head
// fields and "gorder" for line columns. Missing entries and keys take their defaults
// (position 1, hidden, "无").
QVector<ColumnRule> TemplateColumnRules(const Json& mjson, const QString& prefix, int count, const char* orderKey);

} // namespace lists
