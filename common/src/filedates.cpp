/*
 * Rewrites the date column of a file dialog's QFileSystemModel in QLocale()'s short format; every
 * other cell and role passes through unchanged.
 */
#include "common/filedates.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace filedates {
namespace {
class LocalDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The file model's fourth column holds the modification date.
        if (role == Qt::DisplayRole && index.column() == 3)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        // Other cells, other roles, or a source that is no QFileSystemModel keep the file model's
        // own text.
        return QIdentityProxyModel::data(index, role);
    }
};
} // namespace

// `parent` owns the returned model and deletes it.
QAbstractProxyModel* LocalDatesModel(QObject* parent) { return new LocalDates(parent); }
} // namespace filedates
