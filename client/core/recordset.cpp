/*
 * Every record is kept exactly as wide as the field list: adding a field widens each stored
 * record, and appending pads or cuts the given values to fit. Reads and writes outside the table
 * do nothing (reads give an invalid QVariant), and the current record follows appends and
 * removals.
 */
#include "core/recordset.h"

void RecordSet::addField(const QString& name, FieldType type, bool calculated)
{
    fields_.push_back({name, type, calculated});
    // Existing records get a null value for the new field.
    for (auto& r : records_)
        r.resize(fields_.size());
}

int RecordSet::fieldIndex(const QString& name) const
{
    // Names match case-insensitively and the first of duplicate names wins.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordSet::append(const QVector<QVariant>& values)
{
    QVector<QVariant> r = values;
    // With three fields and two values, the third is null; surplus values are dropped.
    r.resize(fields_.size());
    records_.push_back(r);
    current_ = static_cast<int>(records_.size()) - 1;
}

QVariant RecordSet::value(int record, int field) const
{
    if (record < 0 || record >= records_.size() || field < 0 || field >= fields_.size())
        return {};
    return records_[record][field];
}

void RecordSet::setValue(int record, int field, const QVariant& v)
{
    if (record < 0 || record >= records_.size() || field < 0 || field >= fields_.size())
        return;
    records_[record][field] = v;
}

void RecordSet::removeRecord(int record)
{
    if (record < 0 || record >= records_.size())
        return;
    records_.removeAt(record);
    // Only a current index past the end is pulled back: to the new last record, or -1 once the set
    // is empty.
    if (current_ >= records_.size())
        current_ = static_cast<int>(records_.size()) - 1;
}
