#pragma once
// Shows a RecordSet in a table view: one column per listed field, with its title. The
// horizontal header's Qt::UserRole is the column's field name (saved grid layouts key by it).
#include "core/recordset.h"

#include <QAbstractTableModel>

class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };
    RecordSetModel(RecordSet* set, QVector<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A column's title (a template may rename columns); its field name stays.
    void setTitle(int column, const QString& title);
    QString fieldAt(int column) const { return columns_.value(column).field; }

    // Call around changes made to the record set directly.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    // The set behind the view (the spreadsheet routines read and fill it).
    RecordSet* recordSet() const { return set_; }

private:
    RecordSet* set_;
    QVector<Column> columns_;
};
