#include "core/msgboxwindow.h"
#include "core/busypopup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

#include "core/ui/editicons.h"
#include "core/ui/formresizer.h"

namespace msgbox {
namespace {
Interceptor& interceptor()
{
    static Interceptor i;
    return i;
}
} // namespace

void SetInterceptor(Interceptor i) { interceptor() = std::move(i); }

namespace {
Look& look()
{
    static Look l;
    return l;
}
} // namespace

void SetLook(Look l) { look() = l; }

Look CurrentLook() { return look(); }

QMessageBox* Build(const QString& text, Kind kind, QWidget* parent, const QString& caption)
{
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    // Dialogs draw FontSize at their designed size and grow with the display scale; the box does
    // the same.
    box->setFont(UiFont(RoundHalfEven(look().fontSize * look().scale)));
    // The icon grows with the text (the style's own is 32 pixels whatever the text).
    box->setStyle(ui::FontSizedMarks());
    switch (kind) {
    case Kind::Info:
        box->setIcon(QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Kind::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Kind::Question:
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    }
    // Over a window with a style sheet, the sheet's style gives controls without a font of their
    // own the application's font when the box is shown: the buttons keep the box's font.
    for (QAbstractButton* b : box->buttons())
        b->setFont(box->font());
    return box;
}

bool Show(const QString& text, Kind kind, QWidget* parent, const QString& caption)
{
    // The busy indicator never stands over a box the user has to answer.
    TF_pop::Suspended busyHidden;
    if (interceptor())
        return interceptor()(kind, text);
    std::unique_ptr<QMessageBox> box(Build(text, kind, parent, caption));
    return box->exec() == QMessageBox::Ok;
}

namespace {
// Qt 6 asks for the kinds of files ("Folder", "Drive") in a context that its Chinese catalogue
// does not carry yet; the catalogue has the same words under the file dialog's context.
class FileKindTranslator : public QTranslator {
public:
    FileKindTranslator(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), catalogue_(catalogue) {}
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return catalogue_->translate("QFileDialog", source, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* catalogue_;
};
} // namespace

bool LoadStandardTranslations()
{
    // Qt's own controls (the calendar of a date box, the file dialog's dates) write in Chinese
    // too; numbers without group separators, as everywhere else in the program.
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chinese);
    static QTranslator* loaded = nullptr;
    if (loaded)
        return true;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    QCoreApplication::installTranslator(new FileKindTranslator(translator.get(), QCoreApplication::instance()));
    loaded = translator.release();
    return true;
}
} // namespace msgbox
