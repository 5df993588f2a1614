#pragma once
// One head field of an editor: a panel `pnl_<key>` holding the caption `lab_<key>` and the
// input `edt_<key>` (a date box, a multi-line box, or a line with a quick-input button).
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

class FieldPanel : public QFrame {
    Q_OBJECT
public:
    enum class InputKind { Date, Memo, Line };

    FieldPanel(const QString& key, InputKind kind, int maxLength, QWidget* parent);

    const QString& key() const { return key_; }
    InputKind kind() const { return kind_; }
    QLabel* label() const { return label_; }
    QWidget* input() const { return input_; }

    // The caption as the template gives it; the date field shows it after a red "*".
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QString text() const;
    void setText(const QString& text);

    // Keeps caption and input off the panel's edges, leaving a band of the panel's own surface
    // around them (design mode sizes the panel from there): `band` + 1 pixels on the left and
    // top, `band` on the right and bottom; 0 gives them the whole panel.
    void setEdgeBand(int band);

signals:
    // The quick-input button was pressed, or Enter was typed in a single-line input.
    void quickInputButton();
    void quickInputEnter();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void capMemo();
    void placeChildren();
    QString key_;
    QString caption_;
    InputKind kind_;
    int maxLength_;
    int band_ = 0;
    QLabel* label_;
    QWidget* input_;
};
