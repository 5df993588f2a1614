/*
 * Edits the properties of a print element of a scene in a modal dialog of nine tabs, whose widgets
 * are built by hand at fixed positions. SetInit creates a TToolPropertyModel over the scene, shows
 * only the tabs the model says belong, fills the table lists and then copies the model's values
 * into the widgets. Apply gathers every widget back into a PropertyValues through shownValues and
 * hands it to the model; an error it returns selects a tab and focuses a box. OK applies and
 * closes only when saveCompleted_ says the apply went through. Each user slot runs inside guarded,
 * so an exception ends that action quietly and leaves the widgets as far as it got. SetInit must
 * run before the dialog is shown, as ShowToolProperty does.
 */
#include "toolproperty.h"
#include "common/fontfaces.h"

#include "messages.h"
#include "propertytexts.h"
#include "registry.h"
#include "texts.h"
#include "units.h"
#include "windowscale.h"

#include "common/text.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextCursor>
#include <QTableWidget>
#include <algorithm>
#include <climits>
#include <cmath>

namespace corlith {

namespace pt = propertytexts;

namespace {

// The text tables in propertytexts are read as UTF-8, so every caption goes through here rather
// than through the Latin-1 conversions used for object names.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Takes the array's length from its type, so the whole text table becomes list items in order and
// no count can fall out of step with the table.
template <size_t N>
QStringList u8List(const char* const (&items)[N])
{
    QStringList list;
    for (const char* item : items)
        list << u8(item);
    return list;
}

// Swallows every exception the body throws, so none leaves a Qt slot into the event loop; whatever
// the body changed before throwing stays changed.
template <typename F>
void guarded(F&& body)
{
    try {
        body();
    } catch (...) {
    }
}

// A field list offers at most this many columns.
constexpr int kMaxFieldItems = 10000;
// The font samples show at most this size; the edited font itself keeps its size.
constexpr int kMaxSamplePoints = 48;

// Column indices of the column grid, one row per table column; kGridCols is the count and sizes
// both the grid and every loop over a row.
enum GridCol { colNumber, colField, colCaption, colWidth, colHeadAlign, colDataAlign, colPrecision, colSum, kGridCols };
// Item data roles on a width cell: the exact width and the text shown when that width was stored.
// shownColumn reads them back only when the exact role holds a value.
constexpr int kExactWidthRole = Qt::UserRole;
constexpr int kShownWidthRole = Qt::UserRole + 1;

// The parent owns the label, so callers may drop the returned pointer.
QLabel* label(QWidget* parent, const char* text, int x, int y, int w = 100, int h = 24)
{
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// The list starts with no item chosen (index -1), so a caller that wants a default must select it;
// the name becomes the object name.
QComboBox* list(QWidget* parent, const char* name, const QStringList& items, int x, int y, int w, int h = 26)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->setGeometry(x, y, w, h);
    return c;
}

QCheckBox* check(QWidget* parent, const char* name, const char* text, int x, int y, int w = 220)
{
    auto* c = new QCheckBox(u8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, 24);
    return c;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int w, int h = 26)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, h);
    return e;
}

// The range is set before any value, so the box starts at lo (QSpinBox pulls its initial 0 into
// the range).
QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int x, int y, int w)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setGeometry(x, y, w, 26);
    return s;
}

// Selects the item of that text, ignoring letter case; nothing when no item has it.
void selectText(QComboBox* c, const QString& text)
{
    // findText gives -1 when no item matches, which also clears an earlier selection instead of
    // keeping it.
    c->setCurrentIndex(c->findText(text, Qt::MatchFixedString));
}

// Only the copy is clamped: a 72-point font shows at 48 and a size of 0 at 1, while the FontSpec
// the caller holds keeps its size.
QFont sampleFont(const FontSpec& spec)
{
    FontSpec shown = spec;
    shown.Size = std::clamp(shown.Size, 1, kMaxSamplePoints);
    return shown.toQFont();
}

} // namespace

// A colour list of swatches: the standard colours, the colour the element brought when it is none of
// them, and "…" for any other colour through the colour dialog.
class TColorBox : public QComboBox {
public:
    // Sixteen swatch items carry their colour as item data and the final "…" item carries none;
    // that valid or invalid data is how every handler below tells a colour from the dialog entry.
    TColorBox(QWidget* parent, const char* name) : QComboBox(parent)
    {
        setObjectName(QString::fromLatin1(name));
        setIconSize(QSize(96, 14));
        // The values use the same byte layout as the packing in the activated handler: red in the
        // lowest byte, then green, then blue.
        static constexpr TColor kStandard[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                               0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                               0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        for (TColor c : kStandard)
            addSwatch(count(), c);
        addItem(u8(pt::kEllipsis));
        // Picking a swatch needs nothing here; picking "…" opens the colour dialog on the last
        // real colour, and either result ends in SetColor, so the box never stays on the "…" item.
        connect(this, &QComboBox::activated, this, [this](int index) {
            guarded([&] {
                if (itemData(index).isValid())
                    return;
                QColorDialog dialog(ToQColor(last_), this);
                DressStandardDialog(&dialog, window());
                const QColor chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
                // Packs the chosen colour red-low: rgb(255,128,0) gives 255 | 128<<8 | 0<<16 =
                // 0x0080FF. Cancelling passes last_, which selects the swatch chosen before "…".
                SetColor(chosen.isValid() ? static_cast<TColor>(chosen.red() | chosen.green() << 8 | chosen.blue() << 16)
                                          : last_);
            });
        });
        // Only swatch items update last_, so the dialog is seeded, and a cancel restored, with the
        // last real colour rather than with nothing.
        connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0 && itemData(index).isValid())
                last_ = Color();
        });
    }

    // Looks for a swatch of that colour first; a colour that has none is inserted as a new first
    // item and selected, and a later SetColor of the same colour finds that item instead of adding
    // another.
    void SetColor(TColor color)
    {
        for (int i = 0; i < count(); ++i)
            if (itemData(i).isValid() && static_cast<TColor>(itemData(i).toLongLong()) == color) {
                setCurrentIndex(i);
                return;
            }
        addSwatch(0, color);
        setCurrentIndex(0);
    }
    // An item without data, the "…" entry or no selection, reads as colour 0.
    TColor Color() const { return static_cast<TColor>(currentData().toLongLong()); }

private:
    // The swatch is white underneath; a colour ToQColor cannot turn into a valid QColor is drawn
    // as a diagonal stroke instead of a fill. The frame rectangle is shrunk by one pixel because a
    // 1-pixel pen around the full rect would fall outside the pixmap on the right and bottom.
    void addSwatch(int at, TColor color)
    {
        QPixmap swatch(iconSize());
        swatch.fill(Qt::white);
        QPainter p(&swatch);
        const QColor shown = ToQColor(color);
        if (shown.isValid())
            p.fillRect(swatch.rect(), shown);
        else
            p.drawLine(0, swatch.height() - 1, swatch.width() - 1, 0);
        p.setPen(Qt::black);
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        p.end();
        insertItem(at, QIcon(swatch), QString(), QVariant::fromValue<qlonglong>(color));
    }

    // The last colour taken from a swatch, black until one is chosen.
    TColor last_ = clBlack;
};

namespace {

// The editors of the column grid: the field list, a number box for the width, the alignment words
// and the precisions; the caption is free text, the number and the subtotal box have none.
class ColumnDelegate : public QStyledItemDelegate {
public:
    // fields_ is called each time a field editor opens, so the list follows whatever grid table is
    // chosen at that moment.
    ColumnDelegate(QObject* parent, std::function<QStringList()> fields)
        : QStyledItemDelegate(parent), fields_(std::move(fields))
    {
    }

    // Returns no editor for the number and subtotal cells; the subtotal is a check state toggled
    // on the item. The field list starts with an empty item so a field can be cleared, and the
    // precision list runs from -1 to 9.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStringList items;
        switch (index.column()) {
        case colNumber:
        case colSum:
            return nullptr;
        case colField:
            items << QString() << fields_();
            break;
        case colHeadAlign:
        case colDataAlign:
            items = u8List(pt::kAlignChoices);
            break;
        case colPrecision:
            items << QStringLiteral("-1");
            for (int i = 0; i <= 9; ++i)
                items << QString::number(i);
            break;
        case colWidth: {
            auto* e = new QLineEdit(parent);
            // The locale's decimal point is escaped because "." is a regex wildcard. The pattern
            // takes up to six digits and an optional point with up to two more: "123.45" passes,
            // "1234567" and "1.234" do not.
            const QString point = QRegularExpression::escape(QLocale().decimalPoint());
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,6}(%1[0-9]{0,2})?").arg(point)), e));
            e->setAlignment(Qt::AlignCenter);
            return e;
        }
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
        // Committing and closing on activation writes a pick at once, without Enter; const_cast is
        // needed because createEditor is const while the signals are not.
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("gridCombo"));
        c->addItems(items);
        auto* self = const_cast<ColumnDelegate*>(this);
        connect(c, &QComboBox::activated, self, [self, c] {
            emit self->commitData(c);
            emit self->closeEditor(c);
        });
        return c;
    }

    // Text that is not in the list leaves the combo at -1, and setModelData then leaves the cell
    // unchanged.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            c->setCurrentIndex(c->findText(index.data().toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Line edits go through the base class. A combo with nothing chosen writes nothing, so opening
    // and leaving an editor does not blank the cell.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* c = qobject_cast<QComboBox*>(editor);
        if (!c) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (c->currentIndex() < 0)
            return;
        const QString text = c->currentText();
        model->setData(index, text);
        // Choosing a field also makes it the column's caption.
        if (index.column() == colField)
            model->setData(index.siblingAtColumn(colCaption), text);
    }

private:
    std::function<QStringList()> fields_;
};

} // namespace

// The window font has a pixel size, not a point size, so text keeps its size in pixels.
// ScaleWindow is called last, once every page and button exists.
TFrmToolProperty::TFrmToolProperty(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmToolProperty"));
    setWindowTitle(u8(pt::kInitialCaption));
    QFont font = fontfaces::Font(u8(texts::kDefaultFace));
    font.setPixelSize(15);
    setFont(font);
    setFixedSize(668, 539);
    buildWindow();
    ScaleWindow(this);
}

TFrmToolProperty::~TFrmToolProperty() = default;

// The order of this table fixes each tab's index, and that index is what TabShown, setTabVisible
// in SetInit, tabs.Front and error.Tab all use. The builders run left to right, as a braced list
// guarantees, and each one fills its member widgets.
void TFrmToolProperty::buildWindow()
{
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    pages_->setGeometry(8, 8, 652, 478);
    const std::pair<QWidget*, const char*> tabs[] = {
        {buildGeneral(), pt::kTabGeneral}, {buildLook(), pt::kTabLook},       {buildPosition(), pt::kTabPosition},
        {buildData(), pt::kTabData},       {buildGrid(), pt::kTabGrid},       {buildColumns(), pt::kTabColumns},
        {buildBarcode(), pt::kTabBarcode}, {buildShape(), pt::kTabShape},     {buildPicture(), pt::kTabPicture}};
    int i = 0;
    for (const auto& [page, text] : tabs) {
        tabs_[i++] = page;
        pages_->addTab(page, u8(text));
    }

    // Buttons are not auto-default, so Enter in an edit box does not press OK or Apply.
    const auto button = [&](const char* name, const char* text, int x) {
        auto* b = new QPushButton(u8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 496, 100, 32);
        b->setAutoDefault(false);
        return b;
    };
    btnOk_ = button("BtnOk", pt::kOk, 344);
    btnCancel_ = button("BtnCancel", pt::kCancel, 452);
    btnApply_ = button("BtnApply", pt::kApply, 560);
    connect(btnOk_, &QPushButton::clicked, this, [this] { guarded([&] { BtnOkClick(); }); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { guarded([&] { BtnCancelClick(); }); });
    connect(btnApply_, &QPushButton::clicked, this, [this] { guarded([&] { BtnApplyClick(); }); });
}

QWidget* TFrmToolProperty::buildGeneral()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetGeneral"));
    chkVisible_ = check(page, "ChkItemVisible", pt::kItemVisible, 30, 30, 300);
    return page;
}

// The look page starts on the element's default font_; setFontSample at the end shows it before
// any element is loaded.
QWidget* TFrmToolProperty::buildLook()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetLook"));
    label(page, pt::kFontLabel, 30, 22);
    edtFont_ = edit(page, "EdtFont", 130, 20, 250);
    edtFont_->setReadOnly(true);
    edtFont_->setText(u8(pt::kChooseFont));
    auto* btnFont = new QPushButton(u8(pt::kEllipsis), page);
    btnFont->setObjectName(QStringLiteral("BtnFont"));
    btnFont->setGeometry(384, 19, 36, 28);
    btnFont->setAutoDefault(false);
    connect(btnFont, &QPushButton::clicked, this, [this] { guarded([&] { BtnFontClick(); }); });
    pnlFontSample_ = new QLabel(u8(pt::kFontSample), page);
    pnlFontSample_->setObjectName(QStringLiteral("PnlFontSample"));
    pnlFontSample_->setGeometry(130, 54, 290, 70);
    pnlFontSample_->setAlignment(Qt::AlignCenter);
    pnlFontSample_->setFrameShape(QFrame::Panel);
    pnlFontSample_->setFrameShadow(QFrame::Sunken);

    label(page, pt::kAlignLabel, 30, 138);
    cmbAlign_ = list(page, "CmbAlign", u8List(pt::kAlignments), 130, 136, 180);
    // Index 4 is the preset; showLook replaces it only when the element's alignment is not
    // negative.
    cmbAlign_->setCurrentIndex(4);
    chkShowBorder_ = check(page, "ChkShowBorder", pt::kShowBorder, 30, 176);
    label(page, pt::kPenStyleLabel, 30, 212);
    cmbPenStyle_ = list(page, "CmbPenStyle", u8List(pt::kPenStyles), 130, 210, 180);
    label(page, pt::kPenWidthLabel, 30, 250);
    spinPenWidth_ = spin(page, "SpinPenWidth", 1, 10, 130, 248, 100);
    label(page, pt::kPenColorLabel, 30, 288);
    cmbPenColor_ = new TColorBox(page, "CmbPenColor");
    cmbPenColor_->setGeometry(130, 286, 180, 26);
    label(page, pt::kBrushColorLabel, 30, 326);
    cmbBrushColor_ = new TColorBox(page, "CmbBrushColor");
    cmbBrushColor_->setGeometry(130, 324, 180, 26);
    chkTransparent_ = check(page, "ChkTransparent", pt::kTransparent, 30, 364);
    chkWordWrap_ = check(page, "ChkWordWrap", pt::kWordWrap, 30, 398);
    chkWordWrap_->setChecked(true);
    // clicked fires only on a user click, so loading a word-wrap value in showLook does not reset
    // the alignment.
    connect(chkWordWrap_, &QCheckBox::clicked, this, [this] { guarded([&] { ChkWordWrapClick(); }); });
    chkAutoSpace_ = check(page, "ChkAutoSpace", pt::kAutoSpace, 330, 398);
    // Hidden, yet showLook sets it and shownValues reads it, so the element's value passes through
    // unchanged.
    chkAutoSpace_->hide();
    setFontSample();
    return page;
}

QWidget* TFrmToolProperty::buildPosition()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPosition"));
    // Each row is a label, an edit box and a millimetre label; the edits hold text that the model
    // parses on Apply.
    const auto row = [&](const char* text, const char* name, int y) {
        label(page, text, 40, y + 2);
        QLineEdit* e = edit(page, name, 140, y, 140);
        label(page, pt::kMillimetre, 290, y + 2, 60);
        return e;
    };
    edtLeft_ = row(pt::kLeftLabel, "EdtLeft", 30);
    edtTop_ = row(pt::kTopLabel, "EdtTop", 70);
    edtWidth_ = row(pt::kWidthLabel, "EdtWidth", 110);
    edtHeight_ = row(pt::kHeightLabel, "EdtHeight", 150);
    label(page, pt::kAngleLabel, 40, 192);
    cmbAngle_ = list(page, "CmbAngle", u8List(pt::kAngles), 140, 190, 140);
    cmbAngle_->setCurrentIndex(0);
    return page;
}

// The five panels are stacked in the order of the source list, because CmbTextDataSourceChange
// shows the panel whose index equals the source index.
QWidget* TFrmToolProperty::buildData()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetData"));
    label(page, pt::kSourceLabel, 20, 18);
    cmbTextDataSource_ = list(page, "CmbTextDataSource", u8List(pt::kTextSources), 120, 16, 200);
    cmbTextDataSource_->setCurrentIndex(0);
    pnlData_ = new QStackedWidget(page);
    pnlData_->setObjectName(QStringLiteral("PnlData"));
    pnlData_->setGeometry(0, 52, 648, 390);
    // One panel per source, in the order of the source list.
    for (QWidget* panel : {buildConstPanel(), buildTablePanel(), buildSumPanel(), buildConditionPanel(), buildDatePanel()})
        pnlData_->addWidget(panel);

    // The connections are made after the panels because the table combos they use are created
    // inside the panels. Changing a table refills its own field list.
    connect(cmbTextDataSource_, &QComboBox::currentIndexChanged, this,
            [this] { guarded([&] { CmbTextDataSourceChange(); }); });
    connect(cmbTextTable_, &QComboBox::currentIndexChanged, this,
            [this] { guarded([&] { FillFieldList(cmbTextTable_->currentText(), cmbTextField_); }); });
    connect(cmbSumTable_, &QComboBox::currentIndexChanged, this,
            [this] { guarded([&] { FillFieldList(cmbSumTable_->currentText(), cmbSumField_); }); });
    connect(cmbConditionTable_, &QComboBox::currentIndexChanged, this,
            [this] { guarded([&] { fillConditionFields(); }); });
    return page;
}

// The data tab's panel for a constant text.
QWidget* TFrmToolProperty::buildConstPanel()
{
    auto* pnlConst = new QWidget;
    pnlConst->setObjectName(QStringLiteral("PnlConst"));
    label(pnlConst, pt::kTextLabel, 20, 8);
    memoCaption_ = new QPlainTextEdit(pnlConst);
    memoCaption_->setObjectName(QStringLiteral("MemoCaption"));
    memoCaption_->setGeometry(120, 6, 500, 240);
    return pnlConst;
}

// The data tab's panel for a table's field.
QWidget* TFrmToolProperty::buildTablePanel()
{
    auto* pnlTable = new QWidget;
    pnlTable->setObjectName(QStringLiteral("PnlTable"));
    label(pnlTable, pt::kTableLabel, 20, 8);
    cmbTextTable_ = list(pnlTable, "CmbTextTable", {}, 120, 6, 220);
    label(pnlTable, pt::kFieldLabel, 20, 44);
    cmbTextField_ = list(pnlTable, "CmbTextField", {}, 120, 42, 220);
    label(pnlTable, pt::kDisplayModeLabel, 20, 80);
    cmbDisplayMode_ = list(pnlTable, "CmbDisplayMode", u8List(pt::kDisplayModes), 120, 78, 220);
    cmbDisplayMode_->setCurrentIndex(0);
    return pnlTable;
}

// The data tab's panel for a column's sum.
QWidget* TFrmToolProperty::buildSumPanel()
{
    auto* pnlSum = new QWidget;
    pnlSum->setObjectName(QStringLiteral("PnlSum"));
    label(pnlSum, pt::kTableLabel, 20, 8);
    cmbSumTable_ = list(pnlSum, "CmbSumTable", {}, 120, 6, 220);
    label(pnlSum, pt::kFieldLabel, 20, 44);
    cmbSumField_ = list(pnlSum, "CmbSumField", {}, 120, 42, 220);
    label(pnlSum, pt::kSumTypeLabel, 20, 80);
    cmbSumType_ = list(pnlSum, "CmbSumType", u8List(pt::kSumTypes), 120, 78, 220);
    cmbSumType_->setCurrentIndex(0);
    label(pnlSum, pt::kPageRowsLabel, 20, 116);
    edtPageRows_ = edit(pnlSum, "EdtPageRows", 120, 114, 220);
    return pnlSum;
}

// The data tab's panel for a condition over a table.
QWidget* TFrmToolProperty::buildConditionPanel()
{
    auto* pnlCondition = new QWidget;
    pnlCondition->setObjectName(QStringLiteral("PnlCondition"));
    label(pnlCondition, pt::kTableLabel, 20, 8);
    cmbConditionTable_ = list(pnlCondition, "CmbConditionTable", {}, 120, 6, 220);
    label(pnlCondition, pt::kConditionLabel, 20, 44);
    memoCondition_ = new QPlainTextEdit(pnlCondition);
    memoCondition_->setObjectName(QStringLiteral("MemoCondition"));
    memoCondition_->setGeometry(120, 42, 300, 330);
    label(pnlCondition, pt::kFieldsLabel, 436, 8);
    memoFields_ = new QPlainTextEdit(pnlCondition);
    memoFields_->setObjectName(QStringLiteral("MemoFields"));
    memoFields_->setReadOnly(true);
    memoFields_->setGeometry(436, 42, 190, 330);
    // Cuts the text to kMaxConditionLength. setPlainText fires textChanged again, but the text is
    // then within the limit, so it stops. The cursor is moved to the end because setPlainText
    // leaves it at the start.
    connect(memoCondition_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memoCondition_->toPlainText();
        if (text.size() > kMaxConditionLength) {
            memoCondition_->setPlainText(text.left(kMaxConditionLength));
            memoCondition_->moveCursor(QTextCursor::End);
        }
    });
    return pnlCondition;
}

// The data tab's panel for the date and time.
QWidget* TFrmToolProperty::buildDatePanel()
{
    auto* pnlDate = new QWidget;
    pnlDate->setObjectName(QStringLiteral("PnlDate"));
    label(pnlDate, pt::kFormatLabel, 20, 8);
    cmbDateFormat_ = list(pnlDate, "CmbDateFormat", u8List(pt::kDateFormats), 120, 6, 260);
    // Editable, so a format not in the list can be typed; showData writes the element's format as
    // edit text and shownValues reads currentText.
    cmbDateFormat_->setEditable(true);
    cmbDateFormat_->setCurrentIndex(0);
    return pnlDate;
}

QWidget* TFrmToolProperty::buildGrid()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetGrid"));
    label(page, pt::kTableLabel, 20, 16);
    cmbGridTable_ = list(page, "CmbGridTable", {}, 120, 14, 220);
    label(page, pt::kRowCountLabel, 20, 52);
    // Row and column counts run from 1 to TptGrid::kMaxCount; a change of the column count resizes
    // the column grid through SpinEdit1Change.
    spinRowCount_ = spin(page, "SpinRowCount", 1, TptGrid::kMaxCount, 120, 50, 120);
    label(page, pt::kColCountLabel, 20, 88);
    spinColCount_ = spin(page, "SpinEdit1", 1, TptGrid::kMaxCount, 120, 86, 120);
    connect(spinColCount_, &QSpinBox::valueChanged, this, [this] { guarded([&] { SpinEdit1Change(); }); });

    auto* head = new QGroupBox(u8(pt::kHeadGroup), page);
    head->setObjectName(QStringLiteral("GrpHead"));
    head->setGeometry(20, 124, 606, 110);
    chkShowHead_ = check(head, "ChkShowHead", pt::kShowHead, 16, 28);
    label(head, pt::kHeadFontLabel, 16, 68, 60);
    edtHeadFont_ = edit(head, "EdtHeadFont", 76, 62, 220, 34);
    edtHeadFont_->setReadOnly(true);
    edtHeadFont_->setText(u8(pt::kChooseFont));
    auto* btnHeadFont = new QPushButton(u8(pt::kEllipsis), head);
    btnHeadFont->setObjectName(QStringLiteral("BtnBillHeadFont"));
    btnHeadFont->setGeometry(300, 64, 36, 30);
    btnHeadFont->setAutoDefault(false);
    connect(btnHeadFont, &QPushButton::clicked, this, [this] { guarded([&] { BtnBillHeadFontClick(); }); });
    label(head, pt::kHeadHeightLabel, 356, 68);
    edtHeadHeight_ = edit(head, "EdtHeadHeight", 446, 66, 90);
    label(head, pt::kMillimetre, 542, 68, 50);

    chkFullnull_ = check(page, "ChkFullnull", pt::kFullnull, 20, 250, 300);
    chkShowSum_ = check(page, "ChkGridShowSum", pt::kShowSum, 20, 290, 110);
    edtSumText_ = edit(page, "EdtSumText", 136, 288, 200);
    edtSumText_->setText(u8(pt::kSumTextDefault));
    label(page, pt::kSumColAt, 346, 292, 24);
    spinSumCol_ = spin(page, "SpinSumCol", 1, TptGrid::kMaxCount, 372, 288, 90);
    label(page, pt::kSumColUnit, 468, 292, 24);
    chkShowTotal_ = check(page, "ChkGridShowTotal", pt::kShowTotal, 20, 330, 110);
    edtTotalText_ = edit(page, "EdtTotalText", 136, 328, 200);
    edtTotalText_->setText(u8(pt::kSumTextDefault));
    edtHeadRow_ = edit(page, "EdtHeadRow", 360, 328, 60);
    edtHeadRow_->setText(QStringLiteral("1"));
    edtHeadRow_->hide();
    // The sum and total texts start disabled to match their unchecked boxes. toggled, unlike
    // clicked, also fires for setChecked, so showGrid enables them when it checks a box.
    edtSumText_->setEnabled(false);
    edtTotalText_->setEnabled(false);
    connect(chkShowSum_, &QCheckBox::toggled, edtSumText_, &QWidget::setEnabled);
    connect(chkShowTotal_, &QCheckBox::toggled, edtTotalText_, &QWidget::setEnabled);
    return page;
}

QWidget* TFrmToolProperty::buildColumns()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetColumns"));
    auto* up = new QPushButton(u8(pt::kMoveUp), page);
    up->setObjectName(QStringLiteral("Btnup"));
    up->setGeometry(10, 8, 90, 30);
    up->setAutoDefault(false);
    auto* down = new QPushButton(u8(pt::kMoveDown), page);
    down->setObjectName(QStringLiteral("Btndown"));
    down->setGeometry(108, 8, 90, 30);
    down->setAutoDefault(false);
    connect(up, &QPushButton::clicked, this, [this] { guarded([&] { BtnupClick(); }); });
    connect(down, &QPushButton::clicked, this, [this] { guarded([&] { BtndownClick(); }); });

    // The grid has one row per table column and one column per GridCol entry, and no rows until
    // showGrid or SpinEdit1Change adds them.
    advGrid_ = new QTableWidget(0, kGridCols, page);
    advGrid_->setObjectName(QStringLiteral("AdvGrid"));
    advGrid_->setGeometry(10, 46, 626, 396);
    advGrid_->setHorizontalHeaderLabels(u8List(pt::kColumnHeads));
    advGrid_->horizontalHeader()->setFont(font()); // the titles in the window's face, not the style's
    advGrid_->verticalHeader()->hide();
    advGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    advGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing over a cell start editing it, as a spreadsheet does.
    advGrid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    advGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    advGrid_->setItemDelegate(new ColumnDelegate(advGrid_, [this] {
        // Every registered table of the chosen name offers its fields.
        QStringList fields;
        const QString name = cmbGridTable_->currentText();
        const TGridList& tables = GridList();
        for (int i = 0; i < tables.Count(); ++i)
            if (tables.Name(i) == name)
                fields << fieldsOf(i);
        return fields;
    }));
    return page;
}

// The density items are the texts "1" to "9"; showBarcode and shownValues work with the item
// index, not the text.
QWidget* TFrmToolProperty::buildBarcode()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetBarcode"));
    label(page, pt::kBarTypeLabel, 30, 32);
    cmbBarType_ = list(page, "CmbBarType", u8List(pt::kBarTypes), 130, 30, 200);
    label(page, pt::kModulLabel, 30, 72);
    QStringList densities;
    for (int i = 1; i <= 9; ++i)
        densities << QString::number(i);
    cmbModul_ = list(page, "CmbModul", densities, 130, 70, 200);
    label(page, pt::kLineColorLabel, 30, 112);
    cmbLineColor_ = new TColorBox(page, "CmbLineColor");
    cmbLineColor_->setGeometry(130, 110, 200, 26);
    chkShowText_ = check(page, "ChkShowText", pt::kShowText, 30, 152);
    chkBarCheck_ = check(page, "ChkBarCheck", pt::kBarCheck, 30, 188);
    return page;
}

QWidget* TFrmToolProperty::buildShape()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetShape"));
    label(page, pt::kShapeLabel, 30, 32);
    cmbShape_ = list(page, "CmbShape", u8List(pt::kShapes), 130, 30, 200);
    return page;
}

QWidget* TFrmToolProperty::buildPicture()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPicture"));
    label(page, pt::kSourceLabel, 20, 16);
    cmbPicSource_ = list(page, "CmbPicSource", u8List(pt::kPicSources), 120, 14, 420);
    // The source list is disabled, so only showPictureValues sets it.
    cmbPicSource_->setEnabled(false);
    connect(cmbPicSource_, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { CmbPicSourceChange(); }); });
    label(page, pt::kDisplayModeLabel, 20, 52);
    cmbPicShowType_ = list(page, "CmbPicShowType", u8List(pt::kPicShowTypes), 120, 50, 420);

    // The file panel and the data panel share one rectangle; CmbPicSourceChange shows one of them.
    // The data panel starts hidden.
    pnlPicFile_ = new QWidget(page);
    pnlPicFile_->setObjectName(QStringLiteral("PnlPicFile"));
    pnlPicFile_->setGeometry(0, 86, 648, 360);
    label(pnlPicFile_, pt::kPicFileLabel, 20, 8);
    auto* choose = new QPushButton(u8(pt::kChoosePicture), pnlPicFile_);
    choose->setObjectName(QStringLiteral("BtnPicFile"));
    choose->setGeometry(120, 4, 110, 30);
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] { guarded([&] { BtnPicFileClick(); }); });
    edtPicFile_ = edit(pnlPicFile_, "EdtPicFile", 240, 6, 386);
    edtPicFile_->hide();
    // The picture label sits in a scroll area; showPicture calls adjustSize so a large picture
    // gets scroll bars instead of being cut off.
    scrollPicture_ = new QScrollArea(pnlPicFile_);
    scrollPicture_->setObjectName(QStringLiteral("ScrollPicture"));
    scrollPicture_->setGeometry(20, 42, 606, 308);
    imgPicture_ = new QLabel;
    imgPicture_->setObjectName(QStringLiteral("ImgPicture"));
    scrollPicture_->setWidget(imgPicture_);

    pnlPicData_ = new QWidget(page);
    pnlPicData_->setObjectName(QStringLiteral("PnlPicData"));
    pnlPicData_->setGeometry(0, 86, 648, 360);
    label(pnlPicData_, pt::kTableLabel, 20, 8);
    cmbPicDataTable_ = list(pnlPicData_, "CmbPicDataTable", {}, 120, 6, 220);
    label(pnlPicData_, pt::kPicFieldLabel, 20, 44);
    cmbPicDataField_ = list(pnlPicData_, "CmbPicDataField", {}, 120, 42, 220);
    label(pnlPicData_, pt::kPicTableLabel, 20, 80);
    edtPicTable_ = edit(pnlPicData_, "EdtPicTable", 120, 78, 220);
    label(pnlPicData_, pt::kPicFieldNameLabel, 20, 116);
    edtPicField_ = edit(pnlPicData_, "EdtPicField", 120, 114, 220);
    label(pnlPicData_, pt::kKeyFieldLabel, 20, 152);
    edtKeyField_ = edit(pnlPicData_, "EdtKeyField", 120, 150, 220);
    label(pnlPicData_, pt::kConditionLabel, 20, 188);
    edtPicCondition_ = edit(pnlPicData_, "EdtPicCondition", 120, 186, 500);
    pnlPicData_->hide();
    connect(cmbPicDataTable_, &QComboBox::currentIndexChanged, this,
            [this] { guarded([&] { FillFieldList(cmbPicDataTable_->currentText(), cmbPicDataField_); }); });
    return page;
}

// Holds because the Tab values are the page indices that buildWindow assigned.
bool TFrmToolProperty::TabShown(Tab tab) const { return pages_->isTabVisible(tab); }

// A new model replaces any earlier one. The table lists are filled before the element's values
// because showData, showGrid and showPictureValues select tables by name from those lists.
void TFrmToolProperty::SetInit(TprintScene& scene, double pixelPerMmX, double pixelPerMmY)
{
    model_ = std::make_unique<TToolPropertyModel>(scene, pixelPerMmX, pixelPerMmY);
    const PropertyTabs& tabs = model_->Tabs();
    // A hidden tab is disabled too: Ctrl+Tab would otherwise still bring it forward.
    for (int i = 0; i < kPropertyTabCount; ++i) {
        const bool belongs = model_->Shows(PropertyTab(i));
        pages_->setTabVisible(i, belongs);
        pages_->setTabEnabled(i, belongs);
    }
    pages_->setCurrentIndex(tabs.Front);
    setWindowTitle(tabs.Caption);
    FillTableList();
    FillFromElement();
}

// Every table combo gets the same names in registry order. Adding the first item to an empty combo
// selects it, so the connected combos refill their field lists along the way; with no tables each
// stays at -1.
void TFrmToolProperty::FillTableList()
{
    const TGridList& tables = GridList();
    for (QComboBox* c : {cmbTextTable_, cmbSumTable_, cmbConditionTable_, cmbGridTable_, cmbPicDataTable_}) {
        c->clear();
        for (int i = 0; i < tables.Count(); ++i)
            c->addItem(tables.Name(i));
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
    }
}

// Only the first table of that name counts here, while the grid's field editor gathers the fields
// of every table of the name.
QStringList TFrmToolProperty::fieldsOf(const QString& table) const
{
    const TGridList& tables = GridList();
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.Name(i) == table)
            return fieldsOf(i);
    return {};
}

// Row 0 of the table holds the field names; a missing table or one without names gives an empty
// list.
QStringList TFrmToolProperty::fieldsOf(int index) const
{
    QStringList fields;
    const TStringGrid* grid = GridList().At(index);
    if (!grid)
        return fields;
    // One item per column up to the last named one: a table may announce far more columns than it fills.
    const int named = grid->FilledCount(0);
    if (named == 0)
        return fields;
    // The last column offered is the smallest of three bounds, so a table of 30000 columns whose
    // last name lies past column 9999 still lists only 10000 items; unnamed columns before that
    // point are listed as empty texts.
    const int last = std::min({grid->FilledCol(0, named - 1), grid->ColCount() - 1, kMaxFieldItems - 1});
    for (int col = 0; col <= last; ++col)
        fields << grid->Cell(col, 0);
    return fields;
}

// Selects the first field, or nothing when the table has none.
void TFrmToolProperty::FillFieldList(const QString& table, QComboBox* c)
{
    const QStringList fields = fieldsOf(table);
    c->clear();
    c->addItems(fields);
    c->setCurrentIndex(fields.isEmpty() ? -1 : 0);
    if (cmbTextDataSource_->currentIndex() == tsCondition)
        memoFields_->setPlainText(fields.join(QLatin1Char('\n')));
}

// Lists the chosen condition table's fields, one per line, in the read-only box beside the
// condition.
void TFrmToolProperty::fillConditionFields()
{
    memoFields_->setPlainText(fieldsOf(cmbConditionTable_->currentText()).join(QLatin1Char('\n')));
}

// The sample shows the font at a size limited by sampleFont; a font colour with no valid QColor is
// shown in black.
void TFrmToolProperty::setFontSample()
{
    pnlFontSample_->setFont(sampleFont(font_));
    QPalette palette = pnlFontSample_->palette();
    const QColor color = ToQColor(font_.Color);
    palette.setColor(QPalette::WindowText, color.isValid() ? color : QColor(Qt::black));
    pnlFontSample_->setPalette(palette);
}

// The head font box shows its own text in the head font, limited in size like the sample.
void TFrmToolProperty::setHeadFontBox() { edtHeadFont_->setFont(sampleFont(headFont_)); }

void TFrmToolProperty::showPosition(const PositionValues& v)
{
    edtLeft_->setText(v.Left);
    edtTop_->setText(v.Top);
    edtWidth_->setText(v.Width);
    edtHeight_->setText(v.Height);
    cmbAngle_->setCurrentIndex(v.Angle);
}

// Creates only the missing items, so a row that already exists keeps its texts, widths and check
// state. The number is rewritten on every call from the row's position, counting from 1.
void TFrmToolProperty::setGridRow(int row)
{
    for (int col = 0; col < kGridCols; ++col) {
        if (advGrid_->item(row, col))
            continue;
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        if (col == colNumber)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (col == colSum) {
            item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
            item->setCheckState(Qt::Unchecked);
        }
        advGrid_->setItem(row, col, item);
    }
    advGrid_->item(row, colNumber)->setText(QString::number(row + 1));
}

namespace {
// Selects a list's item when the value names one.
void selectIfAny(QComboBox* c, int index)
{
    if (index >= 0)
        c->setCurrentIndex(index);
}
// The chosen item's text, none when nothing is chosen.
std::optional<QString> choice(const QComboBox* c)
{
    if (c->currentIndex() < 0)
        return std::nullopt;
    return c->currentText();
}
} // namespace

// Without a model or an element nothing is filled. The look and position values depend only on
// their tab being shown; the other values also need the element to be of the matching type, so
// their widgets keep the defaults from the build.
void TFrmToolProperty::FillFromElement()
{
    const TCustomTool* tool = model_ ? model_->Element() : nullptr;
    if (!tool)
        return;
    const PropertyValues v = model_->Fill();
    chkVisible_->setChecked(v.Visible);
    if (TabShown(TabLook))
        showLook(v.Look);
    if (TabShown(TabPosition))
        showPosition(v.Position);
    if (TabShown(TabData) && dynamic_cast<const TptCustomText*>(tool))
        showData(v.Data);
    if (TabShown(TabGrid) && dynamic_cast<const TptGrid*>(tool))
        showGrid(v.Grid);
    if (TabShown(TabBarcode) && dynamic_cast<const TptBarCode*>(tool))
        showBarcode(v.Barcode);
    if (TabShown(TabPicture) && dynamic_cast<const TptImage*>(tool))
        showPictureValues(v.Picture);
}

// font_ is assigned before setFontSample so the sample shows the element's font. setChecked on
// word wrap does not emit clicked, so the loaded alignment survives.
void TFrmToolProperty::showLook(const LookValues& v)
{
    chkAutoSpace_->setChecked(v.AutoSpace);
    font_ = v.Font;
    setFontSample();
    selectIfAny(cmbAlign_, v.Alignment);
    chkShowBorder_->setChecked(v.ShowBorder);
    selectIfAny(cmbPenStyle_, v.PenStyle);
    spinPenWidth_->setValue(v.PenWidth);
    cmbPenColor_->SetColor(v.PenColor);
    cmbBrushColor_->SetColor(v.BrushColor);
    chkTransparent_->setChecked(v.Transparent);
    chkWordWrap_->setChecked(v.WordWrap);
}

// CmbTextDataSourceChange is called directly because setCurrentIndex emits nothing when the index
// is unchanged, and the default source 0 would otherwise leave the panel unset.
void TFrmToolProperty::showData(const DataValues& v)
{
    cmbTextDataSource_->setCurrentIndex(v.Source);
    CmbTextDataSourceChange();
    memoCaption_->setPlainText(v.Caption);
    // Tables are selected before their field lists are refilled, and fields only after that. An
    // absent table or field selects an item with empty text, or none at all.
    selectText(cmbTextTable_, v.TextTable.value_or(QString()));
    selectText(cmbSumTable_, v.SumTable.value_or(QString()));
    selectText(cmbConditionTable_, v.ConditionTable.value_or(QString()));
    // Refilled explicitly, since selecting a table that was already current emits no signal.
    FillFieldList(cmbTextTable_->currentText(), cmbTextField_);
    FillFieldList(cmbSumTable_->currentText(), cmbSumField_);
    fillConditionFields();
    selectText(cmbTextField_, v.TextField.value_or(QString()));
    selectText(cmbSumField_, v.SumField.value_or(QString()));
    cmbDisplayMode_->setCurrentIndex(v.DisplayMode);
    cmbSumType_->setCurrentIndex(v.SumType);
    edtPageRows_->setText(v.PageRows);
    memoCondition_->setPlainText(v.Condition);
    // setEditText keeps a format even when it is not one of the list's items.
    cmbDateFormat_->setEditText(v.DateFormat);
}

void TFrmToolProperty::showGrid(const GridValues& v)
{
    selectText(cmbGridTable_, v.Table);
    spinRowCount_->setValue(v.RowCount);
    chkShowHead_->setChecked(v.ShowHead);
    headFont_ = v.HeadFont;
    setHeadFontBox();
    chkFullnull_->setChecked(v.Fullnull);
    chkShowSum_->setChecked(v.ShowSum);
    edtSumText_->setText(v.SumText);
    chkShowTotal_->setChecked(v.ShowTotal);
    edtTotalText_->setText(v.TotalText);
    spinSumCol_->setValue(v.SumCol);
    edtHeadRow_->setText(v.HeadRow);
    edtHeadHeight_->setText(v.HeadHeight);
    // While the blocker lives, to the end of this function, setting the column count does not run
    // SpinEdit1Change, so no default rows are added; the rows come from v.Columns instead.
    const QSignalBlocker quiet(spinColCount_);
    spinColCount_->setValue(v.ColCount);
    advGrid_->setRowCount(static_cast<int>(v.Columns.size()));
    for (int r = 0; r < static_cast<int>(v.Columns.size()); ++r)
        showColumn(r, v.Columns[static_cast<size_t>(r)]);
    // Starts on the first row's field cell, so the move buttons have a current row.
    if (advGrid_->rowCount() > 0)
        advGrid_->setCurrentCell(0, colField);
}

// The exact width and its shown text go into the width cell's roles only when the model supplied
// an exact width, and shownColumn returns them only then.
void TFrmToolProperty::showColumn(int r, const ColumnValues& column)
{
    setGridRow(r);
    advGrid_->item(r, colField)->setText(column.Field);
    advGrid_->item(r, colCaption)->setText(column.Caption);
    QTableWidgetItem* width = advGrid_->item(r, colWidth);
    width->setText(column.Width);
    if (column.ExactWidth) {
        width->setData(kExactWidthRole, *column.ExactWidth);
        width->setData(kShownWidthRole, column.ShownWidth);
    }
    if (!column.HeadAlign.isEmpty())
        advGrid_->item(r, colHeadAlign)->setText(column.HeadAlign);
    if (!column.DataAlign.isEmpty())
        advGrid_->item(r, colDataAlign)->setText(column.DataAlign);
    advGrid_->item(r, colPrecision)->setText(column.Precision);
    advGrid_->item(r, colSum)->setCheckState(column.Sum ? Qt::Checked : Qt::Unchecked);
}

void TFrmToolProperty::showBarcode(const BarcodeValues& v)
{
    cmbBarType_->setCurrentIndex(v.Type);
    chkShowText_->setChecked(v.ShowText);
    chkBarCheck_->setChecked(v.BarCheck);
    selectIfAny(cmbModul_, v.Modul);
    cmbLineColor_->SetColor(v.LineColor);
}

// CmbPicSourceChange is called directly for the same reason as in showData: an unchanged index
// emits nothing. The field list is refilled after the table and before the field is selected.
void TFrmToolProperty::showPictureValues(const PictureValues& v)
{
    cmbPicSource_->setCurrentIndex(v.Source);
    CmbPicSourceChange();
    cmbPicShowType_->setCurrentIndex(v.ShowType);
    selectText(cmbPicDataTable_, v.Table);
    FillFieldList(cmbPicDataTable_->currentText(), cmbPicDataField_);
    selectText(cmbPicDataField_, v.Field);
    edtPicTable_->setText(v.PicTable);
    edtKeyField_->setText(v.KeyField);
    edtPicField_->setText(v.PicField);
    edtPicCondition_->setText(v.Condition);
    edtPicFile_->setText(v.File);
    // The file name box is visible only for source value 3.
    edtPicFile_->setVisible(v.Source == 3);
    picture_ = v.Picture;
    showPicture();
}

// Reads every widget, whether its tab is shown or not; a box on a hidden page gives back what it
// was filled with or its build default.
PropertyValues TFrmToolProperty::shownValues() const
{
    PropertyValues v;
    v.Visible = chkVisible_->isChecked();
    v.Look = {chkAutoSpace_->isChecked(), font_, cmbAlign_->currentIndex(), chkShowBorder_->isChecked(),
              cmbPenStyle_->currentIndex(), spinPenWidth_->value(), cmbPenColor_->Color(), cmbBrushColor_->Color(),
              chkTransparent_->isChecked(), chkWordWrap_->isChecked()};
    // Position values go out as the typed texts; turning them into numbers and checking them is
    // the model's Apply.
    v.Position = {edtLeft_->text(), edtTop_->text(), edtWidth_->text(), edtHeight_->text(), cmbAngle_->currentIndex()};
    DataValues& d = v.Data;
    d.Source = cmbTextDataSource_->currentIndex();
    d.Caption = memoCaption_->toPlainText();
    d.TextTable = choice(cmbTextTable_);
    d.TextField = choice(cmbTextField_);
    d.DisplayMode = cmbDisplayMode_->currentIndex();
    d.SumTable = choice(cmbSumTable_);
    d.SumField = choice(cmbSumField_);
    d.SumType = cmbSumType_->currentIndex();
    d.PageRows = edtPageRows_->text();
    d.ConditionTable = choice(cmbConditionTable_);
    d.Condition = memoCondition_->toPlainText();
    d.DateFormat = cmbDateFormat_->currentText();
    GridValues& g = v.Grid;
    g.Table = cmbGridTable_->currentText();
    g.RowCount = spinRowCount_->value();
    g.ColCount = spinColCount_->value();
    g.ShowHead = chkShowHead_->isChecked();
    g.HeadFont = headFont_;
    g.Fullnull = chkFullnull_->isChecked();
    g.ShowSum = chkShowSum_->isChecked();
    g.SumText = edtSumText_->text();
    g.ShowTotal = chkShowTotal_->isChecked();
    g.TotalText = edtTotalText_->text();
    g.SumCol = spinSumCol_->value();
    g.HeadRow = edtHeadRow_->text();
    g.HeadHeight = edtHeadHeight_->text();
    // One column per grid row in the order shown, so rows moved with the buttons keep their new
    // order.
    for (int r = 0; r < advGrid_->rowCount(); ++r)
        g.Columns.push_back(shownColumn(r));
    v.Barcode = {cmbBarType_->currentIndex(), chkShowText_->isChecked(), chkBarCheck_->isChecked(),
                 cmbModul_->currentIndex(), cmbLineColor_->Color()};
    PictureValues& p = v.Picture;
    p.Source = cmbPicSource_->currentIndex();
    p.ShowType = cmbPicShowType_->currentIndex();
    p.Table = cmbPicDataTable_->currentText();
    p.Field = cmbPicDataField_->currentText();
    p.PicTable = edtPicTable_->text();
    p.KeyField = edtKeyField_->text();
    p.PicField = edtPicField_->text();
    p.Condition = edtPicCondition_->text();
    p.File = edtPicFile_->text();
    p.Picture = picture_;
    return v;
}

// A cell without an item reads as empty text, and a missing subtotal item as unchecked.
ColumnValues TFrmToolProperty::shownColumn(int r) const
{
    const auto text = [&](int col) {
        const QTableWidgetItem* item = advGrid_->item(r, col);
        return item ? item->text() : QString();
    };
    ColumnValues column;
    column.Field = text(colField);
    column.Caption = text(colCaption);
    column.Width = text(colWidth);
    if (const QTableWidgetItem* width = advGrid_->item(r, colWidth); width && width->data(kExactWidthRole).isValid()) {
        column.ExactWidth = width->data(kExactWidthRole).toDouble();
        column.ShownWidth = width->data(kShownWidthRole).toString();
    }
    column.HeadAlign = text(colHeadAlign);
    column.DataAlign = text(colDataAlign);
    column.Precision = text(colPrecision);
    const QTableWidgetItem* sum = advGrid_->item(r, colSum);
    column.Sum = sum && sum->checkState() == Qt::Checked;
    return column;
}

void TFrmToolProperty::showPicture()
{
    if (picture_.HasGraphic())
        imgPicture_->setPixmap(QPixmap::fromImage(picture_.Image));
    else
        imgPicture_->clear();
    imgPicture_->adjustSize();
}

// An index of -1 leaves the shown panel as it is; the condition source refreshes the field list
// beside the condition box.
void TFrmToolProperty::CmbTextDataSourceChange()
{
    const int source = cmbTextDataSource_->currentIndex();
    if (source >= 0)
        pnlData_->setCurrentIndex(source);
    if (source == tsCondition)
        fillConditionFields();
}

// Source values other than 0 and 1 leave both panels as they are.
void TFrmToolProperty::CmbPicSourceChange()
{
    const int source = cmbPicSource_->currentIndex();
    if (source == 0) {
        pnlPicFile_->show();
        pnlPicData_->hide();
    } else if (source == 1) {
        pnlPicFile_->hide();
        pnlPicData_->show();
    }
}

// toolpaint.h wraps text only at alignment 0, so checking word wrap sets alignment 0.
void TFrmToolProperty::ChkWordWrapClick()
{
    if (chkWordWrap_->isChecked())
        cmbAlign_->setCurrentIndex(0);
}

namespace {
// The style of an installed face nearest to a weight and slant: italic or not first, then the
// weight. The font dialog is opened on it by its own name: asked by weight and slant alone, the
// dialog looks for the style under Qt's name for them, which the program's translation changes
// ("粗体" for "Bold"), finds nothing and opens on the face's first style.
QString nearestStyle(const QString& family, bool bold, bool italic)
{
    const int weight = bold ? QFont::Bold : QFont::Normal;
    QString nearest;
    int distance = INT_MAX;
    for (const QString& style : QFontDatabase::styles(family)) {
        const int d = std::abs(QFontDatabase::weight(family, style) - weight) +
                      (QFontDatabase::italic(family, style) == italic ? 0 : 10000);
        if (d < distance) {
            distance = d;
            nearest = style;
        }
    }
    return nearest;
}

bool hasItalic(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    // True when any of the face's styles is italic.
    return std::any_of(styles.begin(), styles.end(), [&](const QString& style) { return QFontDatabase::italic(family, style); });
}

// Lets the user choose a font in the standard dialog; false when cancelled. The dialog lists
// installed faces and their own styles only: it opens on the face that stands in for the
// element's (a template's "黑体" is drawn in an installed Chinese sans face) in the style nearest
// the element's. What the user leaves there is the element's font: its size, weight and effects.
// The element keeps the face it names while the user stays on the face it is drawn in, and a face
// picked in the dialog is stored under the Windows face it stands for, so that the template opens
// in its own faces on another PC. Italic stays as it is in a face that has no italic style (the
// Chinese faces): the dialog can neither show it nor take it away. Colour and character set are
// not the dialog's.
bool chooseFont(FontSpec& spec, QWidget* owner)
{
    // QFontInfo reports the installed face that actually draws the element's font, and the dialog
    // is opened on that face rather than on the element's own name.
    QFont shown = spec.toQFont();
    const QString drawnIn = QFontInfo(shown).family();
    shown.setFamily(drawnIn);
    if (const QString style = nearestStyle(drawnIn, spec.Bold, spec.Italic); !style.isEmpty())
        shown.setStyleName(style);
    QFontDialog dialog(shown, owner);
    DressStandardDialog(&dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    // Only a face changed in the dialog is renamed; staying on the face it is drawn in keeps the
    // element's face name.
    if (chosen.family() != drawnIn)
        spec.Name = fontfaces::WindowsFace(chosen.family());
    // pointSize is -1 for a font sized in pixels, and then the element keeps its size.
    if (chosen.pointSize() > 0)
        spec.Size = chosen.pointSize();
    spec.Bold = chosen.bold();
    // For a face without an italic style the dialog cannot show italic, so the element's italic is
    // left as it was.
    if (hasItalic(chosen.family()))
        spec.Italic = chosen.italic();
    spec.Underline = chosen.underline();
    spec.StrikeOut = chosen.strikeOut();
    return true;
}
} // namespace

// The sample is refreshed only when the dialog is accepted.
void TFrmToolProperty::BtnFontClick()
{
    if (chooseFont(font_, this))
        setFontSample();
}

void TFrmToolProperty::BtnBillHeadFontClick()
{
    if (chooseFont(headFont_, this))
        setHeadFontBox();
}

// Offers JPEG files only, in both letter cases. A file that gives no graphic shows a hint and
// keeps the previous picture.
void TFrmToolProperty::BtnPicFileClick()
{
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("JPEG (*.jpg *.jpeg *.jpe *.jfif *.JPG *.JPEG *.JPE *.JFIF)"));
    dialog.setObjectName(QStringLiteral("PicFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    DressStandardDialog(&dialog, this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return;
    TPicture picture = ReadChosenPicture(path);
    if (!picture.HasGraphic()) {
        ShowHint(this, u8(pt::kPickPicture));
        return;
    }
    picture_ = std::move(picture);
    showPicture();
}

// Resizes the grid to the column count. Shrinking drops the trailing rows and their items; growing
// fills only the new rows with NewColumnValues defaults. Going from 3 to 5 fills rows 3 and 4;
// going from 5 to 2 and back to 5 gives rows 2 to 4 fresh defaults.
void TFrmToolProperty::SpinEdit1Change()
{
    const int old = advGrid_->rowCount();
    const int count = spinColCount_->value();
    advGrid_->setRowCount(count);
    const ColumnValues fresh = NewColumnValues();
    for (int r = old; r < count; ++r) {
        setGridRow(r);
        const auto defaultIfEmpty = [&](int col, const QString& text) {
            if (advGrid_->item(r, col)->text().isEmpty())
                advGrid_->item(r, col)->setText(text);
        };
        defaultIfEmpty(colWidth, fresh.Width);
        defaultIfEmpty(colHeadAlign, fresh.HeadAlign);
        defaultIfEmpty(colDataAlign, fresh.DataAlign);
        defaultIfEmpty(colPrecision, fresh.Precision);
        advGrid_->item(r, colSum)->setCheckState(fresh.Sum ? Qt::Checked : Qt::Unchecked);
    }
}

// Both items are taken out before either is set back, because setItem on an occupied cell deletes
// the item already there. Moving the items carries their texts, width roles and check state; the
// number column is skipped, so the numbers stay with the positions.
void TFrmToolProperty::exchangeRows(int a, int b)
{
    for (int col = colField; col < kGridCols; ++col) {
        QTableWidgetItem* first = advGrid_->takeItem(a, col);
        QTableWidgetItem* second = advGrid_->takeItem(b, col);
        advGrid_->setItem(a, col, second);
        advGrid_->setItem(b, col, first);
    }
}

// No current row (-1) also gets the first-row hint. The current cell follows the moved row, on
// column 0 when no column was current.
void TFrmToolProperty::BtnupClick()
{
    const int row = advGrid_->currentRow();
    if (row <= 0) {
        ShowHint(this, u8(pt::kFirstRow));
        return;
    }
    exchangeRows(row, row - 1);
    advGrid_->setCurrentCell(row - 1, std::max(advGrid_->currentColumn(), 0));
}

void TFrmToolProperty::BtndownClick()
{
    const int row = advGrid_->currentRow();
    if (row >= advGrid_->rowCount() - 1) {
        ShowHint(this, u8(pt::kLastRow));
        return;
    }
    exchangeRows(row, row + 1);
    advGrid_->setCurrentCell(row + 1, std::max(advGrid_->currentColumn(), 0));
}

// The base class runs first, then FormShow inside guarded.
void TFrmToolProperty::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guarded([&] { FormShow(); });
}

// Widths are set on the first show only, so widths the user drags by hand survive later shows.
// Field and caption columns get 130 pixels, the rest 60.
void TFrmToolProperty::FormShow()
{
    if (columnWidthsSet_)
        return;
    columnWidthsSet_ = true;
    for (int col = 0; col < kGridCols; ++col)
        advGrid_->setColumnWidth(col, col == colField || col == colCaption ? 130 : 60);
}

// saveCompleted_ is reset first, so a missing model, an error, or an exception leaves it false and
// OK does not close. After a successful apply the position boxes are refilled from the model, so
// they show what the element now holds.
void TFrmToolProperty::BtnApplyClick()
{
    saveCompleted_ = false;
    if (!model_)
        return;
    if (const std::optional<PropertyError> error = model_->Apply(shownValues())) {
        showError(*error);
        return;
    }
    if (TabShown(TabPosition) && model_->Element())
        showPosition(model_->ShownPosition());
    saveCompleted_ = true;
}

// A negative tab keeps the current page. A line edit that gets the focus has its text selected, so
// typing replaces it.
void TFrmToolProperty::showError(const PropertyError& error)
{
    if (error.Tab >= 0)
        pages_->setCurrentIndex(error.Tab);
    ShowHint(this, error.Message);
    QWidget* box = nullptr;
    switch (error.Focus) {
    case PropertyField::Condition: box = memoCondition_; break;
    case PropertyField::Left: box = edtLeft_; break;
    case PropertyField::Top: box = edtTop_; break;
    case PropertyField::Width: box = edtWidth_; break;
    case PropertyField::Height: box = edtHeight_; break;
    case PropertyField::None: break;
    }
    if (!box)
        return;
    box->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        edit->selectAll();
}

// BtnApplyClick is called directly, not through a slot, so an exception from it also skips accept.
void TFrmToolProperty::BtnOkClick()
{
    BtnApplyClick();
    if (saveCompleted_)
        accept();
}

void TFrmToolProperty::BtnCancelClick() { reject(); }

// The dialog lives on the stack for this one modal run; SetInit has to come before exec so the
// tabs and values are in place when it opens.
void ShowToolProperty(QWidget* parent, TprintScene& scene, double pixelPerMmX, double pixelPerMmY)
{
    TFrmToolProperty dialog(parent);
    dialog.SetInit(scene, pixelPerMmX, pixelPerMmY);
    dialog.exec();
}

} // namespace corlith
