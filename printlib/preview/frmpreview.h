#pragma once
// The print preview: one page of a scene at a time, paged, zoomed, copied or saved as a picture.
// A thin window over the page renderer; every page it shows is drawn by TPrintEngine::DrawPage.
#include "printengine.h"

#include <QDialog>
#include <QImage>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace corlith {

class TFrmPreview : public QDialog {
public:
    explicit TFrmPreview(double designPixelPerMmX, double designPixelPerMmY, QWidget* parent = nullptr);
    ~TFrmPreview() override;

    // Shows that scene (not owned) from its first page.
    void SetInit(TprintScene* scene);
    void RefreshPreview();

    void SetPrintScale(double scale);
    void SetPageIndex(int index);
    void SetPageCount(int count);
    void LayoutPage();

    double PrintScale() const { return printScale_; }
    int PageIndex() const { return pageIndex_; }
    int PageCount() const { return engine_.PageCount(); }
    TPrintEngine& Engine() { return engine_; }
    TprintScene* CurScene() const { return curScene_; }

    // The shown page at 100 %, as "复制" and "保存为图片" hand it out.
    QImage PageBitmap();
    void CopyPage();
    void SavePicture();

    // One print job of the current scene: through the print dialog, or on the printer of the
    // settings file with every page. With selectWay a confirmed dialog makes the preview read the
    // job's template afresh before printing.
    void BeginPrint(bool selectWay, bool showDialog);
    // Prints pages a to b (0 and 0: all) on printer `name` (kept when empty or not installed), at
    // `scale` per cent, content 0 every page, 1 odd, 2 even pages, `copies` copies.
    void PrintPages(int a, int b, const QString& name, double scale, int content, int copies);
    // Reads the job's template into a scene of the preview's own, which becomes the current scene.
    void ReloadTemplate(const QString& wayName);

private:
    class PaintBox;
    class ScrollBox;
    // The parts of the window, made by the constructor.
    QWidget* buildToolbar();
    QWidget* buildStatusBar();
    void connectToolbar();
    // Page size in paint-box pixels at a scale; landscape pages lie on their side.
    QSize pageSize(double scale) const;
    void updateStatus();
    void paintPage(QPainter& painter, const QRect& rect);

    TPrintEngine engine_;
    double designPixelPerMmX_;
    double designPixelPerMmY_;
    TprintScene* curScene_ = nullptr;
    std::unique_ptr<TprintScene> previewScene_;
    double printScale_ = 1;
    int pageIndex_ = 1;

    QPushButton* btnPrint_;
    QPushButton* btnPrev_;
    QPushButton* btnNext_;
    QPushButton* btnCopy_;
    QPushButton* btnSave_;
    QComboBox* zoom_;
    ScrollBox* scrollBox_;
    QWidget* pagePanel_;
    QWidget* barTop_;
    QWidget* barBottom_;
    PaintBox* paintBox_;
    QLabel* statusPages_;
    QLabel* statusZoom_;
};

// The preview of a scene, shown modally until the user closes it.
void ShowPreviewWindow(TprintScene& scene, double designPixelPerMmX, double designPixelPerMmY);
// One print job of a scene through a preview that is never shown.
void PrintSceneWindow(TprintScene& scene, double designPixelPerMmX, double designPixelPerMmY, bool selectWay,
                      bool showDialog);

} // namespace corlith
