#pragma once
// The widget-free rules of the document lists: the wire form of a search condition, the
// paging state and the buttons' targets, the first date of the range, every request's lines,
// what the replies hold and the column moves that a module's template asks for.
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

// What the bottom bar shows: the page of the last reply, the page count and the total of the
// chosen column. The count and the total come with page 1 only and stay while the user pages on.
struct Paging {
    QString now = QStringLiteral("1");
    QString count = QStringLiteral("1");
    QString sum = QStringLiteral("0");
    std::optional<QString> Target(PageButton button) const { return PagingTarget(button, now, count); }
    bool operator==(const Paging&) const = default;
};
// The paging after a page reply's `data`, from the one shown before it. A member that is missing,
// null, a list or an object reads as "".
Paging PagingAfter(const Paging& shown, const Json& data);

// The rows of a page or lines reply's `data` (its `items`); an empty array when there are none.
Json ReplyRows(const Json& data);
// Whether a delete reply's `data` says the document is gone.
bool DeleteDone(const Json& data);

// The row to select after row `removed` went, when `current` was selected and `left` rows are
// left: the same document where it is still there, else the row that took its place, else the
// last; -1 when none is left.
int CurrentAfterRemoval(int current, int removed, int left);

// The stored total setting as the page request sends it: "0" for none.
QString SumKey(const QString& stored);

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

// The module template request, the delete request for document `fno` and the line items
// request of a two-part document.
QStringList TemplateRequestLines(const QString& module, const QString& token, const QString& stamp);
QStringList DeleteRequestLines(ListKind kind, const QString& module, const QString& fno, const QString& token,
                               const QString& stamp);
QStringList LinesRequestLines(const QString& module, const QString& fno, const QString& token, const QString& stamp);

// "title=key" lines: the key of the first line whose title is `title`, or "".
QString KeyOfTitle(const QStringList& fieldKeys, const QString& title);

// The module layout of a template reply's `data`: `mjson` as an object or as the text of one; an
// empty object for anything else.
Json TemplateLayout(const Json& data);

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
