#pragma once
// The file dialog's "Date Modified" column in the application's locale. Qt's file model writes
// dates in the system's locale, which on a machine running C.UTF-8 is English ("17 Dec 2026")
// whatever language the program speaks.
class QAbstractProxyModel;
class QObject;

namespace filedates {
// A model to put between a file dialog and its file model (QFileDialog::setProxyModel): the same
// rows, with the modification dates written in QLocale()'s short format.
QAbstractProxyModel* LocalDatesModel(QObject* parent);
} // namespace filedates
