#pragma once
// The calculator that the main window offers: an immediate-execution pocket calculator
// (each operator applies the one before it), numbers shown with 15 significant digits.
#include <QDialog>
#include <QString>

#include "core/ui/formresizer.h"

class Tf_data;

class QLineEdit;

class TCalcEngine {
public:
    // One key: '0'..'9', '.', '+', '-', '*', '/', '=', '%', 'n' (change sign), 'b' (back), 'c' (clear).
    void Press(QChar key);
    void PressKeys(const QString& keys);
    QString Display() const { return display_; }
    bool Failed() const { return failed_; }

private:
    double value() const;
    bool apply(double operand);
    void show(double v);
    // The keys that take more than a line.
    void digit(QChar key);
    void point();
    void operation(QChar key);
    void equals();
    void back();

    QString display_ = QStringLiteral("0");
    double acc_ = 0;
    QChar pending_;
    double lastOperand_ = 0;
    QChar lastOp_;
    bool entering_ = false;
    bool failed_ = false;
};

class TCalculatorDialog : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TCalculatorDialog(Tf_data& session, QWidget* parent = nullptr);
    TCalcEngine& Engine() { return engine_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void press(QChar key);

    TCalcEngine engine_;
    QLineEdit* display_;
    TFormResizer resizer_{this};
};
