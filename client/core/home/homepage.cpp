/*
 * Builds the home page of module tiles. The constructor lays out the top bar, the tile flow, the
 * copy, delete and publish panels and the tile menu, then asks the server for the module list.
 * ListLoaded turns each module the user holds into a HomeTile, and each tile reports its clicks
 * back keyed by module id. Those clicks open list, statistics or gallery pages, or make out a
 * document through a registered editor. The menu's copy, delete and publish actions go through the
 * panels, and all their replies meet in OperationDone, which adds or removes tiles and categories.
 * Handlers set the session's ModuleId before they open a page, menu or editor.
 */
#include "core/home/homepage.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/editorregistry.h"
#include "core/home/hometexts.h"
#include "core/home/modulepanels.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/entrypoints.h"
#include "core/shell/modal.h"
#include "core/ui/linklabel.h"
#include "core/webrequest.h"

#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace home {
namespace {
// The page's layout size before scaling; TileScale measures the page's height against
// kDesignedHeight.
constexpr int kDesignedWidth = 1220;
constexpr int kDesignedHeight = 664;
constexpr int kTopBarHeight = 60;
constexpr int kTileSpacing = 20;
const QColor kBlue(0x2B, 0x7C, 0xD3);
const QColor kGrey(0x5A, 0x6B, 0x7D);

// The object name is set only when one is given; otherwise the label stays unnamed.
QLabel* label(const QString& caption, const QRect& r, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(caption, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    return l;
}

// Every coordinate is multiplied by s and rounded on its own. For example, QRect(18, 66, 56, 56)
// at s = 0.5 becomes (9, 33, 28, 28).
QRect scaled(const QRect& r, double s)
{
    return QRect(RoundHalfEven(r.x() * s), RoundHalfEven(r.y() * s), RoundHalfEven(r.width() * s),
                 RoundHalfEven(r.height() * s));
}
} // namespace

// --- HomeTile -----------------------------------------------------------------------------

HomeTile::HomeTile(const QString& id, const QString& category, const QString& title, const QString& type,
                   const QString& members, const QString& button, double s, int headingPixels, QWidget* parent)
    : ModuleTile(id, category, title, parent), type_(type), members_(members)
{
    // s is the page's TileScale, so a page 996 pixels high (1.5) gives tiles 1.5 times their
    // designed size.
    setFixedSize(RoundHalfEven(DesignedWidth * s), RoundHalfEven(DesignedHeight * s));
    SetColours(Qt::white, QColor(0xC9, 0xDA, 0xEC));
    SetRadius(RoundHalfEven(12 * s));
    // The tile's texts go with its heading, which is one pixel smaller than the category links.
    const int px = qMax(1, headingPixels);
    auto font = [px](int delta, bool bold = false) { return UiFont(qMax(1, px + delta), bold); };

    // The heading band: the title, and the menu picture at its right.
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("pnl_head"));
    band->setGeometry(scaled(QRect(0, 0, DesignedWidth, 52), s));
    band->setStyleSheet(QStringLiteral("background: #EAF3FC; border-top-left-radius: %1px; border-top-right-radius: %1px;")
                            .arg(RoundHalfEven(12 * s)));
    auto* heading = label(title, scaled(QRect(14, 0, DesignedWidth - 64, 52), s), this, "lab_heading");
    heading->setFont(font(0, true));
    heading->setStyleSheet(QStringLiteral("color: #1F3B57;"));
    auto* hidden = label(title, QRect(0, 0, 1, 1), this, "lab_mobtitle");
    hidden->hide();
    auto* menu = new ClickPicture(this);
    menu->setObjectName(QStringLiteral("img_one"));
    menu->setGeometry(scaled(QRect(DesignedWidth - 46, 10, 32, 32), s));
    menu->setPixmap(DrawPicture(Picture::Menu, kGrey));
    connect(menu, &ClickPicture::clicked, this, &HomeTile::menuClicked);

    // The module picture and the gallery sign beside it both lead to the template gallery.
    auto* picture = new ClickPicture(this);
    picture->setObjectName(QStringLiteral("img_mob"));
    picture->setGeometry(scaled(QRect(18, 66, 56, 56), s));
    picture->setPixmap(DrawPicture(Picture::Document, kBlue));
    connect(picture, &ClickPicture::clicked, this, &HomeTile::galleryClicked);
    auto* gallery = new ClickPicture(this);
    gallery->setObjectName(QStringLiteral("img_gallery"));
    gallery->setGeometry(scaled(QRect(58, 102, 24, 24), s));
    gallery->setPixmap(DrawPicture(Picture::Gallery, QColor(0xF0, 0x8A, 0x24)));
    connect(gallery, &ClickPicture::clicked, this, &HomeTile::galleryClicked);

    // Makes one action link with its picture centred 28 units above it. For the search link at
    // (96, 100, 72, 30), the picture lands at (119, 72, 26, 26) before scaling.
    auto action = [this, &font, s](const char* name, const QString& caption, const QRect& r, Picture pic) {
        auto* l = new LinkLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(scaled(r, s));
        l->setFont(font(-1));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #2B7CD3;"));
        auto* icon = new ClickPicture(this);
        icon->setObjectName(QString::fromLatin1(name) + QStringLiteral("_pic"));
        icon->setGeometry(scaled(QRect(r.x() + (r.width() - 26) / 2, r.y() - 28, 26, 26), s));
        icon->setPixmap(DrawPicture(pic, kBlue));
        return std::make_pair(l, icon);
    };
    auto [search, searchPic] = action("lab_search", text::Search, QRect(96, 100, 72, 30), Picture::Search);
    connect(search, &LinkLabel::clicked, this, &HomeTile::searchClicked);
    connect(searchPic, &ClickPicture::clicked, this, &HomeTile::searchClicked);
    auto [stats, statsPic] = action("Lab_tongji", text::Statistics, QRect(176, 100, 72, 30), Picture::Chart);
    connect(stats, &LinkLabel::clicked, this, &HomeTile::statisticsClicked);
    connect(statsPic, &ClickPicture::clicked, this, &HomeTile::statisticsClicked);

    // "开一单": the nested panel with its picture and the module's own button caption.
    auto* kaidan = new QFrame(this);
    kaidan->setObjectName(QStringLiteral("pnl_onekaidan"));
    kaidan->setGeometry(scaled(QRect(16, 142, DesignedWidth - 32, 42), s));
    kaidan->setStyleSheet(QStringLiteral("QFrame#pnl_onekaidan { background: #2B7CD3; border-radius: %1px; }")
                              .arg(RoundHalfEven(8 * s)));
    // The whole panel shows the hand cursor, but only its picture and label emit makeOutClicked.
    kaidan->setCursor(Qt::PointingHandCursor);
    auto* kaidanPic = new ClickPicture(kaidan);
    kaidanPic->setObjectName(QStringLiteral("img_onekaidan"));
    kaidanPic->setGeometry(scaled(QRect(56, 8, 26, 26), s));
    kaidanPic->setPixmap(DrawPicture(Picture::MakeOut, Qt::white));
    connect(kaidanPic, &ClickPicture::clicked, this, &HomeTile::makeOutClicked);
    auto* kaidanLab = new LinkLabel(button, kaidan);
    kaidanLab->setObjectName(QStringLiteral("lab_onekaidan"));
    kaidanLab->setGeometry(scaled(QRect(88, 0, DesignedWidth - 32 - 100, 42), s));
    kaidanLab->setFont(font(-1, true));
    kaidanLab->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    connect(kaidanLab, &LinkLabel::clicked, this, &HomeTile::makeOutClicked);
}

// --- Tf_index -----------------------------------------------------------------------------

Tf_index::Tf_index(Tf_data& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("f_index"));
    BeginPage(session_, this, QSize(kDesignedWidth, kDesignedHeight), QColor(0xF4, 0xF7, 0xFB));

    BuildTopBar();
    flow_ = new TileFlow(kTileSpacing, this);
    flow_->setObjectName(QStringLiteral("scr_index"));
    flow_->setGeometry(0, kTopBarHeight, kDesignedWidth, kDesignedHeight - kTopBarHeight);
    // Sits 40 pixels below the top bar, inside the area the tile flow covers; it stays hidden
    // until UpdateNoModuleNote decides.
    lab_nomodule_ = label(QString(), QRect(40, kTopBarHeight + 40, kDesignedWidth - 80, 44), this, "lab_nomodule");
    lab_nomodule_->setFont(UiFont(22));
    lab_nomodule_->setStyleSheet(QStringLiteral("color: #5A6B7D;"));
    lab_nomodule_->hide();

    pnl_add_ = new ModuleCreatePanel(text::CopyHeading, text::Save, QStringLiteral("btn_addclose"), this);
    pnl_del_ = new DeletePanel(session_, this);
    pnl_pubset_ = new PublishPanel(session_, QStringLiteral("btn_pubclose"), this);
    // Each panel button leads to a handler on this page, which sends the request and gets the
    // reply.
    connect(pnl_add_->btn_head, &QPushButton::clicked, this, &Tf_index::SaveCopyClick);
    connect(pnl_del_->btn_del, &QPushButton::clicked, this, &Tf_index::DeleteConfirmClick);
    connect(pnl_pubset_->btn_pubset1, &QPushButton::clicked, this, &Tf_index::GetInfoClick);
    connect(pnl_pubset_->btn_pubset, &QPushButton::clicked, this, &Tf_index::SetPublicClick);

    pop_mobset_ = new QMenu(this);
    pop_mobset_->setObjectName(QStringLiteral("Pop_mobset"));
    // The tile menu uses a font 4 pixels smaller than the page's, but never below 1 pixel.
    pop_mobset_->setFont(UiFont(qMax(1, font().pixelSize() - 4)));
    connect(pop_mobset_->addAction(text::MenuCopy), &QAction::triggered, this, &Tf_index::CopyClick);
    pop_mobset_->addSeparator();
    connect(pop_mobset_->addAction(text::MenuDelete), &QAction::triggered, this, &Tf_index::DeleteClick);
    act_publish_ = pop_mobset_->addAction(text::MenuPublish);
    connect(act_publish_, &QAction::triggered, this, &Tf_index::PublishClick);

    // The layout is captured after every child exists and before the page takes the session's
    // stored size below.
    resizer_.DefFontSize = font().pixelSize();
    resizer_.ResizeFonts = true;
    resizer_.CaptureLayout();
    strip_->NameParts();
    flow_->NamePanel(QStringLiteral("flow_pnl"));

    // The stored page size applies only when both sides are positive; otherwise the page keeps its
    // designed size.
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);
    resizer_.ScaleControls();
    // The category links copy the scaled font of the new-module link; resizeEvent repeats this
    // after each rescale.
    strip_->SetLinkFont(lab_new_->font());
    // The list request goes out last, once the flow exists to receive the tiles that ListLoaded
    // adds.
    SendListRequest();
}

Tf_index::~Tf_index() = default;

void Tf_index::BuildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnl_top"));
    bar->setGeometry(0, 0, kDesignedWidth, kTopBarHeight);
    FillBackground(bar, Qt::white);

    strip_ = CategoryStrip::WithArrows(bar, QRect(50, 10, 890, 40), QStringLiteral("pnl_link"));
    connect(strip_, &CategoryStrip::categoryClicked, this, &Tf_index::CategoryClick);

    auto* newPic = new ClickPicture(bar);
    newPic->setObjectName(QStringLiteral("img_new"));
    newPic->setGeometry(1030, 14, 32, 32);
    newPic->setPixmap(DrawPicture(Picture::NewModule, QColor(0xF0, 0x8A, 0x24)));
    lab_new_ = new LinkLabel(text::NewModule, bar);
    lab_new_->setObjectName(QStringLiteral("lab_new"));
    lab_new_->setGeometry(1068, 10, 140, 40);
    lab_new_->setFont(UiFont(24));
    lab_new_->setStyleSheet(QStringLiteral("color: #F08A24;"));
    connect(newPic, &ClickPicture::clicked, this, &Tf_index::GalleryClick);
    connect(static_cast<LinkLabel*>(lab_new_), &LinkLabel::clicked, this, &Tf_index::GalleryClick);
}

void Tf_index::resizeEvent(QResizeEvent* e)
{
    // Every resize rescales the controls before the category links take the new font.
    resizer_.ScaleControls();
    if (strip_ && lab_new_)
        strip_->SetLinkFont(lab_new_->font());
    QWidget::resizeEvent(e);
}

// For example, a page 996 pixels high gives 996 / 664 = 1.5. Tiles take this scale only when they
// are created.
double Tf_index::TileScale() const { return height() / double(kDesignedHeight); }

// Lets any member handler take a reply. listQuery_ and infoQuery_ pass their requests through
// Numbered; delete and set-public requests go out without it.
void Tf_index::Send(const QStringList& params, void (Tf_index::*handler)(const QString&), LatestQuery* numbered)
{
    TRequestEvent onReply = [this, handler](const QString& reply) { (this->*handler)(reply); };
    if (numbered)
        onReply = numbered->Numbered(std::move(onReply));
    session_.Request(params, this, std::move(onReply));
}

void Tf_index::SendListRequest()
{
    Send({QStringLiteral("s=Wmoban.getlist"), QStringLiteral("token=") + session_.Sys().Token,
          QStringLiteral("t=") + ApiTimeStamp()},
         &Tf_index::ListLoaded, &listQuery_);
}

HomeTile* Tf_index::AddTile(const QString& id, const QString& category, const QString& title, const QString& type,
                            const QString& members, const QString& button)
{
    // A tile's heading is one pixel smaller than the new-module link. Each tile's clicks capture
    // its id, so the handlers know which module was clicked.
    auto* tile = new HomeTile(id, category, title, type, members, button, TileScale(),
                              lab_new_->font().pixelSize() - 1, flow_->Panel());
    connect(tile, &HomeTile::searchClicked, this, [this, id] { SearchClick(id); });
    connect(tile, &HomeTile::statisticsClicked, this, [this, id] { StatisticsClick(id); });
    connect(tile, &HomeTile::makeOutClicked, this, [this, id] { MakeOutClick(id); });
    connect(tile, &HomeTile::menuClicked, this, [this, id] { MenuClick(id); });
    connect(tile, &HomeTile::galleryClicked, this, &Tf_index::GalleryClick);
    flow_->AddTile(tile);
    return tile;
}

// Null when no tile has this id or the tile found is not a HomeTile.
HomeTile* Tf_index::Tile(const QString& id) const { return qobject_cast<HomeTile*>(flow_->TileByHint(id)); }

QList<HomeTile*> Tf_index::Tiles() const
{
    QList<HomeTile*> out;
    for (ModuleTile* t : flow_->Tiles())
        if (auto* h = qobject_cast<HomeTile*>(t))
            out << h;
    return out;
}

void Tf_index::ListLoaded(const QString& reply)
{
    const bool read = HandleReply(reply, [this](const Json& data) {
        // Modules the user does not hold return std::nullopt and get no tile. Held ones get a tile
        // and hand their category back to ReadModuleItems.
        classes_ = ReadModuleItems(data, Qt::CaseInsensitive, [this](const Json& item) -> std::optional<QString> {
            const QString members = ItemText(item, "musers");
            if (!HoldsModule(session_.Sys(), members))
                return std::nullopt;
            const QString category = ItemText(item, "mclass");
            AddTile(ItemText(item, "mjzb"), category, ItemText(item, "mtitle"), ItemText(item, "mtype"), members,
                    ItemText(item, "mbtn"));
            return category;
        });
        strip_->SetCategories(classes_);
        users_ = ItemTexts(data.at("users"), "suser");
        // Design mode offers these whatever page opened the editor: the session has them from here.
        session_.SetModuleLists(users_, classes_);
    });
    // The note changes only when HandleReply reports the reply as read.
    if (read)
        UpdateNoModuleNote();
}

void Tf_index::UpdateNoModuleNote()
{
    // Only holders of "99" reach modules without being members: anyone else needs an administrator.
    lab_nomodule_->setText(session_.Sys().IsAdmin() ? text::NoModuleYet : text::NoModuleMember);
    // Shown only while the flow holds no HomeTile.
    lab_nomodule_->setVisible(Tiles().isEmpty());
    // Raised because the note lies over the flow's area and would otherwise sit behind it.
    lab_nomodule_->raise();
}

void Tf_index::CategoryClick(const QString& caption)
{
    // The all-categories caption becomes an empty filter, which shows every tile; other captions
    // match case-insensitively.
    flow_->ShowCategory(caption == text::AllCategories ? QString() : caption, Qt::CaseInsensitive);
}

bool Tf_index::CheckMember(HomeTile* tile)
{
    // Uses the same HoldsModule test that ListLoaded used to decide which tiles to show.
    if (HoldsModule(session_.Sys(), tile->Members()))
        return true;
    msgbox::ShowMessage(text::NotMember);
    return false;
}

// The type "two" picks twoIndex, and every other type picks otherIndex. ModuleId and ModuleTitle
// are stored before GoToPage.
void Tf_index::OpenList(const QString& id, int twoIndex, int otherIndex)
{
    HomeTile* tile = Tile(id);
    if (!tile || !CheckMember(tile))
        return;
    session_.Sys().ModuleId = id;
    session_.Sys().ModuleTitle = tile->Title();
    GoToPage(session_, tile->Type() == QLatin1String("two") ? twoIndex : otherIndex, tile->Title());
}

// A type that is neither "one" nor "two" opens the one-part list here, but the two-part statistics
// page and the two-part editor elsewhere.
void Tf_index::SearchClick(const QString& id) { OpenList(id, shell::PageTwoPartList, shell::PageOnePartList); }

void Tf_index::StatisticsClick(const QString& id)
{
    HomeTile* tile = Tile(id);
    if (!tile)
        return;
    // One-part modules have their own statistics; every other type goes to the two-part page.
    const bool one = tile->Type() == QLatin1String("one");
    // Both indices are chosen by the "one" test, so OpenList's own "two" test makes no difference
    // here.
    OpenList(id, one ? shell::PageOnePartStatistics : shell::PageTwoPartStatistics,
             one ? shell::PageOnePartStatistics : shell::PageTwoPartStatistics);
}

void Tf_index::GalleryClick() { GoToPage(session_, shell::PageTemplateGallery, text::Gallery); }

void Tf_index::MakeOutClick(const QString& id)
{
    HomeTile* tile = Tile(id);
    // While one editor is loading or open, later make-out clicks do nothing.
    if (!tile || makingOut_)
        return;
    // Administrators skip both checks. Others must be listed in the tile's members and hold the
    // MakeOut right; this uses ListHoldsUser, not HoldsModule.
    if (!session_.Sys().IsAdmin()) {
        if (!ListHoldsUser(tile->Members(), session_.Sys().SUser)) {
            msgbox::ShowMessage(text::NotMember);
            return;
        }
        if (!session_.Sys().HasRight(RightCode::MakeOut)) {
            msgbox::ShowMessage(text::NoAddRight);
            return;
        }
    }
    const EditorFactory factory = EditorFor(EditorKindOf(tile->Type()));
    // Without a registered factory the click does nothing, and makingOut_ is not yet set.
    if (!factory)
        return;
    session_.Sys().ModuleId = id;
    // The lists are handed over again so the new editor sees this page's users and categories.
    session_.SetModuleLists(users_, classes_);
    EditorOpening opening;
    opening.title = tile->Title();

    // Set before the factory runs, because the wait below processes events that could deliver
    // another make-out click.
    makingOut_ = true;
    QPointer<Tf_index> self = this;
    QPointer<EditorDialog> editor = factory(session_, this, opening);
    if (!editor) {
        makingOut_ = false;
        return;
    }
    editor_ = editor;
    if (!editor->TemplateLoaded())
        editor->resize(1, 1);
    editor->hide();
    // The wait's result is ignored: the editor is shown whenever it still exists, even after a
    // time-out.
    WaitForTemplate(this, editor, TemplateWaitMs(session_));
    // The editor is this page's child: when the page went during the wait, so did the editor.
    if (!self)
        return;
    if (editor)
        shell::ExecDialog(editor);
    // The page may also be deleted while the modal dialog runs, so it is checked again.
    if (!self)
        return;
    makingOut_ = false;
    editor_ = nullptr;
    // Whether the module was saved is read before deleteLater. A saved module sends the user to
    // the module home page.
    const bool moduleSaved = editor && editor->ModuleSaved();
    if (editor)
        editor->deleteLater();
    if (moduleSaved)
        GoToPage(session_, shell::PageModuleHome, text::HomeCaption);
}

// Remembers the id and type for the menu actions, which carry no id of their own. The publish
// entry shows only for template administrators. Returns null for an unknown id.
QMenu* Tf_index::PrepareMenu(const QString& id)
{
    HomeTile* tile = Tile(id);
    if (!tile)
        return nullptr;
    session_.Sys().ModuleId = id;
    menuId_ = id;
    menuType_ = tile->Type();
    act_publish_->setVisible(IsTemplateAdmin(session_));
    return pop_mobset_;
}

void Tf_index::MenuClick(const QString& id)
{
    if (QMenu* menu = PrepareMenu(id))
        menu->exec(QCursor::pos());
}

// Only administrators may copy. The panel is cleared, filled with this page's categories and
// users, bound to the remembered type and id, then opened.
void Tf_index::CopyClick()
{
    if (!session_.Sys().IsAdmin()) {
        msgbox::ShowMessage(text::NotAdmin);
        return;
    }
    pnl_add_->ClearTitleAndCategory();
    pnl_add_->SetCategoryEntries(classes_);
    pnl_add_->FillMembers(users_, session_.Sys().SUser);
    pnl_add_->SetBoundType(menuType_);
    pnl_add_->OpenFor(menuId_);
}

void Tf_index::SaveCopyClick()
{
    // A failed title check sends nothing.
    if (!pnl_add_->CheckTitle())
        return;
    const QStringList params = WithStampAndToken(session_,
        {QStringLiteral("s=Wmoban.insertmob"), QStringLiteral("rtitle=") + pnl_add_->Title(),
         QStringLiteral("rclass=") + pnl_add_->Category(), QStringLiteral("radmin=") + pnl_add_->Admin(),
         QStringLiteral("rtype=") + pnl_add_->BoundType(), QStringLiteral("rold=") + pnl_add_->BoundId(),
         QStringLiteral("rusers=") + pnl_add_->TickedMembers()});
    // One module per click: the button waits for the answer.
    QPointer<QPushButton> save = pnl_add_->btn_head;
    // The button stays disabled until the reply comes. The QPointer guards against the button
    // being deleted before then.
    save->setEnabled(false);
    session_.Request(params, this, [this, save](const QString& reply) {
        if (save)
            save->setEnabled(true);
        OperationDone(reply);
    });
}

void Tf_index::DeleteClick()
{
    if (!session_.Sys().IsAdmin()) {
        msgbox::ShowMessage(text::NotAdmin);
        return;
    }
    pnl_del_->OpenFor(menuId_);
}

void Tf_index::DeleteConfirmClick()
{
    // The delete request goes out only after the panel's password check passes.
    if (pnl_del_->CheckPassword())
        Send(pnl_del_->DeleteParams(), &Tf_index::OperationDone);
}

void Tf_index::PublishClick()
{
    // Without the Publish right the click does nothing, with no message.
    if (!session_.Sys().HasRight(RightCode::Publish))
        return;
    pnl_pubset_->OpenFor(menuId_);
}

void Tf_index::GetInfoClick() { Send(pnl_pubset_->InfoParams(), &Tf_index::InfoLoaded, &infoQuery_); }

void Tf_index::InfoLoaded(const QString& reply) { pnl_pubset_->InfoLoaded(reply); }

void Tf_index::SetPublicClick()
{
    if (pnl_pubset_->CheckPassword())
        Send(pnl_pubset_->SetPublicParams(), &Tf_index::OperationDone);
}

void Tf_index::OperationDone(const QString& reply)
{
    // Both password fields are cleared on every reply, whichever operation it answers.
    pnl_del_->edt_pwd->clear();
    pnl_pubset_->edt_pubpwd->clear();
    // A reply without the keys it names changes nothing more.
    const bool read = HandleReply(reply, [this](const Json& data) {
        const QString msg = ItemText(data, "msg");
        // For "add", the trimmed category is added to the strip only when it is new, ignoring
        // case. With " Sales " while "sales" exists, nothing is added, and the tile keeps " Sales
        // " with empty members.
        if (msg == QLatin1String("add")) {
            msgbox::ShowMessage(text::Created);
            pnl_add_->hide();
            const Json& item = data.at("item");
            const QString category = ItemText(item, "xclass");
            const QString trimmed = qtext::trim(category);
            if (!trimmed.isEmpty() && !classes_.contains(trimmed, Qt::CaseInsensitive)) {
                classes_ << trimmed;
                strip_->AddCategory(trimmed);
            }
            AddTile(ItemText(item, "xjzb"), category, ItemText(item, "xtitle"), ItemText(item, "xtype"), QString(), ItemText(item, "xbtn"));
        } else if (msg == QLatin1String("pub")) {
            msgbox::ShowMessage(text::Published);
        } else if (msg == QLatin1String("del")) {
            // The tile is looked up by the id in the reply before the message box shows.
            ModuleTile* tile = flow_->TileByHint(ItemText(data, "id"));
            msgbox::ShowMessage(text::Deleted);
            pnl_del_->hide();
            flow_->RemoveTile(tile);
        }
    });
    // Recounting the tiles hides the note after the first module is added and shows it after the
    // last one is deleted.
    if (read)
        UpdateNoModuleNote();
}

} // namespace home
