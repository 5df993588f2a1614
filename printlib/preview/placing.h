#pragma once
// Controls of the print and page-setup dialogs, each at its designed place.
#include <QLabel>
#include <QLatin1String>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>

#include <algorithm>

namespace corlith::placing {

inline QString u8(const char* text) { return QString::fromUtf8(text); }

// Names `widget` (when a name is given) and puts it at its place.
template <typename W>
W* placed(W* widget, const char* name, int x, int y, int w, int h)
{
    if (name)
        widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A one-line caption, 22 pixels high.
inline QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w)
{
    return placed(new QLabel(u8(text), parent), name, x, y, w, 22);
}

// A radio button that takes a click anywhere on its box, not only on its mark and caption.
class TWideRadio : public QRadioButton {
public:
    TWideRadio(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A whole-number box for the range [lowest, highest] that shows what the user typed, in or out of
// that range: Qt's own box silently goes back to its last value when it loses the focus with a
// number outside it, and the dialog would then use a value the user never chose. The arrows and
// the wheel keep to the range; InRange() tells whether the number shown may be used.
class TRangeSpin : public QSpinBox {
public:
    TRangeSpin(QWidget* parent, int lowest, int highest) : QSpinBox(parent), lowest_(lowest), highest_(highest)
    {
        setRange(0, kLargest);
        setValue(lowest);
    }
    bool InRange() const { return value() >= lowest_ && value() <= highest_; }
    int Lowest() const { return lowest_; }
    int Highest() const { return highest_; }
    void stepBy(int steps) override
    {
        setValue(std::clamp(value() + steps * singleStep(), lowest_, highest_));
        selectAll();
    }

protected:
    QValidator::State validate(QString& text, int& pos) const override
    {
        (void)pos;
        if (text.size() > 6)
            return QValidator::Invalid;
        for (const QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    int valueFromText(const QString& text) const override { return text.isEmpty() ? 0 : text.toInt(); }
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < highest_)
            enabled |= StepUpEnabled;
        if (value() > lowest_)
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    static constexpr int kLargest = 999999;
    int lowest_;
    int highest_;
};

} // namespace corlith::placing
