#pragma once
// The updater's one window: what it is about, the download progress, the download and close
// buttons and a status line. The work itself is done by tarnhold::UpdateJob.
#include "updatecore.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;

class Tf_update : public QWidget {
    Q_OBJECT
public:
    // `appDir`: the folder of the main program to replace; `downloadUrl`: the address from the
    // command line or the built-in one (the settings file may still override it).
    Tf_update(QString appDir, QString downloadUrl, QWidget* parent = nullptr);

    static QSize DesignedSize() { return {761, 499}; }
    QString DownloadUrl() const { return downloadUrl_; }
    QString AppDir() const { return appDir_; }

signals:
    // After every download, once the user has been told how it went.
    void downloadEnded(tarnhold::Outcome outcome);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Button2Click();
    void OnProgress(qint64 received, qint64 total);
    void OnFinished(const tarnhold::Result& result);

    QString appDir_;
    QString downloadUrl_;
    tarnhold::UpdateJob* job_;

    QLabel* img_title_;
    QLabel* l_title_;
    QToolButton* cySkinButton1_;
    QLabel* Label1_;
    QLabel* lbl1_;
    QLabel* lbl2_;
    QLabel* Label2_;
    QProgressBar* ProgressBar1_;
    QPushButton* Button2_;
    QPushButton* Button3_;
    QStatusBar* StatusBar1_;
};
