#include "messages.h"

#include "texts.h"
#include "windowscale.h"

#include "common/filedates.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>

namespace corlith {
namespace {
MessageSink& currentSink()
{
    static MessageSink sink;
    return sink;
}
} // namespace

void ShowMessage(const QString& text)
{
    if (const MessageSink& sink = currentSink()) {
        sink(text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A plain box with the application's title, like the other programs of the system.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    ScaleMessageBox(&box);
    box.exec();
}

void DressStandardDialog(QDialog* dialog, const QWidget* owner)
{
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setProxyModel(filedates::LocalDatesModel(files));
    }
    if (auto* colours = qobject_cast<QColorDialog*>(dialog))
        colours->setOption(QColorDialog::DontUseNativeDialog);
    if (auto* fonts = qobject_cast<QFontDialog*>(dialog))
        fonts->setOption(QFontDialog::DontUseNativeDialog);
    if (!owner)
        return;
    const QFont face = owner->font();
    const double ratio = double(QFontMetrics(face).height()) / QFontMetrics(dialog->font()).height();
    dialog->setFont(face);
    // Parts made already do not always follow the dialog's font.
    // A font dialog shows its choice in a sample in the chosen font and reads the choice back
    // from it: the sample must not take the window's face.
    auto* fonts = qobject_cast<QFontDialog*>(dialog);
    const QFont chosen = fonts ? fonts->currentFont() : QFont();
    for (QWidget* part : dialog->findChildren<QWidget*>())
        part->setFont(face);
    if (fonts)
        fonts->setCurrentFont(chosen);
    // Columns and panes were sized once, for the former font: they grow with the face.
    for (auto* titles : dialog->findChildren<QHeaderView*>())
        if (titles->orientation() == Qt::Horizontal)
            for (int i = 0; i < titles->count(); ++i)
                titles->resizeSection(i, qRound(titles->sectionSize(i) * ratio));
    for (auto* splitter : dialog->findChildren<QSplitter*>()) {
        QList<int> sizes = splitter->sizes();
        for (int& size : sizes)
            size = qRound(size * ratio);
        splitter->setSizes(sizes);
    }
    QSize size = (dialog->size() * ratio).expandedTo(dialog->sizeHint());
    // A file dialog shows a folder's names and their details side by side.
    const QFontMetrics fm(face);
    if (qobject_cast<QFileDialog*>(dialog))
        size = size.expandedTo(QSize(48, 30) * fm.height());
    dialog->resize(size);
    // The file dialog's side bar as wide as its places ("计算机", the home folder).
    if (auto* panes = dialog->findChild<QSplitter*>(QStringLiteral("splitter")); panes && panes->count() == 2) {
        const int side = fm.horizontalAdvance(QStringLiteral("计算机计算机")) + 2 * fm.height();
        panes->setSizes({side, qMax(side, size.width() - side)});
    }
}

void ShowHint(QWidget* parent, const QString& text)
{
    if (const MessageSink& sink = currentSink()) {
        sink(text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(texts::kHint), text, QMessageBox::Ok, parent);
    ScaleMessageBox(&box);
    box.exec();
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(currentSink()))
{
    currentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { currentSink() = std::move(previous_); }

} // namespace corlith
