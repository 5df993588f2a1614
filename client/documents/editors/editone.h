/*
 * Declares the one-part editor: an 1180×952 built-in window, fields 21 and 28 as 600-character
 * memos, its own save parameters and its own quick-input method.
 */
#pragma once
// The one-part document editor: 28 head fields.
#include "documents/editors/editorbase.h"

class Tf_editone : public TEditorBase {
    Q_OBJECT
public:
    explicit Tf_editone(Tf_data& session, QWidget* parent = nullptr, const home::EditorOpening& opening = {});

protected:
    QRect BuiltInFieldGeometry(int n) const override;
    int MemoLength() const override { return 600; }
    bool IsMemoKey(int n) const override { return n == 21 || n == 28; }
    QStringList SaveParams(const QString& isPrint) override;
    QString ChoiceMethod() const override { return QStringLiteral("Wdanone.getquitdanf"); }
    void showEvent(QShowEvent* e) override;
};
