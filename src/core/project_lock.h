#pragma once
// Who has a project open, for users sharing one folder: a small file beside the project
// (".<name>.lock") holding the user, the machine, the process, the time it was opened and when
// that process started. The program makes it before it reads the project and removes it when
// the window closes.
//
// The lock is made in one step (a complete file linked into place, or created exclusively), so
// that of two programs opening the file at once one makes it and the other finds it. A lock of
// this machine whose process is gone, or whose process id now belongs to another process (its
// start time differs), is stale: it is taken over by renaming it away, whoever wrote it, by any
// user who can write the folder. A lock of another machine cannot be checked; the user decides
// (TFrmMainProject::OpenProject asks), and a lock the user calls stale is taken over the same
// way. A lock is only ever removed or replaced when it is this process's own or the very one
// found stale: another's current lock is never touched.
//
// A save checks that the file is still the one it opened or last saved (TFileStamp): the device,
// the inode (a rename by another save gives a new one), the size and the time of the last change,
// of the file and of the log beside it, and that its folder is still the same folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct TLockOwner {
    QString user;
    QString machine;
    qint64 pid = 0;
    QString time;     // "yyyy-MM-dd hh:mm:ss"
    QString started;  // the process's start ("<boot id> <ticks>"); empty in older locks
    QByteArray bytes;  // the lock as read
    // "张三（机器 PC-01，2024-05-06 08:30:00 起）"
    QString describe() const;
};

class TProjectLock {
public:
    static QString lockPath(const QString& project);
    // The other user or process that has the project open; nullopt when nobody does, when the
    // lock is this process's own, or when it is stale.
    static std::optional<TLockOwner> otherOwner(const QString& project);

    enum class Outcome {
        Taken,       // this process holds the lock (made, taken over from a stale one, or its own)
        Held,        // another process that may still run holds it: owner says who
        NotWritten,  // the folder cannot be written: nobody can see a lock; nothing changed
    };
    struct Claim {
        Outcome outcome = Outcome::NotWritten;
        std::optional<TLockOwner> owner;
    };
    // Records this process as the one that has the project open, unless another holds it.
    static Claim take(const QString& project);
    // Takes over the lock of owner, which the user believes stale; false when the lock is no
    // longer that one (someone else's now: it is left alone) or the folder cannot be written.
    static bool takeOver(const QString& project, const TLockOwner& owner);
    // Removes the lock when it is this process's own.
    static void release(const QString& project);
    // The question at opening a project another has open: 是 read-only, 否 open anyway (the
    // other no longer uses it), 取消 not at all.
    static QString inUseQuestion(const QString& project, const TLockOwner& owner);
    // The answers of that question: read-only (Yes), open anyway (No), do not open (Cancel).
    static QStringList inUseAnswers();
    // The question before 另存 puts a copy over a project another has open.
    static QString saveOverQuestion(const QString& project, const TLockOwner& owner);

    // This process as a lock names it: its start, as read for any process on this machine.
    static QString processStart(qint64 pid);
};

struct TFileStamp {
    qint64 device = 0, inode = 0, size = -1, mtimeNs = 0;
    // The log beside the file ("-wal"): a commit into it changes the project without touching
    // the file. An empty log holds nothing and counts as none.
    qint64 logInode = 0, logSize = 0, logMtimeNs = 0;
    // The folder that holds the file: another folder under the same name (a share mounted
    // again elsewhere, or not at all and its empty mount point left) is not where the file was.
    qint64 folderDevice = 0, folderInode = 0;
    bool exists() const { return size >= 0; }
    bool sameFolder(const TFileStamp& o) const { return folderDevice == o.folderDevice && folderInode == o.folderInode; }
    bool operator==(const TFileStamp&) const = default;
    static TFileStamp of(const QString& path);
};
