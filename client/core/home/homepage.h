#pragma once
// The home page of modules ("开单"): the account book's modules as tiles, filtered by category;
// from a tile the user makes out a document, opens the module's list or statistics, copies,
// deletes or publishes the module.
#include "core/home/moduletiles.h"
#include "core/latestquery.h"
#include "core/ui/formresizer.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>

class Tf_data;

class QDialog;
class QLabel;
class QMenu;
class QAction;

namespace home {

class DeletePanel;
class ModuleCreatePanel;
class PublishPanel;

// A module tile of the home page: the template tile's pieces, drawn for one module.
class HomeTile : public ModuleTile {
    Q_OBJECT
public:
    HomeTile(const QString& id, const QString& category, const QString& title, const QString& type,
             const QString& members, const QString& button, double scale, int headingPixels,
             QWidget* parent = nullptr);

    QString Type() const { return type_; }
    QString Members() const { return members_; }

    static constexpr int DesignedWidth = 272;
    static constexpr int DesignedHeight = 196;

signals:
    void searchClicked();
    void statisticsClicked();
    void makeOutClicked();
    void menuClicked();
    void galleryClicked();

private:
    QString type_;
    QString members_;
};

class Tf_index : public QWidget {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit Tf_index(Tf_data& session, QWidget* parent = nullptr);
    ~Tf_index() override;

    // Sends s=Wmoban.getlist; the page does so once when it is made.
    void SendListRequest();

    // --- reply handlers (each gets the reply text of its request) ---
    void ListLoaded(const QString& reply);
    // One handler for insertmob, deletemob and setpublic.
    void OperationDone(const QString& reply);
    void InfoLoaded(const QString& reply);

    // --- tile actions, by module id ---
    void SearchClick(const QString& id);
    void StatisticsClick(const QString& id);
    void MakeOutClick(const QString& id);
    void GalleryClick();
    // Opens `Pop_mobset` at the mouse; PrepareMenu does all but the showing.
    void MenuClick(const QString& id);
    QMenu* PrepareMenu(const QString& id);

    // --- menu items and panel buttons ---
    void CopyClick();
    void DeleteClick();
    void PublishClick();
    void SaveCopyClick();
    void DeleteConfirmClick();
    void GetInfoClick();
    void SetPublicClick();

    // --- what the page holds ---
    TileFlow* Flow() const { return flow_; }
    CategoryStrip* Strip() const { return strip_; }
    HomeTile* Tile(const QString& id) const;
    QList<HomeTile*> Tiles() const;
    QStringList Categories() const { return classes_; }
    QStringList Members() const { return users_; }
    ModuleCreatePanel* AddPanel() const { return pnl_add_; }
    DeletePanel* DelPanel() const { return pnl_del_; }
    PublishPanel* PubPanel() const { return pnl_pubset_; }
    QAction* PublishAction() const { return act_publish_; }
    // The line that says why the page holds no module, shown only then.
    QLabel* NoModuleNote() const { return lab_nomodule_; }
    QString MenuModuleType() const { return menuType_; }
    // The editor while "开一单" waits for it or shows it.
    QDialog* Editor() const { return editor_; }

    // Shows the tiles of one category, or all for "全部分类".
    void CategoryClick(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildTopBar();
    HomeTile* AddTile(const QString& id, const QString& category, const QString& title, const QString& type,
                      const QString& members, const QString& button);
    bool CheckMember(HomeTile* tile);
    void OpenList(const QString& id, int oneIndex, int twoIndex);
    void Send(const QStringList& params, void (Tf_index::*handler)(const QString&), LatestQuery* numbered = nullptr);
    double TileScale() const;
    void UpdateNoModuleNote();

    CategoryStrip* strip_ = nullptr;
    QLabel* lab_new_ = nullptr;
    QLabel* lab_nomodule_ = nullptr;
    TileFlow* flow_ = nullptr;
    ModuleCreatePanel* pnl_add_ = nullptr;
    DeletePanel* pnl_del_ = nullptr;
    PublishPanel* pnl_pubset_ = nullptr;
    QMenu* pop_mobset_ = nullptr;
    QAction* act_publish_ = nullptr;
    QStringList classes_;
    QStringList users_;
    // Only the latest list query builds the tiles, the latest information query fills the panel.
    LatestQuery listQuery_;
    LatestQuery infoQuery_;
    QString menuId_;
    QString menuType_;
    QPointer<QDialog> editor_;
    bool makingOut_ = false;
    TFormResizer resizer_{this};
};

} // namespace home
