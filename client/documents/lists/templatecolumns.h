#pragma once
// A grid's columns placed as a module's template says, for the document lists and the import
// window alike.
#include "documents/lists/listrules.h"

class QTableView;
class RecordSetModel;

namespace lists {

// Each rule's column (found by its key in `fields`, the model's columns in order) moves to the
// rule's position (kept within the grid), shows or hides, and takes the rule's title.
void PlaceTemplateColumns(QTableView* grid, RecordSetModel* model, const QVector<ColumnRule>& rules,
                          const QStringList& fields);

} // namespace lists
