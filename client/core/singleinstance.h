#pragma once
// Makes sure only one copy of the program runs per user: the first copy holds an exclusive lock
// on a file in the temporary folder for as long as it runs; a later copy finds it taken and ends
// without a word. The system drops the lock with the process, however it ends, so a crashed copy
// never blocks the next one; no network library is needed before the sign-in dialog.
#include <QString>

class SingleInstance {
public:
    // The channel name: a fixed prefix, the executable's file name and the user id.
    static QString DefaultName();

    explicit SingleInstance(const QString& name = DefaultName());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when no other copy runs; this copy then holds the lock.
    bool Acquire();
    bool IsFirst() const { return fd_ >= 0; }

private:
    QString name_;
    int fd_ = -1;
};
