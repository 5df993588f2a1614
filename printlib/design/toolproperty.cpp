#include "toolproperty.h"
#include "common/fontfaces.h"

#include "messages.h"
#include "propertytexts.h"
#include "registry.h"
#include "texts.h"
#include "units.h"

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

QString u8(const char* text) { return QString::fromUtf8(text); }

template <size_t N>
QStringList u8List(const char* const (&items)[N])
{
    QStringList list;
    for (const char* item : items)
        list << u8(item);
    return list;
}

template <typename F>
void guarded(F&& body)
{
    try {
        body();
    } catch (...) {
    }
}

// A condition holds at most this many characters.
constexpr int kMaxConditionLength = 8000;
// A field list offers at most this many columns.
constexpr int kMaxFieldItems = 10000;
// The font samples show at most this size; the edited font itself keeps its size.
constexpr int kMaxSamplePoints = 48;

enum GridCol { colNumber, colField, colCaption, colWidth, colHeadAlign, colDataAlign, colPrecision, colSum, kGridCols };
constexpr int kExactWidthRole = Qt::UserRole;
constexpr int kShownWidthRole = Qt::UserRole + 1;

const Qt::PenStyle kPenStyleList[] = {Qt::SolidLine, Qt::DashLine, Qt::DashDotLine, Qt::DashDotDotLine, Qt::DotLine};

QString formatMm(double mm)
{
    QString text = QString::number(mm, 'f', 2);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// The Pascal trim: blanks and control characters (<= U+0020) at both ends, nothing else.
bool blankAfterTrim(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

QLabel* label(QWidget* parent, const char* text, int x, int y, int w = 100, int h = 24)
{
    auto* l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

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

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi, int x, int y, int w)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setGeometry(x, y, w, 26);
    return s;
}

// The list index, or `keep` when the list has nothing selected.
int indexOr(const QComboBox* c, int keep) { return c->currentIndex() < 0 ? keep : c->currentIndex(); }

// Selects the item of that text, ignoring letter case; nothing when no item has it.
void selectText(QComboBox* c, const QString& text)
{
    c->setCurrentIndex(c->findText(text, Qt::MatchFixedString));
}

QFont sampleFont(const FontSpec& spec)
{
    FontSpec shown = spec;
    shown.Size = std::clamp(shown.Size, 1, kMaxSamplePoints);
    return shown.toQFont();
}

QImage readBounded(const QString& path, bool jpegOnly, int maxWidth, QByteArray* jpeg)
{
    // Only plain files: a device or a pipe would never end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(64LL * 1024 * 1024);
    if (!file.atEnd())
        return {};
    const bool isJpeg = IsJpeg(bytes);
    if (jpegOnly && !isJpeg)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, jpegOnly ? QByteArray("jpeg") : QByteArray());
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    const QSize size = reader.size();
    bool scaled = false;
    if (maxWidth > 0 && size.width() > maxWidth) {
        const int height = std::max(1, NearestInt(double(size.height()) * maxWidth / size.width()));
        reader.setScaledSize(QSize(maxWidth, height));
        scaled = true;
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    if (jpeg && isJpeg && !scaled)
        *jpeg = bytes;
    return image;
}

} // namespace

TPicture ReadChosenPicture(const QString& path)
{
    TPicture picture;
    picture.Image = readBounded(path, true, kMaxPictureWidth, &picture.Jpeg);
    if (picture.Image.isNull())
        picture.Jpeg.clear();
    return picture;
}

int AlignWordCode(const QString& word)
{
    const QStringList words = u8List(pt::kAlignWords);
    return static_cast<int>(words.indexOf(word));
}

QString AlignCodeWord(int code)
{
    if (code < 0 || code > 8)
        return {};
    return u8(pt::kAlignWords[code]);
}

static double unitOf(double viewScale, double pixelsPerMm)
{
    const double unit = viewScale * pixelsPerMm;
    return std::isfinite(unit) && unit > 0 ? unit : 1.0;
}

double PixelsToMm(int pixels, int margin, double viewScale, double pixelsPerMm)
{
    return (double(pixels) + margin) / unitOf(viewScale, pixelsPerMm);
}

int MmToPixels(double mm, int margin, double viewScale, double pixelsPerMm)
{
    const long long px = 0LL + NearestInt(mm * unitOf(viewScale, pixelsPerMm)) + margin;
    return static_cast<int>(std::clamp<long long>(px, INT_MIN, INT_MAX));
}

// A colour list of swatches: the standard colours, the colour the element brought when it is none of
// them, and "…" for any other colour through the colour dialog.
class TColorBox : public QComboBox {
public:
    TColorBox(QWidget* parent, const char* name) : QComboBox(parent)
    {
        setObjectName(QString::fromLatin1(name));
        setIconSize(QSize(96, 14));
        static constexpr TColor kStandard[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                               0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                               0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        for (TColor c : kStandard)
            addSwatch(count(), c);
        addItem(u8(pt::kEllipsis));
        connect(this, &QComboBox::activated, this, [this](int index) {
            guarded([&] {
                if (itemData(index).isValid())
                    return;
                QColorDialog dialog(ToQColor(last_), this);
                DressStandardDialog(&dialog, window());
                const QColor chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
                SetColor(chosen.isValid() ? static_cast<TColor>(chosen.red() | chosen.green() << 8 | chosen.blue() << 16)
                                          : last_);
            });
        });
        connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0 && itemData(index).isValid())
                last_ = Color();
        });
    }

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
    TColor Color() const { return static_cast<TColor>(currentData().toLongLong()); }

private:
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

    TColor last_ = clBlack;
};

namespace {

// The editors of the column grid: the field list, a number box for the width, the alignment words
// and the precisions; the caption is free text, the number and the subtotal box have none.
class ColumnDelegate : public QStyledItemDelegate {
public:
    ColumnDelegate(QObject* parent, std::function<QStringList()> fields)
        : QStyledItemDelegate(parent), fields_(std::move(fields))
    {
    }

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
            const QString point = QRegularExpression::escape(QLocale().decimalPoint());
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,6}(%1[0-9]{0,2})?").arg(point)), e));
            e->setAlignment(Qt::AlignCenter);
            return e;
        }
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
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

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* c = qobject_cast<QComboBox*>(editor)) {
            c->setCurrentIndex(c->findText(index.data().toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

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

TFrmToolProperty::TFrmToolProperty(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmToolProperty"));
    setWindowTitle(u8(pt::kInitialCaption));
    QFont font = fontfaces::Font(u8(texts::kDefaultFace));
    font.setPixelSize(15);
    setFont(font);
    setFixedSize(668, 539);
    buildWindow();
}

TFrmToolProperty::~TFrmToolProperty() = default;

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
    connect(chkWordWrap_, &QCheckBox::clicked, this, [this] { guarded([&] { ChkWordWrapClick(); }); });
    chkAutoSpace_ = check(page, "ChkAutoSpace", pt::kAutoSpace, 330, 398);
    chkAutoSpace_->hide();
    setFontSample();
    return page;
}

QWidget* TFrmToolProperty::buildPosition()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPosition"));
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

    auto* pnlConst = new QWidget;
    pnlConst->setObjectName(QStringLiteral("PnlConst"));
    label(pnlConst, pt::kTextLabel, 20, 8);
    memoCaption_ = new QPlainTextEdit(pnlConst);
    memoCaption_->setObjectName(QStringLiteral("MemoCaption"));
    memoCaption_->setGeometry(120, 6, 500, 240);

    auto* pnlTable = new QWidget;
    pnlTable->setObjectName(QStringLiteral("PnlTable"));
    label(pnlTable, pt::kTableLabel, 20, 8);
    cmbTextTable_ = list(pnlTable, "CmbTextTable", {}, 120, 6, 220);
    label(pnlTable, pt::kFieldLabel, 20, 44);
    cmbTextField_ = list(pnlTable, "CmbTextField", {}, 120, 42, 220);
    label(pnlTable, pt::kDisplayModeLabel, 20, 80);
    cmbDisplayMode_ = list(pnlTable, "CmbDisplayMode", u8List(pt::kDisplayModes), 120, 78, 220);
    cmbDisplayMode_->setCurrentIndex(0);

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
    connect(memoCondition_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memoCondition_->toPlainText();
        if (text.size() > kMaxConditionLength) {
            memoCondition_->setPlainText(text.left(kMaxConditionLength));
            memoCondition_->moveCursor(QTextCursor::End);
        }
    });

    auto* pnlDate = new QWidget;
    pnlDate->setObjectName(QStringLiteral("PnlDate"));
    label(pnlDate, pt::kFormatLabel, 20, 8);
    cmbDateFormat_ = list(pnlDate, "CmbDateFormat", u8List(pt::kDateFormats), 120, 6, 260);
    cmbDateFormat_->setEditable(true);
    cmbDateFormat_->setCurrentIndex(0);

    for (QWidget* panel : {pnlConst, pnlTable, pnlSum, pnlCondition, pnlDate})
        pnlData_->addWidget(panel);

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

QWidget* TFrmToolProperty::buildGrid()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetGrid"));
    label(page, pt::kTableLabel, 20, 16);
    cmbGridTable_ = list(page, "CmbGridTable", {}, 120, 14, 220);
    label(page, pt::kRowCountLabel, 20, 52);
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

    advGrid_ = new QTableWidget(0, kGridCols, page);
    advGrid_->setObjectName(QStringLiteral("AdvGrid"));
    advGrid_->setGeometry(10, 46, 626, 396);
    advGrid_->setHorizontalHeaderLabels(u8List(pt::kColumnHeads));
    advGrid_->horizontalHeader()->setFont(font()); // the titles in the window's face, not the style's
    advGrid_->verticalHeader()->hide();
    advGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    advGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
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
    cmbPicSource_->setEnabled(false);
    connect(cmbPicSource_, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { CmbPicSourceChange(); }); });
    label(page, pt::kDisplayModeLabel, 20, 52);
    cmbPicShowType_ = list(page, "CmbPicShowType", u8List(pt::kPicShowTypes), 120, 50, 420);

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

bool TFrmToolProperty::TabShown(Tab tab) const { return pages_->isTabVisible(tab); }

void TFrmToolProperty::SetInit(TprintScene& scene, double pixelPerMmX, double pixelPerMmY)
{
    tempScene_ = &scene;
    pixelPerMmX_ = pixelPerMmX;
    pixelPerMmY_ = pixelPerMmY;
    const TCustomTool* tool = scene.SelectList.First();
    const TToolType kind = tool ? tool->ToolType() : ttNone;
    std::vector<Tab> shown = {TabGeneral};
    Tab front = TabGeneral;
    const char* caption = pt::kCaptionNone;
    switch (kind) {
    case ttText:
        shown = {TabGeneral, TabLook, TabPosition, TabData};
        front = TabData;
        caption = pt::kCaptionText;
        break;
    case ttGrid:
        shown = {TabGeneral, TabLook, TabPosition, TabGrid, TabColumns};
        front = TabGrid;
        caption = pt::kCaptionGrid;
        break;
    case ttShape:
        shown = {TabGeneral, TabLook, TabPosition, TabShape};
        front = TabShape;
        caption = pt::kCaptionShape;
        break;
    case ttBarCode:
        shown = {TabGeneral, TabLook, TabPosition, TabData, TabBarcode};
        front = TabBarcode;
        caption = pt::kCaptionBarcode;
        break;
    case ttImage:
        shown = {TabGeneral, TabLook, TabPosition, TabPicture};
        front = TabPicture;
        caption = pt::kCaptionImage;
        break;
    case ttNone:
        break;
    }
    // A hidden tab is disabled too: Ctrl+Tab would otherwise still bring it forward.
    for (int i = 0; i < 9; ++i) {
        const bool belongs = std::find(shown.begin(), shown.end(), Tab(i)) != shown.end();
        pages_->setTabVisible(i, belongs);
        pages_->setTabEnabled(i, belongs);
    }
    pages_->setCurrentIndex(front);
    setWindowTitle(u8(caption));
    FillTableList();
    FillFromElement();
}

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

QStringList TFrmToolProperty::fieldsOf(const QString& table) const
{
    const TGridList& tables = GridList();
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.Name(i) == table)
            return fieldsOf(i);
    return {};
}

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
    const int last = std::min({grid->FilledCol(0, named - 1), grid->ColCount() - 1, kMaxFieldItems - 1});
    for (int col = 0; col <= last; ++col)
        fields << grid->Cell(col, 0);
    return fields;
}

void TFrmToolProperty::FillFieldList(const QString& table, QComboBox* c)
{
    const QStringList fields = fieldsOf(table);
    c->clear();
    c->addItems(fields);
    c->setCurrentIndex(fields.isEmpty() ? -1 : 0);
    if (cmbTextDataSource_->currentIndex() == tsCondition)
        memoFields_->setPlainText(fields.join(QLatin1Char('\n')));
}

void TFrmToolProperty::fillConditionFields()
{
    memoFields_->setPlainText(fieldsOf(cmbConditionTable_->currentText()).join(QLatin1Char('\n')));
}

void TFrmToolProperty::setFontSample()
{
    pnlFontSample_->setFont(sampleFont(font_));
    QPalette palette = pnlFontSample_->palette();
    const QColor color = ToQColor(font_.Color);
    palette.setColor(QPalette::WindowText, color.isValid() ? color : QColor(Qt::black));
    pnlFontSample_->setPalette(palette);
}

void TFrmToolProperty::setHeadFontBox() { edtHeadFont_->setFont(sampleFont(headFont_)); }

void TFrmToolProperty::fillPosition(const TCustomTool& tool)
{
    const double scale = tempScene_->ViewScale();
    edtLeft_->setText(formatMm(PixelsToMm(tool.Left(), kBoxMargin, scale, pixelPerMmX_)));
    edtTop_->setText(formatMm(PixelsToMm(tool.Top(), kBoxMargin, scale, pixelPerMmY_)));
    edtWidth_->setText(formatMm(PixelsToMm(tool.Width(), -kMinBoxSize, scale, pixelPerMmX_)));
    edtHeight_->setText(formatMm(PixelsToMm(tool.Height(), -kMinBoxSize, scale, pixelPerMmY_)));
    cmbAngle_->setCurrentIndex(tool.Angle());
    shownPosition_ = {edtLeft_->text(), edtTop_->text(), edtWidth_->text(), edtHeight_->text()};
}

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

void TFrmToolProperty::FillFromElement()
{
    const TCustomTool* tool = tempScene_ ? tempScene_->SelectList.First() : nullptr;
    if (!tool)
        return;
    chkVisible_->setChecked(tool->ItemVisible);

    if (TabShown(TabLook)) {
        chkAutoSpace_->setChecked(tool->AutoSpace());
        font_ = tool->Font();
        setFontSample();
        if (tool->Alignment() >= 0 && tool->Alignment() <= 8)
            cmbAlign_->setCurrentIndex(tool->Alignment());
        chkShowBorder_->setChecked(tool->ShowBorder());
        const auto* style = std::find(std::begin(kPenStyleList), std::end(kPenStyleList), tool->Pen().Style);
        if (style != std::end(kPenStyleList))
            cmbPenStyle_->setCurrentIndex(static_cast<int>(style - std::begin(kPenStyleList)));
        spinPenWidth_->setValue(tool->Pen().Width);
        cmbPenColor_->SetColor(tool->Pen().Color);
        cmbBrushColor_->SetColor(tool->Brush().Color);
        chkTransparent_->setChecked(tool->Transparent());
        chkWordWrap_->setChecked(tool->WordWrap());
    }

    if (TabShown(TabPosition))
        fillPosition(*tool);

    if (TabShown(TabData)) {
        if (const auto* text = dynamic_cast<const TptCustomText*>(tool)) {
            cmbTextDataSource_->setCurrentIndex(text->TextSource());
            CmbTextDataSourceChange();
            memoCaption_->setPlainText(tool->Caption());
            for (QComboBox* c : {cmbTextTable_, cmbSumTable_, cmbConditionTable_})
                selectText(c, text->Grid);
            FillFieldList(cmbTextTable_->currentText(), cmbTextField_);
            FillFieldList(cmbSumTable_->currentText(), cmbSumField_);
            fillConditionFields();
            selectText(cmbTextField_, text->Field);
            selectText(cmbSumField_, text->Field);
            cmbDisplayMode_->setCurrentIndex(text->DisplayMode >= 0 && text->DisplayMode < cmbDisplayMode_->count()
                                                 ? text->DisplayMode : -1);
            cmbSumType_->setCurrentIndex(text->SumType >= 0 && text->SumType < cmbSumType_->count() ? text->SumType : -1);
            edtPageRows_->setText(QString::number(text->PageRows));
            memoCondition_->setPlainText(text->Condition);
            cmbDateFormat_->setEditText(text->DateFormat);
        }
    }

    if (TabShown(TabGrid)) {
        if (const auto* grid = dynamic_cast<const TptGrid*>(tool)) {
            selectText(cmbGridTable_, grid->Grid);
            spinRowCount_->setValue(grid->RowCount());
            chkShowHead_->setChecked(grid->ShowHead());
            headFont_ = grid->HeadFont();
            setHeadFontBox();
            chkFullnull_->setChecked(grid->Fullnull);
            chkShowSum_->setChecked(grid->ShowSum);
            edtSumText_->setText(grid->SumText);
            chkShowTotal_->setChecked(grid->ShowTotal);
            edtTotalText_->setText(grid->TotalText);
            spinSumCol_->setValue(grid->SumCol);
            edtHeadRow_->setText(QString::number(grid->GridHeadRow));
            edtHeadHeight_->setText(QString::number(grid->GridHeadHeight));
            const QSignalBlocker quiet(spinColCount_);
            spinColCount_->setValue(grid->ColCount());
            advGrid_->setRowCount(grid->ColCount());
            for (int r = 0; r < grid->ColCount(); ++r) {
                setGridRow(r);
                const TptGridColumn& column = grid->Column(r);
                advGrid_->item(r, colField)->setText(column.Field);
                advGrid_->item(r, colCaption)->setText(column.Caption);
                QTableWidgetItem* width = advGrid_->item(r, colWidth);
                width->setText(QString::number(NearestInt(column.Width)));
                width->setData(kExactWidthRole, column.Width);
                width->setData(kShownWidthRole, width->text());
                if (column.HeadAlign >= 0 && column.HeadAlign <= 8)
                    advGrid_->item(r, colHeadAlign)->setText(AlignCodeWord(column.HeadAlign));
                if (column.DataAlign >= 0 && column.DataAlign <= 8)
                    advGrid_->item(r, colDataAlign)->setText(AlignCodeWord(column.DataAlign));
                advGrid_->item(r, colPrecision)->setText(QString::number(column.Precision));
                advGrid_->item(r, colSum)->setCheckState(column.Sum ? Qt::Checked : Qt::Unchecked);
            }
            if (advGrid_->rowCount() > 0)
                advGrid_->setCurrentCell(0, colField);
        }
    }

    if (TabShown(TabBarcode)) {
        if (const auto* barcode = dynamic_cast<const TptBarCode*>(tool)) {
            cmbBarType_->setCurrentIndex(barcode->BarType());
            chkShowText_->setChecked(barcode->ShowText());
            chkBarCheck_->setChecked(barcode->BarCheck());
            if (barcode->Modul() >= 1 && barcode->Modul() <= 9)
                cmbModul_->setCurrentIndex(barcode->Modul() - 1);
            cmbLineColor_->SetColor(barcode->LineColor());
        }
    }

    if (TabShown(TabPicture)) {
        if (const auto* image = dynamic_cast<const TptImage*>(tool)) {
            const int source = image->PicDataSource();
            cmbPicSource_->setCurrentIndex(source >= 0 && source < cmbPicSource_->count() ? source : -1);
            CmbPicSourceChange();
            const int show = image->PicShowType();
            cmbPicShowType_->setCurrentIndex(show >= 0 && show < cmbPicShowType_->count() ? show : -1);
            selectText(cmbPicDataTable_, image->Grid);
            FillFieldList(cmbPicDataTable_->currentText(), cmbPicDataField_);
            selectText(cmbPicDataField_, image->Field);
            edtPicTable_->setText(image->PicTable);
            edtKeyField_->setText(image->KeyField);
            edtPicField_->setText(image->PicField);
            edtPicCondition_->setText(image->PicCondition);
            edtPicFile_->setText(image->PicFile);
            picture_ = image->Picture();
            if (source == 3) {
                edtPicFile_->show();
                QByteArray jpeg;
                QImage loaded = readBounded(image->PicFile, false, 0, &jpeg);
                if (!loaded.isNull())
                    picture_ = TPicture{std::move(loaded), jpeg};
            } else {
                edtPicFile_->hide();
            }
            showPicture();
        }
    }
}

void TFrmToolProperty::showPicture()
{
    if (picture_.HasGraphic())
        imgPicture_->setPixmap(QPixmap::fromImage(picture_.Image));
    else
        imgPicture_->clear();
    imgPicture_->adjustSize();
}

void TFrmToolProperty::CmbTextDataSourceChange()
{
    const int source = cmbTextDataSource_->currentIndex();
    if (source >= 0)
        pnlData_->setCurrentIndex(source);
    if (source == tsCondition)
        fillConditionFields();
}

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

void TFrmToolProperty::ChkWordWrapClick()
{
    if (chkWordWrap_->isChecked())
        cmbAlign_->setCurrentIndex(0);
}

namespace {
// Lets the user choose a font in the standard dialog; false when cancelled. The dialog lists
// installed faces and their own styles only: it opens on the face that stands in for the
// element's (a template's "黑体" is drawn in an installed Chinese sans face), and a style the face
// lacks (italic, for the Chinese faces) cannot show in it. So the element takes from the dialog
// only what the user changed there: it keeps the face it names unless the user picks another, so
// that the template opens with its own faces on another PC, and keeps its italic unless the user
// picks another style. Colour and character set are not the dialog's: they stay as they are.
bool chooseFont(FontSpec& spec, QWidget* owner)
{
    QFont shown = spec.toQFont();
    shown.setFamily(QFontInfo(shown).family());
    // Asked for a style the face lacks, the dialog would fall back to the plain style, bold lost.
    const QStringList styles = QFontDatabase::styles(shown.family());
    if (std::none_of(styles.begin(), styles.end(), [&](const QString& style) { return QFontDatabase::italic(shown.family(), style); }))
        shown.setItalic(false);
    QFontDialog dialog(shown, owner);
    DressStandardDialog(&dialog, owner);
    const QFont opened = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    if (chosen.family() != opened.family())
        spec.Name = chosen.family();
    if (chosen.pointSize() > 0 && chosen.pointSize() != opened.pointSize())
        spec.Size = chosen.pointSize();
    if (chosen.bold() != opened.bold() || chosen.italic() != opened.italic()) {
        spec.Bold = chosen.bold();
        spec.Italic = chosen.italic();
    }
    if (chosen.underline() != opened.underline())
        spec.Underline = chosen.underline();
    if (chosen.strikeOut() != opened.strikeOut())
        spec.StrikeOut = chosen.strikeOut();
    return true;
}
} // namespace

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

void TFrmToolProperty::SpinEdit1Change()
{
    const int old = advGrid_->rowCount();
    const int count = spinColCount_->value();
    advGrid_->setRowCount(count);
    for (int r = old; r < count; ++r) {
        setGridRow(r);
        const auto defaultIfEmpty = [&](int col, const QString& text) {
            if (advGrid_->item(r, col)->text().isEmpty())
                advGrid_->item(r, col)->setText(text);
        };
        defaultIfEmpty(colWidth, QStringLiteral("10"));
        defaultIfEmpty(colHeadAlign, AlignCodeWord(4));
        defaultIfEmpty(colDataAlign, AlignCodeWord(4));
        defaultIfEmpty(colPrecision, QStringLiteral("-1"));
        advGrid_->item(r, colSum)->setCheckState(Qt::Unchecked);
    }
}

void TFrmToolProperty::exchangeRows(int a, int b)
{
    for (int col = colField; col < kGridCols; ++col) {
        QTableWidgetItem* first = advGrid_->takeItem(a, col);
        QTableWidgetItem* second = advGrid_->takeItem(b, col);
        advGrid_->setItem(a, col, second);
        advGrid_->setItem(b, col, first);
    }
}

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

void TFrmToolProperty::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guarded([&] { FormShow(); });
}

void TFrmToolProperty::FormShow()
{
    if (columnWidthsSet_)
        return;
    columnWidthsSet_ = true;
    for (int col = 0; col < kGridCols; ++col)
        advGrid_->setColumnWidth(col, col == colField || col == colCaption ? 130 : 60);
}

bool TFrmToolProperty::checkData()
{
    const auto fail = [&](const char* text) {
        pages_->setCurrentIndex(TabData);
        ShowHint(this, u8(text));
        return false;
    };
    switch (cmbTextDataSource_->currentIndex()) {
    case tsData:
        if (cmbTextTable_->currentIndex() < 0)
            return fail(pt::kPickTable);
        if (cmbTextField_->currentIndex() < 0)
            return fail(pt::kPickField);
        break;
    case tsSum:
        if (cmbSumTable_->currentIndex() < 0)
            return fail(pt::kPickTable);
        if (cmbSumField_->currentIndex() < 0)
            return fail(pt::kPickField);
        break;
    case tsCondition:
        if (cmbConditionTable_->currentIndex() < 0)
            return fail(pt::kPickTable);
        if (blankAfterTrim(memoCondition_->toPlainText())) {
            fail(pt::kFillCondition);
            memoCondition_->setFocus();
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

// A box typed into the position tab stays on the page: off it, the element could no longer be
// clicked in the designer and would print where nobody sees it on screen. A box left as the element
// filled it is not checked, so an element dragged over the edge can still have its other values
// applied.
bool TFrmToolProperty::checkPosition()
{
    const QStringList typed = {edtLeft_->text(), edtTop_->text(), edtWidth_->text(), edtHeight_->text()};
    if (typed == shownPosition_)
        return true;
    const TprintScene& scene = *tempScene_;
    const bool portrait = scene.Orientation != poLandscape;
    const double pageWidth = portrait ? scene.LbWidth : scene.LbHeight;
    const double pageHeight = portrait ? scene.LbHeight : scene.LbWidth;
    if (!(pageWidth > 0 && pageHeight > 0))
        return true;
    const double left = SafeStrToFloat(typed[0]);
    const double top = SafeStrToFloat(typed[1]);
    const double width = SafeStrToFloat(typed[2]);
    const double height = SafeStrToFloat(typed[3]);
    // The boxes show hundredths of a millimetre: a box at the edge may read a hundredth beyond it.
    constexpr double kSlack = 0.01;
    QLineEdit* wrong = left < -kSlack                          ? edtLeft_
                       : top < -kSlack                         ? edtTop_
                       : left + width > pageWidth + kSlack     ? edtWidth_
                       : top + height > pageHeight + kSlack    ? edtHeight_
                                                               : nullptr;
    if (!wrong)
        return true;
    pages_->setCurrentIndex(TabPosition);
    ShowHint(this, u8(pt::kOffPage).arg(formatMm(pageWidth), formatMm(pageHeight)));
    wrong->setFocus();
    wrong->selectAll();
    return false;
}

void TFrmToolProperty::writeLook(TCustomTool& tool) const
{
    tool.SetAutoSpace(chkAutoSpace_->isChecked());
    tool.SetFont(font_);
    tool.SetAlignment(indexOr(cmbAlign_, tool.Alignment()));
    tool.SetShowBorder(chkShowBorder_->isChecked());
    TPen pen = tool.Pen();
    if (cmbPenStyle_->currentIndex() >= 0)
        pen.Style = kPenStyleList[cmbPenStyle_->currentIndex()];
    pen.Width = spinPenWidth_->value();
    pen.Color = cmbPenColor_->Color();
    tool.SetPen(pen);
    TBrush brush = tool.Brush();
    brush.Color = cmbBrushColor_->Color();
    tool.SetBrush(brush);
    tool.SetTransparent(chkTransparent_->isChecked());
    tool.SetWordWrap(chkWordWrap_->isChecked());
}

void TFrmToolProperty::writePosition(TCustomTool& tool) const
{
    const double scale = tempScene_->ViewScale();
    tool.SetLeft(MmToPixels(SafeStrToFloat(edtLeft_->text()), -kBoxMargin, scale, pixelPerMmX_));
    tool.SetTop(MmToPixels(SafeStrToFloat(edtTop_->text()), -kBoxMargin, scale, pixelPerMmY_));
    tool.SetWidth(MmToPixels(SafeStrToFloat(edtWidth_->text()), kMinBoxSize, scale, pixelPerMmX_));
    tool.SetHeight(MmToPixels(SafeStrToFloat(edtHeight_->text()), kMinBoxSize, scale, pixelPerMmY_));
    tool.SetAngle(static_cast<TRotation>(indexOr(cmbAngle_, tool.Angle())));
}

void TFrmToolProperty::writeData(TptCustomText& text) const
{
    const int source = cmbTextDataSource_->currentIndex();
    text.SetTextSource(static_cast<TTextSource>(source));
    switch (source) {
    case tsConst:
        text.SetCaption(memoCaption_->toPlainText());
        break;
    case tsData:
        text.SetCaption(cmbTextField_->currentText());
        text.Grid = cmbTextTable_->currentText();
        text.Field = cmbTextField_->currentText();
        break;
    case tsSum:
        text.SetCaption(cmbSumField_->currentText() + cmbSumType_->currentText());
        text.Grid = cmbSumTable_->currentText();
        text.Field = cmbSumField_->currentText();
        break;
    case tsCondition:
        text.SetCaption(u8(pt::kConditionCaption));
        text.Grid = cmbConditionTable_->currentText();
        break;
    case tsDateTime:
        text.SetCaption(u8(pt::kDateCaption) + cmbDateFormat_->currentText());
        break;
    default:
        break;
    }
    text.SumType = indexOr(cmbSumType_, text.SumType);
    text.PageRows = SafeStrToInt(edtPageRows_->text());
    text.Condition = memoCondition_->toPlainText().left(kMaxConditionLength);
    text.DateFormat = cmbDateFormat_->currentText();
    text.DisplayMode = indexOr(cmbDisplayMode_, text.DisplayMode);
}

void TFrmToolProperty::writeGrid(TptGrid& grid) const
{
    grid.Grid = cmbGridTable_->currentText();
    grid.SetRowCount(spinRowCount_->value());
    grid.SetColCount(spinColCount_->value());
    grid.SetShowHead(chkShowHead_->isChecked());
    grid.SetHeadFont(headFont_);
    grid.Fullnull = chkFullnull_->isChecked();
    grid.ShowSum = chkShowSum_->isChecked();
    grid.SumText = edtSumText_->text();
    grid.ShowTotal = chkShowTotal_->isChecked();
    grid.TotalText = edtTotalText_->text();
    grid.SumCol = spinSumCol_->value();
    grid.GridHeadRow = SafeStrToInt(edtHeadRow_->text());
    grid.GridHeadHeight = SafeStrToInt(edtHeadHeight_->text());
    const int rows = std::min(advGrid_->rowCount(), grid.ColCount());
    for (int r = 0; r < rows; ++r) {
        TptGridColumn& column = grid.Column(r);
        const auto text = [&](int col) {
            const QTableWidgetItem* item = advGrid_->item(r, col);
            return item ? item->text() : QString();
        };
        column.Field = text(colField);
        column.Caption = text(colCaption);
        // A width left as shown keeps what it was, fractions from a drag included; an entered one is
        // taken in whole millimetres.
        const QTableWidgetItem* width = advGrid_->item(r, colWidth);
        if (width && width->data(kExactWidthRole).isValid() && width->text() == width->data(kShownWidthRole).toString())
            column.Width = width->data(kExactWidthRole).toDouble();
        else
            column.Width = NearestInt(SafeStrToFloat(text(colWidth)));
        if (const int code = AlignWordCode(text(colHeadAlign)); code >= 0)
            column.HeadAlign = code;
        if (const int code = AlignWordCode(text(colDataAlign)); code >= 0)
            column.DataAlign = code;
        column.Precision = SafeStrToInt(text(colPrecision));
        const QTableWidgetItem* sum = advGrid_->item(r, colSum);
        column.Sum = sum && sum->checkState() == Qt::Checked;
    }
    grid.SetColCount(grid.ColCount());  // repaints with the new columns
}

void TFrmToolProperty::writeBarcode(TptBarCode& barcode) const
{
    barcode.SetBarType(indexOr(cmbBarType_, barcode.BarType()));
    barcode.SetShowText(chkShowText_->isChecked());
    barcode.SetBarCheck(chkBarCheck_->isChecked());
    if (cmbModul_->currentIndex() >= 0)
        barcode.SetModul(cmbModul_->currentIndex() + 1);
    barcode.SetLineColor(cmbLineColor_->Color());
    barcode.SetZoom(100);
    barcode.SetShowTextPosition(indexOr(cmbAngle_, barcode.ShowTextPosition()));
}

bool TFrmToolProperty::writePicture(TptImage& image)
{
    const int source = cmbPicSource_->currentIndex();
    if (source >= 0)
        image.SetPicDataSource(source);
    image.SetPicShowType(indexOr(cmbPicShowType_, image.PicShowType()));
    image.Grid = cmbPicDataTable_->currentText();
    image.Field = cmbPicDataField_->currentText();
    image.PicTable = edtPicTable_->text();
    image.KeyField = edtKeyField_->text();
    image.PicField = edtPicField_->text();
    image.PicCondition = edtPicCondition_->text();
    image.PicFile = edtPicFile_->text();
    image.SetPicture(picture_);
    if (image.PicDataSource() == 3) {
        QByteArray jpeg;
        QImage loaded = readBounded(image.PicFile, false, 0, &jpeg);
        if (loaded.isNull()) {
            ShowHint(this, u8(pt::kPickPicture));
            return false;
        }
        image.SetPicture(TPicture{std::move(loaded), jpeg});
    }
    return true;
}

void TFrmToolProperty::BtnApplyClick()
{
    saveCompleted_ = false;
    if (!tempScene_)
        return;
    if (TabShown(TabData) && !checkData())
        return;
    if (TabShown(TabPosition) && !checkPosition())
        return;
    const std::vector<TCustomTool*> targets(tempScene_->SelectList.begin(), tempScene_->SelectList.end());
    for (TCustomTool* tool : targets) {
        if (TabShown(TabGeneral))
            tool->ItemVisible = chkVisible_->isChecked();
        if (TabShown(TabLook))
            writeLook(*tool);
        if (TabShown(TabPosition))
            writePosition(*tool);
        if (TabShown(TabData))
            if (auto* text = dynamic_cast<TptCustomText*>(tool))
                writeData(*text);
        if (TabShown(TabGrid))
            if (auto* grid = dynamic_cast<TptGrid*>(tool))
                writeGrid(*grid);
        if (TabShown(TabBarcode))
            if (auto* barcode = dynamic_cast<TptBarCode*>(tool))
                writeBarcode(*barcode);
        if (TabShown(TabPicture))
            if (auto* image = dynamic_cast<TptImage*>(tool))
                if (!writePicture(*image))
                    return;
    }
    // A turn swaps the box's width and height: show the box as it is now, or the next apply would
    // write the unturned size back.
    if (TabShown(TabPosition))
        if (const TCustomTool* first = tempScene_->SelectList.First())
            fillPosition(*first);
    saveCompleted_ = true;
}

void TFrmToolProperty::BtnOkClick()
{
    BtnApplyClick();
    if (saveCompleted_)
        accept();
}

void TFrmToolProperty::BtnCancelClick() { reject(); }

void ShowToolProperty(QWidget* parent, TprintScene& scene, double pixelPerMmX, double pixelPerMmY)
{
    TFrmToolProperty dialog(parent);
    dialog.SetInit(scene, pixelPerMmX, pixelPerMmY);
    dialog.exec();
}

} // namespace corlith
