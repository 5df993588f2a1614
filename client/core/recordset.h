#pragma once
// A small in-memory table of typed fields, filled from JSON reply rows and shown by the lists'
// grids. Stands where a dataset component would.
#include <QString>
#include <QVariant>
#include <QVector>

class RecordSet {
public:
    enum class FieldType { String, Integer, Float, Boolean };
    struct Field {
        QString name;
        FieldType type = FieldType::String;
        bool calculated = false;
    };

    void addField(const QString& name, FieldType type = FieldType::String, bool calculated = false);
    const QVector<Field>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;

    void clearRecords() { records_.clear(); current_ = -1; }
    // A set is open from the start; a window whose set waits for data closes it (dropping its
    // records) and opens it again when rows arrive. Exports refuse a closed set.
    bool isOpen() const { return open_; }
    void open() { open_ = true; }
    void close() { clearRecords(); open_ = false; }
    int recordCount() const { return static_cast<int>(records_.size()); }
    void append(const QVector<QVariant>& values);
    // Null (an invalid QVariant) when the field has no value.
    QVariant value(int record, int field) const;
    QVariant value(int record, const QString& field) const { return value(record, fieldIndex(field)); }
    void setValue(int record, int field, const QVariant& v);
    void removeRecord(int record);

    int current() const { return current_; }
    void first() { current_ = records_.isEmpty() ? -1 : 0; }
    void setCurrent(int record) { current_ = record; }

private:
    QVector<Field> fields_;
    QVector<QVector<QVariant>> records_;
    int current_ = -1;
    bool open_ = true;
};
