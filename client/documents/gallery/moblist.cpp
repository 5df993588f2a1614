/*
 * Builds the template gallery page: a title bar with a category strip, a scrolling flow of square
 * module tiles and a footer line. Everything is laid out on a 1220×664 design and scaled by
 * resizer_. The constructor asks the server for the public templates, and GalleryLoaded() turns
 * each item into a tile and fills the strip, the member list and the category entries. A tile's
 * take link opens the create panel, whose save button sends the new module. Its preview link opens
 * the preview panel, whose buttons open the more-about address, withdraw the template, copy its id
 * or open the publish panel.
 */
#include "documents/gallery/moblist.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/hometexts.h"
#include "core/home/imageloader.h"
#include "core/home/modulepanels.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/entrypoints.h"
#include "core/ui/linklabel.h"
#include "core/webrequest.h"

#include "core/ui/placed.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

using namespace home;
namespace ht = home::text;

namespace {
// The designed page size; every control below is placed in these coordinates before
// CaptureLayout() records them.
constexpr int kDesignedWidth = 1220;
constexpr int kDesignedHeight = 664;
constexpr int kTitleHeight = 60;
constexpr int kTileSpacing = 20;
constexpr int kTileRadius = 12;
constexpr int kFooterPixels = 20;
constexpr int kTileTextPixels = 22;
const QColor kTileColour(149, 215, 234);  // $EAD795
// The property under which each tile's preview link keeps its address; PreviewAddressOf() reads it
// back.
const char* const kUrlProperty = "murl";

// Only the JSON number 200 is a success here.
bool retIs200(const QString& reply)
{
    // A reply that fails to parse, or where looking up "ret" throws, gives false. A "ret" holding
    // the string "200" is not a number and fails too, while 200.0 passes.
    try {
        const Json root = Json::parse(qtext::utf8(reply));
        const Json& ret = root.at("ret");
        return ret.is_number() && ret.get<double>() == 200;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The preview pop-up, placed by FloatingPanel at a 780×580 design rectangle; BuildPreviewPanel()
// fills it.
class GalleryPreviewPanel : public FloatingPanel {
public:
    explicit GalleryPreviewPanel(QWidget* parent)
        : FloatingPanel(QStringLiteral("pnl_pop"), QStringLiteral("SpeedButton2"), QRect(0, 0, 780, 580), parent)
    {
    }
};

TF_moblist::TF_moblist(Tf_data& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("F_moblist"));
    BeginPage(session_, this, QSize(kDesignedWidth, kDesignedHeight));

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnl_title"));
    bar->setGeometry(0, 0, kDesignedWidth, kTitleHeight);
    bar->setStyleSheet(QStringLiteral("QWidget#pnl_title { background: #F4F7FB; border-bottom: 1px solid #DDE4EE; }"));
    strip_ = CategoryStrip::WithArrows(bar, QRect(50, 10, 1110, 40), QStringLiteral("pnl_strip"));
    connect(strip_, &CategoryStrip::categoryClicked, this, &TF_moblist::CategoryClick);

    scr_mob_ = new TileFlow(kTileSpacing, this);
    scr_mob_->setObjectName(QStringLiteral("scr_mob"));
    scr_mob_->setGeometry(0, kTitleHeight, kDesignedWidth, 560);
    // The bar shows only when the tiles need it; its room is kept in the tile sizes all the same
    // (PanelWidth), so that a full gallery still fits its rows.
    scr_mob_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* footer = new QLabel(ht::GalleryFooter, this);
    footer->setObjectName(QStringLiteral("Label1"));
    footer->setGeometry(20, 624, 1180, 34);
    footer->setFont(UiFont(kFooterPixels));
    footer->setStyleSheet(QStringLiteral("color: #5A6B7D;"));

    // Hidden: it carries the tile text font as the resizer scales it, and AddTile() takes both the
    // font and the line height from it.
    lab_font_ = new QLabel(this);
    lab_font_->setObjectName(QStringLiteral("lab_font"));
    lab_font_->setGeometry(20, 626, 120, 30);
    lab_font_->setFont(UiFont(kTileTextPixels));
    lab_font_->hide();
    // Hidden: its placeholder pixmap is what each new tile's picture shows until its own image
    // loads.
    img_one_ = new QLabel(this);
    img_one_->setObjectName(QStringLiteral("img_one"));
    img_one_->setGeometry(150, 626, 30, 30);
    img_one_->setPixmap(DrawPicture(Picture::Placeholder, QColor(0x3C, 0x8D, 0xB0), 256));
    img_one_->hide();

    BuildPreviewPanel();
    pnl_add_ = new ModuleCreatePanel(ht::GalleryAddHeading, ht::SaveModule, QStringLiteral("SpeedButton1"), this);
    connect(pnl_add_->btn_head, &QPushButton::clicked, this, &TF_moblist::btn_headClick);
    pnl_pubset_ = new PublishPanel(session_, QStringLiteral("SpeedButton3"), this);
    connect(pnl_pubset_->btn_pubset1, &QPushButton::clicked, this, &TF_moblist::btn_pubset1Click);
    connect(pnl_pubset_->btn_pubset, &QPushButton::clicked, this, &TF_moblist::btn_pubsetClick);

    resizer_.DefFontSize = font().pixelSize();
    resizer_.ResizeFonts = true;
    // The bottom line and the tiles' texts stay as much smaller than the page's texts as they are
    // designed, at every size: at the page's font size they would not fit a tile or the page's width.
    resizer_.OnPostResize = [footer, this](TFormResizer*, QWidget* control, double, double scaleY) {
        if (control == footer)
            footer->setFont(UiFont(RoundHalfEven(kFooterPixels * scaleY)));
        else if (control == lab_font_)
            lab_font_->setFont(UiFont(RoundHalfEven(kTileTextPixels * scaleY)));
    };
    // Runs after every control sits at its designed geometry and before the resize below, so
    // ScaleControls() scales from the designed layout.
    resizer_.CaptureLayout();
    strip_->NameParts();
    scr_mob_->NamePanel(QStringLiteral("flow_mob"));
    // Without page metrics from the session, the page keeps its designed size. Either way,
    // ScaleControls() then fits the controls to the current size.
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);
    resizer_.ScaleControls();
    // The strip's links follow lab_font_, whose font the resizer has just rescaled.
    strip_->SetLinkFont(lab_font_->font());

    // Taken once, after scaling: the part of the scroll area's width that the tile panel does not
    // get. AddTile() subtracts it before dividing the width among the tiles.
    allowance_ = scr_mob_->width() - scr_mob_->PanelWidth();
    // The admin buttons show only for template admins.
    const bool admin = IsTemplateAdmin(session_);
    for (QPushButton* b : AdminButtons())
        b->setVisible(admin);
    SendGalleryRequest();
}

void TF_moblist::BuildPreviewPanel()
{
    pnl_pop_ = new GalleryPreviewPanel(this);
    pop_img_ = new QLabel(pnl_pop_);
    pop_img_->setObjectName(QStringLiteral("pop_img"));
    pop_img_->setGeometry(24, 56, 722, 420);
    pop_img_->setScaledContents(true);
    pop_img_->setAlignment(Qt::AlignCenter);
    btn_xurl_ = ui::BlueButton("btn_xurl", ht::MoreAbout, QRect(24, 498, 300, 48), pnl_pop_);
    btn_delset_ = ui::BlueButton("btn_delset", ht::WithdrawShort, QRect(510, 498, 70, 48), pnl_pop_);
    btn_id_ = ui::BlueButton("btn_id", QStringLiteral("id"), QRect(592, 498, 70, 48), pnl_pop_);
    btn_set_ = ui::BlueButton("btn_set", ht::SetShort, QRect(674, 498, 70, 48), pnl_pop_);
    connect(btn_xurl_, &QPushButton::clicked, this, &TF_moblist::btn_xurlClick);
    connect(btn_delset_, &QPushButton::clicked, this, &TF_moblist::btn_delsetClick);
    connect(btn_id_, &QPushButton::clicked, this, &TF_moblist::btn_idClick);
    connect(btn_set_, &QPushButton::clicked, this, &TF_moblist::btn_setClick);
}

TF_moblist::~TF_moblist() = default;

void TF_moblist::resizeEvent(QResizeEvent* e)
{
    resizer_.ScaleControls();
    // The strip's links take the font the resizer has just given lab_font_.
    if (strip_ && lab_font_)
        strip_->SetLinkFont(lab_font_->font());
    QWidget::resizeEvent(e);
}

FloatingPanel* TF_moblist::PopPanel() const { return pnl_pop_; }

int TF_moblist::TilesPerRow(int p)
{
    // p is the page width: above 2000 gives 6 tiles per row, 1601–2000 gives 5, 1001–1600 gives 4,
    // and anything else gives 3. The designed 1220 gives 4.
    if (p > 2000)
        return 6;
    if (p > 1600)
        return 5;
    if (p > 1000)
        return 4;
    return 3;
}

int TF_moblist::TileSide(int scrollWidth, int allowance, int perRow)
{
    // Example: a scroll width of 1220, an allowance of 20 and 4 per row give 1200 / 4 = 300, less
    // 24, so 276. AddTile() raises any result below 1 to 1.
    return RoundHalfEven(double(scrollWidth - allowance) / perRow) - 24;
}

QString TF_moblist::PictureAddress(const QString& id, const QString& file) const
{
    const QString base = session_.Sys().MobUrl;
    // The id is percent-encoded, so "a b" becomes "a%20b", and the file name follows right after
    // it.
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id)) + file;
}

QString TF_moblist::PreviewAddressOf(ModuleTile* tile) const
{
    // A null tile, or one without a preview link, gives an empty address.
    auto* link = tile ? tile->findChild<LinkLabel*>(QStringLiteral("lab_yulan")) : nullptr;
    return link ? link->property(kUrlProperty).toString() : QString();
}

void TF_moblist::SendGalleryRequest()
{
    const QStringList params{QStringLiteral("s=Wmoban.getmobpublic"), QStringLiteral("mselect=mtitle,mclass,mjzb,mtype,murl"),
                             QStringLiteral("token=") + session_.Sys().Token, QStringLiteral("t=") + ApiTimeStamp()};
    // Each reply reaches GalleryLoaded() through galleryQuery_.Numbered().
    session_.Request(params, this, galleryQuery_.Numbered([this](const QString& reply) { GalleryLoaded(reply); }));
}

ModuleTile* TF_moblist::AddTile(const QString& id, const QString& category, const QString& title, const QString& url)
{
    // The tile side comes from the scroll area's width, but the row count comes from the page's
    // width.
    const int w = TileSide(scr_mob_->width(), allowance_, TilesPerRow(width()));
    const int h = w;
    // The tile has three bands, each one text line high except the middle: caption on top, links
    // at the bottom, picture between. With w = 276 and line = 30 the picture is 256×216, take
    // spans x 10–138, and preview spans x 138–261, 15 short of the right edge.
    const int line = lab_font_->height() + 5;
    const int half = RoundHalfEven(w * 0.5);
    const QFont textFont = lab_font_->font();

    auto* tile = new ModuleTile(id, category, title, scr_mob_->Panel());
    tile->setFixedSize(qMax(1, w), qMax(1, h));
    tile->SetColours(kTileColour, QColor(Qt::transparent));
    tile->SetRadius(kTileRadius);
    tile->setFont(font());

    auto* caption = new QLabel(title, tile);
    caption->setObjectName(QStringLiteral("lab_title"));
    caption->setGeometry(10, 0, w - 20, line);
    caption->setFont(textFont);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* picture = new QLabel(tile);
    picture->setObjectName(QStringLiteral("img_mob"));
    picture->setGeometry(10, line, w - 20, h - 2 * line);
    picture->setScaledContents(true);
    picture->setPixmap(img_one_->pixmap());
    LoadImageAsync(PictureAddress(id, QStringLiteral("xiao.jpg")), picture);

    auto* take = new LinkLabel(ht::Take, tile);
    take->setObjectName(QStringLiteral("lab_down"));
    take->setGeometry(10, h - line, half - 10, line);
    take->setFont(textFont);
    take->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    take->setStyleSheet(QStringLiteral("color: #1F5FA8;"));
    // The handler finds the tile again by its id, so a click on a tile that has since been removed
    // does nothing.
    connect(take, &LinkLabel::clicked, this, [this, id] { downClick(id); });

    auto* preview = new LinkLabel(ht::Preview, tile);
    preview->setObjectName(QStringLiteral("lab_yulan"));
    // Right-aligned to the same edge as designed (W − 15), with the room on its left that a larger
    // font needs.
    preview->setGeometry(half, h - line, half - 15, line);
    preview->setFont(textFont);
    preview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    preview->setStyleSheet(QStringLiteral("color: #1F5FA8;"));
    preview->setProperty(kUrlProperty, url);
    connect(preview, &LinkLabel::clicked, this, [this, id] { yulanClick(id); });

    scr_mob_->AddTile(tile);
    return tile;
}

void TF_moblist::GalleryLoaded(const QString& reply)
{
    // The building stops at a malformed item; the tiles made so far stay.
    HandleReply(reply, [this](const Json& data) {
        // Items are read case-sensitively. Each one adds a tile and returns its category, and the
        // call's result becomes classes_ for the strip.
        classes_ = ReadModuleItems(data, Qt::CaseSensitive, [this](const Json& item) -> std::optional<QString> {
            const QString category = ItemText(item, "mclass");
            AddTile(ItemText(item, "mjzb"), category, ItemText(item, "mtitle"), ItemText(item, "murl"));
            return category;
        });
        strip_->SetCategories(classes_);
        users_ = ItemTexts(data.at("users"), "suser");
        pnl_add_->AddCategoryEntries(ItemTexts(data.at("fenlei"), "mclass"));
    });
}

void TF_moblist::CategoryClick(const QString& caption)
{
    // The all-categories caption is passed as a null string; any other caption is passed as it is
    // and compared case-sensitively.
    scr_mob_->ShowCategory(caption == ht::AllCategories ? QString() : caption, Qt::CaseSensitive);
}

void TF_moblist::yulanClick(const QString& id)
{
    // The tile may have been withdrawn since the link was made; then nothing opens.
    ModuleTile* tile = scr_mob_->TileByHint(id);
    if (!tile)
        return;
    session_.Sys().ModuleId = id;
    const QString url = PreviewAddressOf(tile);
    // The address is kept in the tooltip, where btn_xurlClick() reads it. A blank or
    // white-space-only address hides the button.
    btn_xurl_->setToolTip(url);
    btn_xurl_->setVisible(!qtext::trim(url).isEmpty());
    LoadImageAsync(PictureAddress(id, QStringLiteral("da.jpg")), pop_img_);
    pnl_pop_->OpenFor(id);
}

void TF_moblist::btn_xurlClick() { OpenWebAddress(btn_xurl_->toolTip()); }

void TF_moblist::downClick(const QString& id)
{
    if (!scr_mob_->TileByHint(id))
        return;
    session_.Sys().ModuleId = id;
    pnl_add_->FillMembers(users_, session_.Sys().SUser);
    pnl_add_->OpenFor(id);
}

void TF_moblist::btn_headClick()
{
    if (!pnl_add_->CheckTitle())
        return;
    const QStringList params = WithStampAndToken(session_,
        {QStringLiteral("s=Wmoban.insertmob"), QStringLiteral("rtitle=") + pnl_add_->Title(),
         QStringLiteral("rclass=") + pnl_add_->Category(), QStringLiteral("radmin=") + pnl_add_->Admin(),
         QStringLiteral("rusers=") + pnl_add_->TickedMembers(), QStringLiteral("rold=") + pnl_add_->BoundId()});
    // One module per click: the button waits for the answer.
    QPointer<QPushButton> save = pnl_add_->btn_head;
    // The button may be gone by the time the answer comes, hence the QPointer. It is re-enabled
    // whatever the answer, so a failed save can be retried.
    save->setEnabled(false);
    session_.Request(params, this, [this, save](const QString& reply) {
        if (save)
            save->setEnabled(true);
        ModuleCreated(reply);
    });
}

void TF_moblist::ModuleCreated(const QString& reply)
{
    // Any reply other than ret 200 leaves the create panel open with no message.
    if (!retIs200(reply))
        return;
    pnl_add_->hide();
    msgbox::ShowMessage(ht::GalleryCreated);
    GoToPage(session_, shell::PageModuleHome, ht::MakeOutCaption);
}

void TF_moblist::btn_setClick() { pnl_pubset_->OpenFor(pnl_pop_->BoundId()); }

void TF_moblist::btn_pubset1Click()
{
    session_.Request(pnl_pubset_->InfoParams(), this,
               infoQuery_.Numbered([this](const QString& reply) { PublishInfoLoaded(reply); }));
}

void TF_moblist::PublishInfoLoaded(const QString& reply) { pnl_pubset_->InfoLoaded(reply); }

void TF_moblist::btn_pubsetClick()
{
    if (!pnl_pubset_->CheckPassword())
        return;
    const QString id = pnl_pubset_->BoundId();
    session_.Request(pnl_pubset_->SetPublicParams(), this,
               [this, id](const QString& reply) { PublishDone(reply, false, id); });
}

void TF_moblist::btn_delsetClick()
{
    // The id is captured at click time. PublishDone() hides the preview panel only if it still
    // shows this module, and removes that module's tile.
    const QString id = pnl_pop_->BoundId();
    const QStringList params = WithStampAndToken(session_, {QStringLiteral("s=Wmoban.setpublic"), QStringLiteral("id=") + id,
                                                  QStringLiteral("xtype=del"), QStringLiteral("u=") + session_.Sys().SUser});
    session_.Request(params, this, [this, id](const QString& reply) { PublishDone(reply, true, id); });
}

void TF_moblist::PublishDone(const QString& reply, bool withdrawn, const QString& id)
{
    if (!retIs200(reply))
        return;
    if (!withdrawn) {
        msgbox::ShowMessage(ht::Published);
        return;
    }
    msgbox::ShowMessage(ht::Deleted);
    if (pnl_pop_->BoundId() == id)
        pnl_pop_->hide();
    scr_mob_->RemoveTile(scr_mob_->TileByHint(id));
}

void TF_moblist::btn_idClick()
{
    // The copy is skipped when there is no clipboard object.
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(pnl_pop_->BoundId());
}
