/*
 * Applies a module template's column rules to a grid, moving, showing or hiding and retitling the
 * model column named by each rule's key.
 */
#include "documents/lists/templatecolumns.h"
#include "core/recordsetmodel.h"

#include <QHeaderView>
#include <QTableView>

namespace lists {

void PlaceTemplateColumns(QTableView* grid, RecordSetModel* model, const QVector<ColumnRule>& rules,
                          const QStringList& fields)
{
    QHeaderView* header = grid->horizontalHeader();
    for (const ColumnRule& r : rules) {
        const int logical = int(fields.indexOf(r.key));
        // A rule whose key is not among the model's columns is skipped.
        if (logical < 0)
            continue;
        const int to = qBound(0, r.position, header->count() - 1);
        // moveSection works on visual indices, so the column's current visual place is looked up
        // first.
        header->moveSection(header->visualIndex(logical), to);
        grid->setColumnHidden(logical, !r.visible);
        model->setTitle(logical, r.caption);
    }
}

} // namespace lists
