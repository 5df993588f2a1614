#pragma once
// What the module page tests start from: a settings file of their own, a signed-in session,
// and the message boxes, page changes and modal runs caught instead of shown.
#include "core/data.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/shell/modal.h"
#include "core/webrequest.h"
#include "testsupport.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

// Waits until no request is running and its reply has been handled.
inline void waitRequests(int ms = 15000)
{
    QDeadlineTimer d(ms);
    while (TSearchThread::Running() > 0 && !d.hasExpired())
        QTest::qWait(10);
    QTest::qWait(20);
}

struct HomeFixture {
    QTemporaryDir dir;
    std::unique_ptr<Tf_data> data;
    QStringList messages;
    QList<QPair<int, QString>> pages;  // ShowPageByIndex calls
    QList<QDialog*> dialogs;           // dialogs that were to run modally
    std::function<int(QDialog*)> onDialog;

    explicit HomeFixture(const QString& user = QStringLiteral("alice"), const QString& rights = QStringLiteral("0"))
    {
        testsupport::pinFont();
        data = std::make_unique<Tf_data>(dir.path());
        // Nothing listens there: a page's own request fails at once.
        data->Sys().ApiUrl = QStringLiteral("http://127.0.0.1:1/api");
        data->Sys().MobUrl = QStringLiteral("http://127.0.0.1:1/mobimg");
        data->Sys().SUser = user;
        data->Sys().SName = user;
        data->Sys().Token = QStringLiteral("tok");
        data->Sys().Password = QStringLiteral("secret1");
        data->Sys().SetRightsText(rights);
        data->Sys().FontSize = 28;
        data->SetUiScale(1.0);
        msgbox::SetInterceptor([this](msgbox::Kind, const QString& text) {
            messages << text;
            return true;
        });
        home::SetPageNavigator([this](int index, const QString& caption) { pages << qMakePair(index, caption); });
        shell::SetDialogHook([this](QDialog* d) -> std::optional<int> {
            dialogs << d;
            return onDialog ? onDialog(d) : QDialog::Rejected;
        });
    }

    ~HomeFixture()
    {
        waitRequests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        msgbox::SetInterceptor({});
        home::SetPageNavigator({});
        shell::SetDialogHook({});
        data.reset();
    }

    // Lets the page's own first request fail and forgets what it said.
    void settle()
    {
        waitRequests();
        messages.clear();
    }
};

// A reply envelope of success around `data`.
inline QString okReply(Json data)
{
    data["code"] = 200;
    if (!data.contains("msg"))
        data["msg"] = "ok";
    Json r;
    r["ret"] = 200;
    r["msg"] = "ok";
    r["data"] = std::move(data);
    return QString::fromStdString(r.dump());
}

inline QString failReply(int code, const char* msg)
{
    Json r;
    r["ret"] = code;
    r["msg"] = msg;
    r["data"] = {{"code", code}, {"msg", msg}};
    return QString::fromStdString(r.dump());
}
