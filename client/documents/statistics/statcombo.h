#pragma once
// The list of saved statistic definitions: the prompt entry first, then one entry per
// definition holding it. In the dropped-down list the highlighted entry shows a delete mark at
// its right end; releasing the mouse on the mark asks for that entry's removal instead of
// choosing it.
#include <QComboBox>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

class DefinitionCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMarkWidth = 25;

    explicit DefinitionCombo(QWidget* parent = nullptr);

    // The prompt entry and one entry per definition of `definitions` (an array).
    void Fill(const QString& prompt, const Json& definitions);
    void AddDefinition(const Json& definition);
    // The definition held by entry `index` (1..), or null for the prompt.
    Json DefinitionAt(int index) const;
    int DefinitionCount() const { return qMax(0, count() - 1); }

    // Rows as tall as `itemHeight` with the delete mark painted (the form resizer sets its own
    // row-height delegate; this takes the place of it).
    void UseMarkDelegate(int itemHeight);
    // The mark's rectangle inside an entry's rectangle of the dropped-down list.
    static QRect MarkRect(const QRect& entry);

signals:
    // The user released the mouse on the delete mark of entry `index` (1..).
    void deleteRequested(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
