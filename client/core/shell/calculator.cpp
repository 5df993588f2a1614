/*
 * Implements a keypad calculator that executes each operator as soon as the next one arrives.
 * TCalcEngine keeps the shown text in display_, the running result in acc_, and the operator
 * waiting for its right operand in pending_. lastOp_ and lastOperand_ let a second "=" repeat the
 * last step. Press routes each key to a handler. After a failure, only clear, a digit or a point
 * is accepted, and each of these first resets the engine. The dialog turns button clicks and typed
 * keys into press(), which copies Display() into the read-only line edit.
 */
#include "core/shell/calculator.h"
#include "core/qtext.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {
// Text shown when a division by zero or an overflow leaves no number to show.
const QString kCannotDivide = QStringLiteral("不能除以零");
constexpr int kMaxDigits = 15;

// Counts digits only, so a sign and a point do not use up the 15-digit limit: "-12.5" counts 3.
int digitCount(const QString& s)
{
    int n = 0;
    for (QChar c : s)
        n += c.isDigit() ? 1 : 0;
    return n;
}
} // namespace

// Text that does not parse, such as the failure message, reads as 0.
double TCalcEngine::value() const { return qtext::toNumber(display_).value_or(0.0); }

// An overflow to infinity or a NaN shows the failure text and puts the engine in the failed state.
void TCalcEngine::show(double v)
{
    if (!std::isfinite(v)) {
        display_ = kCannotDivide;
        failed_ = true;
        return;
    }
    display_ = qtext::formatNumber(v);
}

// Combines acc_ with the operand by pending_. With no pending operator, the operand simply becomes
// the result. Division by zero fails before dividing. Returns false on failure.
bool TCalcEngine::apply(double operand)
{
    double r = acc_;
    switch (pending_.unicode()) {
    case '+': r = acc_ + operand; break;
    case '-': r = acc_ - operand; break;
    case '*': r = acc_ * operand; break;
    case '/':
        if (operand == 0) {
            display_ = kCannotDivide;
            failed_ = true;
            return false;
        }
        r = acc_ / operand;
        break;
    default: r = operand; break;
    }
    // Keep the accumulator at the shown digits so that 0.1+0.2 goes on as 0.3.
    show(r);
    // On failure the display holds the message, so the accumulator is reset to 0 instead of being
    // parsed.
    acc_ = failed_ ? 0 : value();
    return !failed_;
}

void TCalcEngine::digit(QChar key)
{
    // The first digit after an operator or a result, or in place of a lone "0", replaces the
    // display: "0" then "7" gives "7", not "07".
    if (!entering_ || display_ == QLatin1String("0")) {
        display_ = QString(key);
        entering_ = true;
    } else if (digitCount(display_) < kMaxDigits) {
        display_ += key;
    }
    if (pending_.isNull())
        lastOp_ = QChar();  // a number typed after "=" starts a new calculation
}

// After an operator or a result, a point starts a new number as "0."; a second point in the same
// number is ignored.
void TCalcEngine::point()
{
    if (!entering_) {
        display_ = QStringLiteral("0.");
        entering_ = true;
    } else if (!display_.contains(QLatin1Char('.'))) {
        display_ += QLatin1Char('.');
    }
}

// With a number typed and an operator pending, the pending step runs first: "2+3*" shows 5 and
// leaves '*' pending. Pressing operators one after another only replaces the pending one.
void TCalcEngine::operation(QChar key)
{
    if (entering_ && !pending_.isNull()) {
        if (!apply(value()))
            return;
    } else if (pending_.isNull()) {
        acc_ = value();
    }
    pending_ = key;
    // Clears lastOp_ so that a later "=" after a fresh operator does not repeat an older step.
    lastOp_ = QChar();
    entering_ = false;
}

// Trace "5+3==": the first "=" saves 3 and '+' and shows 8; the second sets acc_ to 8 and applies
// +3, giving 11.
void TCalcEngine::equals()
{
    if (!pending_.isNull()) {
        lastOperand_ = value();
        lastOp_ = pending_;
        if (!apply(lastOperand_))
            return;
        pending_ = QChar();
    } else if (!lastOp_.isNull()) {
        // "=" again repeats the last operation on the result.
        acc_ = value();
        pending_ = lastOp_;
        const bool ok = apply(lastOperand_);
        // Cleared before the result is checked, so no operator stays pending even after a failure.
        pending_ = QChar();
        if (!ok)
            return;
    }
    entering_ = false;
}

// Only a number being typed can be shortened: "-5" loses the 5, and the bare "-" becomes "0".
void TCalcEngine::back()
{
    if (!entering_)
        return;
    display_.chop(1);
    if (display_.isEmpty() || display_ == QLatin1String("-"))
        display_ = QStringLiteral("0");
}

void TCalcEngine::Press(QChar key)
{
    const ushort k = key.unicode();
    const bool isDigit = k >= '0' && k <= '9';
    // In the failed state, operator, "=", '%', 'n' and 'b' keys are ignored.
    if (failed_ && k != 'c' && !isDigit && k != '.')
        return;
    if (failed_)
        *this = TCalcEngine();
    if (isDigit)
        return digit(key);
    switch (k) {
    case '.':
        return point();
    case '+':
    case '-':
    case '*':
    case '/':
        return operation(key);
    case '=':
        return equals();
    case '%':
        // With an operator pending, the percent is taken of the accumulator: "200+10%" shows 20,
        // and "=" then gives 220.
        show(pending_.isNull() ? value() / 100 : acc_ * value() / 100);
        entering_ = false;
        return;
    case 'n':
        // Toggles a leading minus on whatever is shown; "0" stays unsigned.
        if (display_ != QLatin1String("0"))
            display_ = display_.startsWith(QLatin1Char('-')) ? display_.mid(1) : QLatin1Char('-') + display_;
        return;
    case 'b':
        return back();
    case 'c':
        *this = TCalcEngine();
        return;
    default:
        return;
    }
}

// Feeds the keys in order: "12+3=" leaves "15" on the display.
void TCalcEngine::PressKeys(const QString& keys)
{
    for (QChar c : keys)
        Press(c);
}

// Lays out a 5 x 4 grid of buttons. Column c sits at x = 10 + 70c and row r at y = 70 + 56r, so
// the last row ends at 344 inside the 360-pixel height. Buttons take no focus and are not
// auto-default, so typed keys and Enter reach keyPressEvent rather than a button.
TCalculatorDialog::TCalculatorDialog(Tf_data& session, QWidget* parent) : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("jisuanqi"));
    setWindowTitle(QStringLiteral("Corbane方便计算器"));
    const QSize designed(300, 360);
    resize(designed);

    display_ = new QLineEdit(QStringLiteral("0"), this);
    display_->setObjectName(QStringLiteral("edt_display"));
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display_->setFocusPolicy(Qt::NoFocus);
    display_->setGeometry(10, 10, 280, 50);

    struct Key {
        const char* caption;
        char key;
    };
    static const Key keys[5][4] = {
        {{"C", 'c'}, {"←", 'b'}, {"%", '%'}, {"÷", '/'}},
        {{"7", '7'}, {"8", '8'}, {"9", '9'}, {"×", '*'}},
        {{"4", '4'}, {"5", '5'}, {"6", '6'}, {"−", '-'}},
        {{"1", '1'}, {"2", '2'}, {"3", '3'}, {"+", '+'}},
        {{"±", 'n'}, {"0", '0'}, {".", '.'}, {"=", '='}},
    };
    // Holds the same keys in the same row-by-row order as the table, indexed by the running
    // counter n.
    static const char* names = "cb%/789*456-123+n0.=";
    int n = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c, ++n) {
            const Key& k = keys[r][c];
            auto* b = new QPushButton(QString::fromUtf8(k.caption), this);
            b->setObjectName(QStringLiteral("btn_calc_%1").arg(n));
            b->setProperty("calcKey", QString(QLatin1Char(names[n])));
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            b->setGeometry(10 + c * 70, 70 + r * 56, 65, 50);
            const QChar key = QLatin1Char(k.key);
            connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        }
    SetupDialog(session_, this, resizer_, designed);
}

void TCalculatorDialog::press(QChar key)
{
    engine_.Press(key);
    display_->setText(engine_.Display());
}

// Enter, Backspace and Delete map to '=', 'b' and 'c'. 'n' and 'c' are not in the typed-character
// list, so keys other than the mapped ones fall through to QDialog, where Escape closes the
// dialog.
void TCalculatorDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press(QLatin1Char('='));
        return;
    case Qt::Key_Backspace:
        press(QLatin1Char('b'));
        return;
    case Qt::Key_Delete:
        press(QLatin1Char('c'));
        return;
    default:
        break;
    }
    const QString t = e->text();
    if (t.size() == 1 && QStringLiteral("0123456789.+-*/=%").contains(t[0])) {
        press(t[0]);
        return;
    }
    QDialog::keyPressEvent(e);
}
