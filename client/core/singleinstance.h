#pragma once
// Makes sure only one copy of the program runs per user: the first copy keeps a named local
// server for as long as it runs; a later copy finds it and ends without a word.
#include <QLocalServer>
#include <QString>
#include <memory>

class SingleInstance {
public:
    // The channel name: a fixed prefix, the executable's file name and the user id.
    static QString DefaultName();

    explicit SingleInstance(const QString& name = DefaultName());
    ~SingleInstance();

    // True when no other copy runs; this copy then keeps the listening end.
    bool Acquire();
    bool IsFirst() const { return server_ != nullptr; }

private:
    QString name_;
    std::unique_ptr<QLocalServer> server_;
};
