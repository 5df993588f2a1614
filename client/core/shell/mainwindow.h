#pragma once
// The main window: a borderless host that shows one page at a time under a page title, with
// the navigation around it, the zoom menu that rescales the whole program, and a clock.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/shell/entrypoints.h"
#include "core/ui/formresizer.h"

class Tf_data;

class SizeGrip;
class QLabel;
class QMenu;
class QToolButton;
class SideBar;
class TitleBar;

class TF_main : public QWidget {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_main(Tf_data& session, QWidget* parent = nullptr);
    ~TF_main() override;

    // Items of the side bar `bar_left`, in their order.
    enum BarItem { ItemSubUsers, ItemPassword, ItemMobile, ItemUpdate, ItemService };

    // Frees the current page, then shows a new one made by `factory` under `caption`.
    void ShowPage(const shell::PageFactory& factory, const QString& caption);
    // For pages that replace themselves: the current page is only removed once the handler
    // that asked has returned. An index without a registered page does nothing.
    void ShowPageByIndex(int index, const QString& caption);
    void ShowWelcomePage();
    QWidget* CurrentPage() const { return page_; }

    // Window size from [myset] bei or from the screen width, then every control to it.
    void ApplyScale();
    // The display scale that ApplyScale gives the session: [myset] bei of its settings, or the
    // width of the screen of `window` (the primary screen when there is none yet) / 2560, within
    // bounds.
    static double ScaleSetting(const Tf_data& session, const QWidget* window = nullptr);
    void HighlightBarItem(int index);

    int UpdateClicks() const { return updateClicks_; }
    static QString ClockText();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildTitleBar();
    void BuildLeftPanel();
    void BuildPageBar();
    void PlacePage(QWidget* page);
    void FirstShow();
    void ShowUpdatePrompt(bool forced);
    void UpdateLink();
    void Zoom(double step);
    void OpenSettings();
    void OpenSubUsers();
    void OpenPasswordChange();
    void OpenCustomerService();
    void OpenMobileDialog();
    void OpenCalculator();
    void OpenModuleHome();
    void ToggleMaximised();
    void BarItemClicked(int index);

    TitleBar* title_ = nullptr;
    SideBar* bar_left_ = nullptr;
    QLabel* lab_fname_ = nullptr;
    QLabel* lab_fuser_ = nullptr;
    QLabel* lab_title_ = nullptr;
    QLabel* lab_time_ = nullptr;
    QWidget* PnlMain_ = nullptr;
    SizeGrip* Image4_ = nullptr;
    QToolButton* btn_max_ = nullptr;
    QMenu* pop_max_ = nullptr;
    QTimer Timer1_;
    QPointer<QWidget> page_;
    int updateClicks_ = 0;
    bool shown_ = false;
    TFormResizer fsize_{this};
};
