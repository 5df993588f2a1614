#pragma once
// What the home page of modules and the template gallery share on screen: the module tile,
// the scrolling flow of tiles, and the strip of category links that filters them.
#include "core/objectpanel.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QScrollArea>
#include <QStringList>

class FlowLayout;
class LinkLabel;
class QLabel;

namespace home {

// One module or template: named "pnl" + id, its id as hint, its category in ExtStr and its
// title in ExtStr2; a rounded panel of a fixed size that the flow places.
class ModuleTile : public TmyObjectPanel {
    Q_OBJECT
public:
    ModuleTile(const QString& id, const QString& category, const QString& title, QWidget* parent = nullptr);

    QString Hint() const { return hint_; }
    QString Category() const { return ExtStr; }
    QString Title() const { return ExtStr2; }

    void SetColours(const QColor& fill, const QColor& border);
    // Corner radius in pixels (the mask's ellipse is twice as large).
    void SetRadius(int radius) { setRound(radius * 2); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString hint_;
    QColor fill_{Qt::white};
    QColor border_{Qt::transparent};
};

// A scroll box whose panel places tiles left to right and top to bottom and grows downwards.
// The panel gets its name only through NamePanel(), after the page's resizer has recorded its
// controls: the scroll box sizes the panel, the resizer must not.
class TileFlow : public QScrollArea {
    Q_OBJECT
public:
    // `spacing` is the room left and above every tile.
    TileFlow(int spacing, QWidget* parent);

    void NamePanel(const QString& name);
    QWidget* Panel() const { return panel_; }
    // Width the panel has for tiles when the vertical bar is shown, before any showing.
    int PanelWidth() const;

    void AddTile(ModuleTile* tile);
    // Takes a tile off the flow and frees it once control is back in the event loop.
    void RemoveTile(ModuleTile* tile);
    QList<ModuleTile*> Tiles() const;
    ModuleTile* TileByHint(const QString& hint) const;

    // Every tile when `category` is empty; otherwise exactly the tiles of that category.
    void ShowCategory(const QString& category, Qt::CaseSensitivity cs);

private:
    QWidget* panel_;
    FlowLayout* flow_;
    QList<ModuleTile*> tiles_;
};

// The category links: "全部分类" (`link_one`) and one link per category, left to right, in a box
// that clips them; ShiftLeft/ShiftRight move the row by 49 pixels for the arrow pictures.
class CategoryStrip : public QWidget {
    Q_OBJECT
public:
    explicit CategoryStrip(QWidget* parent);
    // A strip at `geometry` of `bar` with its two arrow pictures ("Image2" left, "Image3" right)
    // that shift the links.
    static CategoryStrip* WithArrows(QWidget* bar, const QRect& geometry, const QString& name);

    // Names `pnl_dong` and `link_one` after the page's resizer has recorded its controls.
    void NameParts();
    // Replaces the category links (not `link_one`) by one link per entry, in the given order.
    void SetCategories(const QStringList& categories);
    void AddCategory(const QString& category);
    QStringList Categories() const;

    LinkLabel* LinkOne() const { return linkOne_; }
    QList<LinkLabel*> Links() const;  // `link_one` first
    QWidget* Row() const { return row_; }

    void SetLinkFont(const QFont& font);
    void ShiftLeft();
    void ShiftRight();

    static constexpr int ShiftStep = 49;

signals:
    // The caption of the clicked link ("全部分类" for `link_one`).
    void categoryClicked(const QString& caption);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    LinkLabel* makeLink(const QString& caption);
    void placeLinks();

    QWidget* row_;
    LinkLabel* linkOne_;
    QList<LinkLabel*> links_;
    QFont font_;
    bool shifted_ = false;
};

// A picture label that reports clicks (arrows, tile pictures).
class ClickPicture : public QLabel {
    Q_OBJECT
public:
    explicit ClickPicture(QWidget* parent = nullptr);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// Pictures of the module pages, drawn in code.
enum class Picture { ArrowLeft, ArrowRight, NewModule, Menu, Document, Gallery, Search, Chart, MakeOut, Placeholder };
QPixmap DrawPicture(Picture picture, const QColor& colour, int size = 128);

} // namespace home
