/*
 * Exposes a RecordSet as a flat table whose rows are its records and whose columns are the listed
 * fields, looked up by name on each read. The set is read live, so direct changes must sit between
 * beginChange and endChange for views to refresh.
 */
#include "core/recordsetmodel.h"

RecordSetModel::RecordSetModel(RecordSet* set, QVector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), set_(set), columns_(std::move(columns))
{
}

int RecordSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : set_->recordCount(); }

int RecordSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    // A column whose field is not in the set reads null, since the name lookup gives -1 and
    // value() rejects it.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return set_->value(index.row(), columns_[index.column()].field);
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size()) {
        if (role == Qt::DisplayRole)
            return columns_[section].title;
        // The field name stays stable across setTitle renames, so saved layouts can key by it.
        if (role == Qt::UserRole)
            return columns_[section].field;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RecordSetModel::setTitle(int column, const QString& title)
{
    // An unchanged title emits no header change.
    if (column < 0 || column >= columns_.size() || columns_[column].title == title)
        return;
    columns_[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
