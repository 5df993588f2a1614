#pragma once
// The print preview: one page of a scene at a time, paged, zoomed, copied or saved as a picture.
// A thin window over the page renderer; every page it shows is drawn by TPrintEngine::DrawPage.
#include "printengine.h"

#include <QDialog>
#include <QImage>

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

private:
    class PaintBox;
    class ScrollBox;
    // Page size in paint-box pixels at a scale; landscape pages lie on their side.
    QSize pageSize(double scale) const;
    void updateStatus();
    void paintPage(QPainter& painter, const QRect& rect);

    TPrintEngine engine_;
    TprintScene* curScene_ = nullptr;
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

} // namespace corlith
