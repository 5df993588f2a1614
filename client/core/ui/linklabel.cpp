/*
 * Opens web addresses through a replaceable opener and gives LinkLabel its hover underline and
 * click signal; SetWebOpener swaps the system handler for a test's receiver.
 */
#include "core/ui/linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <functional>

namespace {
std::function<void(const QUrl&)>& opener()
{
    static std::function<void(const QUrl&)> o;
    return o;
}
} // namespace

void SetWebOpener(std::function<void(const QUrl&)> o) { opener() = std::move(o); }

bool OpenWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    SetActive(true);
}

void LinkLabel::SetActive(bool active)
{
    active_ = active;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LinkLabel::enterEvent(QEnterEvent* e)
{
    if (active_) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
    QLabel::enterEvent(e);
}

void LinkLabel::leaveEvent(QEvent* e)
{
    // The underline is removed whether or not the label is active, so a label deactivated while
    // hovered still loses it.
    if (font().underline()) {
        QFont f = font();
        f.setUnderline(false);
        setFont(f);
    }
    QLabel::leaveEvent(e);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the label emits nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}
