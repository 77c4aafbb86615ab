#pragma once
// Who has a project open, for users sharing one folder: a small file beside the project
// (".<name>.lock") holding the user, the machine, the process and the time it was opened. The
// program writes it when it opens a project and removes it when the window closes. A lock whose
// process no longer runs on this machine (a crash) is taken over; a lock of another machine is
// believed, since its process cannot be asked.
//
// A save checks that the file is still the one it opened or last saved (TFileStamp): the device,
// the inode (a rename by another save gives a new one), the size and the time of the last change.

#include <QString>

#include <optional>

struct TLockOwner {
    QString user;
    QString machine;
    qint64 pid = 0;
    QString time;  // "yyyy-MM-dd hh:mm:ss"
    // "张三（机器 PC-01，2024-05-06 08:30:00 起）"
    QString describe() const;
};

class TProjectLock {
public:
    static QString lockPath(const QString& project);
    // The other user or process that has the project open; nullopt when nobody does, when the
    // lock is this process's own, or when the lock was left by a process that no longer runs.
    static std::optional<TLockOwner> otherOwner(const QString& project);
    // Records this process as the one that has the project open, over a stale lock. False when
    // the folder cannot be written (nobody else can see the lock then; nothing else changes).
    static bool take(const QString& project);
    // Removes the lock when it is this process's own.
    static void release(const QString& project);
    // The words of the question at opening a project another user has open.
    static QString inUseQuestion(const QString& project, const TLockOwner& owner);
};

struct TFileStamp {
    qint64 device = 0, inode = 0, size = -1, mtimeNs = 0;
    bool exists() const { return size >= 0; }
    bool operator==(const TFileStamp&) const = default;
    static TFileStamp of(const QString& path);
};
