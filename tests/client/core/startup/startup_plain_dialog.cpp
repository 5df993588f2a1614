// What the start-up benchmark compares our program with: the plainest Qt program that shows a
// dialog of the sign-in dialog's size with a text in the same CJK font.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("plain"));
    dialog.resize(1440, 810);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(28);
    dialog.setFont(font);
    auto* label = new QLabel(QStringLiteral("欢迎使用Corbane"), &dialog);
    label->setGeometry(840, 140, 520, 70);
    return dialog.exec();
}
