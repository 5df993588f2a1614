#include "documents/editors/fieldpanel.h"
#include "core/formats.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

FieldPanel::FieldPanel(const QString& key, InputKind kind, int maxLength, QWidget* parent)
    : QFrame(parent), key_(key), kind_(kind), maxLength_(maxLength)
{
    setObjectName(QStringLiteral("pnl_") + key);
    setToolTip(QString());
    label_ = new QLabel(QStringLiteral("自定义"), this);
    label_->setObjectName(QStringLiteral("lab_") + key);
    label_->setProperty("fieldKey", key);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->installEventFilter(this);
    if (kind == InputKind::Memo) {
        auto* memo = new QPlainTextEdit(this);
        memo->setTabChangesFocus(true);
        connect(memo, &QPlainTextEdit::textChanged, this, &FieldPanel::capMemo);
        input_ = memo;
    } else {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(maxLength);
        if (kind == InputKind::Date) {
            edit->setText(formats::dateToText(QDate::currentDate()));
            edit->setProperty("dateEdit", true);
            // The date is free text (it may be blank while typing); a calendar helps pick one.
            auto* pick = edit->addAction(QIcon::fromTheme(QStringLiteral("x-office-calendar")), QLineEdit::TrailingPosition);
            connect(pick, &QAction::triggered, edit, [edit] {
                auto* menu = new QMenu(edit);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                auto* cal = new QCalendarWidget(menu);
                const QDate current = formats::textToDate(edit->text());
                if (current.isValid())
                    cal->setSelectedDate(current);
                auto* wa = new QWidgetAction(menu);
                wa->setDefaultWidget(cal);
                menu->addAction(wa);
                connect(cal, &QCalendarWidget::clicked, menu, [edit, menu](const QDate& d) {
                    edit->setText(formats::dateToText(d));
                    menu->close();
                });
                menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
            });
        } else {
            auto* button = edit->addAction(QIcon::fromTheme(QStringLiteral("go-down")), QLineEdit::TrailingPosition);
            button->setToolTip(QStringLiteral("请选择【科目】"));
            connect(button, &QAction::triggered, this, &FieldPanel::quickInputButton);
        }
        edit->installEventFilter(this);
        input_ = edit;
    }
    setCaption(QStringLiteral("自定义"));
    input_->setObjectName(QStringLiteral("edt_") + key);
    input_->setProperty("fieldKey", key);
}

void FieldPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    if (kind_ == InputKind::Date) {
        label_->setTextFormat(Qt::RichText);
        label_->setText(QStringLiteral("<span style='color:red'>*</span>") + caption.toHtmlEscaped());
    } else {
        label_->setTextFormat(Qt::PlainText);
        label_->setText(caption);
    }
    placeChildren();
}

QString FieldPanel::text() const
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(input_))
        return memo->toPlainText();
    return static_cast<QLineEdit*>(input_)->text();
}

void FieldPanel::setText(const QString& text)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(input_))
        memo->setPlainText(text);
    else
        static_cast<QLineEdit*>(input_)->setText(text);
}

void FieldPanel::setEdgeBand(int band)
{
    if (band == band_)
        return;
    band_ = qMax(0, band);
    placeChildren();
}

void FieldPanel::capMemo()
{
    auto* memo = static_cast<QPlainTextEdit*>(input_);
    const QString t = memo->toPlainText();
    if (t.size() > maxLength_) {
        QSignalBlocker block(memo);
        memo->setPlainText(t.left(maxLength_));
        memo->moveCursor(QTextCursor::End);
    }
}

void FieldPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    placeChildren();
}

void FieldPanel::placeChildren()
{
    // Caption on the left, as wide as its text and at least a third of the field, input on the
    // rest (never less than a third); multi-line fields put the input below a caption one text
    // line high, unless the panel is too low for both.
    const int lh = label_->fontMetrics().height();
    QMargins inset;
    if (band_ > 0) {
        // Above and below, the band gives way to the text: a low field (33 pixels at the default
        // scale) keeps a readable line and a thinner band, never less than a few pixels.
        constexpr int kLeast = 3;
        const int need = kind_ == InputKind::Memo ? 2 * lh : QFontMetrics(input_->font()).height() + 4;
        const int room = qMax(kLeast, (height() - need) / 2);
        inset = QMargins(band_ + 1, qMin(band_ + 1, room), band_, qMin(band_, room));
    }
    const int x = inset.left(), y = inset.top();
    const int w = qMax(0, width() - inset.left() - inset.right()), h = qMax(0, height() - inset.top() - inset.bottom());
    if (kind_ == InputKind::Memo && h >= 2 * lh) {
        label_->setGeometry(x, y, w, lh);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        input_->setGeometry(x, y + lh, w, h - lh);
    } else {
        const QString shown = kind_ == InputKind::Date ? QStringLiteral("*") + caption_ : caption_;
        const int need = label_->fontMetrics().horizontalAdvance(shown) + 6;
        const int lw = qMax(w * 35 / 100, qMin(need, w * 65 / 100));
        label_->setGeometry(x, y, qMax(0, lw - 4), h);
        label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        input_->setGeometry(x + lw, y, w - lw, h);
    }
    // A multi-line box about one line high gives that line the room of its usual margins.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(input_)) {
        const QFontMetrics fm(memo->font());
        const int inner = memo->height() - 2 * memo->frameWidth();
        memo->document()->setDocumentMargin(qBound(0, (inner - fm.ascent() - fm.descent()) / 2, 4));
    }
}

bool FieldPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A caption re-fonted by the form resizer needs a caption area of its new height.
    if (watched == label_ && event->type() == QEvent::FontChange)
        placeChildren();
    if (watched == input_ && event->type() == QEvent::KeyPress && kind_ == InputKind::Line) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit quickInputEnter();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
