#pragma once
// The template gallery ("公共模块"): the public module templates as tiles with pictures, a
// preview with the template's introduction, and taking a template as a new module of the
// account book. The template administrator also publishes and withdraws templates here.
#include "core/home/moduletiles.h"
#include "core/latestquery.h"
#include "core/ui/formresizer.h"

#include <QStringList>
#include <QWidget>

class Tf_data;

class QLabel;
class QPushButton;
class QToolButton;

namespace home {
class ModuleCreatePanel;
class PublishPanel;
class FloatingPanel;
} // namespace home

// The preview panel `pnl_pop`: the large picture, the introduction link and the publishing
// buttons, for the template it was opened for.
class GalleryPreviewPanel;

class TF_moblist : public QWidget {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_moblist(Tf_data& session, QWidget* parent = nullptr);
    ~TF_moblist() override;

    // Tiles per row for a page `pageWidth` pixels wide.
    static int TilesPerRow(int pageWidth);
    // Side of a square tile: the row's width shared by `perRow` tiles, less their spacing.
    static int TileSide(int scrollWidth, int scrollBarAllowance, int perRow);

    void SendGalleryRequest();

    // --- reply handlers ---
    void GalleryLoaded(const QString& reply);
    void ModuleCreated(const QString& reply);
    void PublishInfoLoaded(const QString& reply);
    // Replies of the two publishing requests: "设置成功" / "删除成功！" (the tile leaves).
    void PublishDone(const QString& reply, bool withdrawn, const QString& id);

    // --- actions ---
    void CategoryClick(const QString& caption);
    void yulanClick(const QString& id);   // "预览模块"
    void downClick(const QString& id);    // "下载模块"
    void btn_headClick();
    void btn_xurlClick();
    void btn_delsetClick();
    void btn_idClick();
    void btn_setClick();
    void btn_pubset1Click();
    void btn_pubsetClick();

    // --- what the page holds ---
    home::TileFlow* Flow() const { return scr_mob_; }
    home::CategoryStrip* Strip() const { return strip_; }
    QStringList GalleryClasses() const { return classes_; }
    QStringList AccountUsers() const { return users_; }
    int ScrollBarAllowance() const { return allowance_; }
    home::ModuleCreatePanel* AddPanel() const { return pnl_add_; }
    home::PublishPanel* PubPanel() const { return pnl_pubset_; }
    home::FloatingPanel* PopPanel() const;
    QLabel* PreviewPicture() const { return pop_img_; }
    QPushButton* MoreButton() const { return btn_xurl_; }
    QList<QPushButton*> AdminButtons() const { return {btn_delset_, btn_id_, btn_set_}; }
    // The "预览模块" link of a tile keeps the template's introduction address.
    QString PreviewAddressOf(home::ModuleTile* tile) const;

    // Address of a template picture ("xiao.jpg" or "da.jpg") under the picture base URL.
    QString PictureAddress(const QString& id, const QString& file) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The preview panel: the large picture, the link to more and the administrator's buttons.
    void BuildPreviewPanel();
    home::ModuleTile* AddTile(const QString& id, const QString& category, const QString& title, const QString& url);

    home::CategoryStrip* strip_ = nullptr;
    home::TileFlow* scr_mob_ = nullptr;
    QLabel* lab_font_ = nullptr;
    QLabel* img_one_ = nullptr;
    GalleryPreviewPanel* pnl_pop_ = nullptr;
    QLabel* pop_img_ = nullptr;
    QPushButton* btn_xurl_ = nullptr;
    QPushButton* btn_delset_ = nullptr;
    QPushButton* btn_id_ = nullptr;
    QPushButton* btn_set_ = nullptr;
    home::ModuleCreatePanel* pnl_add_ = nullptr;
    home::PublishPanel* pnl_pubset_ = nullptr;
    QStringList classes_;
    QStringList users_;
    // Only the latest gallery query builds the tiles, the latest information query fills the panel.
    LatestQuery galleryQuery_;
    LatestQuery infoQuery_;
    int allowance_ = 0;
    TFormResizer resizer_{this};
};
