#pragma once
// Every file the program writes goes through here, so that the target is at every instant
// either the old file or the complete new one:
//   1. a temporary file is made beside the target (same folder, so the rename stays on one
//      file system);
//   2. every write to it is checked, then it is flushed to the disk (fsync) and closed, and
//      the close is checked too;
//   3. one rename puts it over the target, and the folder is synced.
// On any error the temporary file is removed, the target stays as it was and the reason is
// given to the caller, which shows it. A target that is write-protected is refused, never
// made writable. QSaveFile is not used: Qt 6.4 renames even after its final flush failed,
// replacing a good file with a truncated one on a full disk.

#include <QIODevice>
#include <QString>

#include <functional>

class TAtomicFile : public QIODevice {
public:
    explicit TAtomicFile(const QString& target);
    ~TAtomicFile() override;  // an uncommitted file is discarded

    // Why target cannot be replaced (a folder, or a write-protected file); empty when it can.
    static QString TargetProblem(const QString& target);
    // Why target's folder cannot take the new file (a save makes it there first), naming the
    // folder; empty when it can.
    static QString FolderProblem(const QString& target);
    static QString FolderProblem(const QString& folder, int err);
    // What a failed write to target says (errno err), as begin and commit say it.
    static QString WriteProblem(const QString& target, int err);
    // What a failed read of path says: errno err when the failing call left one, else what the
    // file's state tells (gone, a folder, not readable).
    static QString ReadProblem(const QString& path, int err);

    // The whole new content at once.
    static bool WriteFile(const QString& target, const QByteArray& bytes, QString* error);
    // For writers that build a file by its name (SQLite, the workbook writer): build writes the
    // complete file at the temporary path it is given (an empty file exists there) and returns
    // false with the reason on failure.
    using Builder = std::function<bool(const QString& tmpPath, QString* error)>;
    static bool Replace(const QString& target, const Builder& build, QString* error);
    // Copies src over target.
    static bool CopyFile(const QString& src, const QString& target, QString* error);

    // The last replace of target on this thread failed only after the new file was in place
    // (the sync of its folder): target is the new file then, not known to be on the disk.
    static bool PlacedDespiteError(const QString& target);

    // A save cut off by a kill or a crash leaves its temporary file (and the engine's journal
    // beside it). Removes those in folder that are of the writer's own naming (".<name>.<x>.tmp",
    // with the key pass's ".keying-<x>.tmp", and their -journal, -wal, -shm), older than this
    // process and not held by a writer still running; with name, only those of that file.
    // Never another file. Returns how many files were removed.
    static int RemoveStaleTemps(const QString& folder, const QString& name = {});

    // Streaming use (QPdfWriter): begin(), write through this device, then commit(). Writes
    // after an error are refused and the error is kept for commit().
    bool begin(QString* error);
    bool commit(QString* error);
    void discard();
    QString target() const { return m_target; }

    // The points between the steps of a replace, in order: the temporary file exists, all is
    // written to it, it is on the disk (the rename comes next). Tests stop a replace at each of
    // them to show that the target is then still the old file.
    enum class Step { Created, Written, Synced };
    using StepHook = std::function<bool(Step)>;  // false: fail at that point
    static void setStepHook(StepHook hook);

    // The system calls of a write, in the order a replace makes them: writes to the temporary
    // file, its fsync, its close, the rename over the target and the fsync of the folder. Tests
    // see them through this seam and make one fail: the hook returns the errno the call fails
    // with, or 0 to let it run.
    // DataSync: the data of a temporary file made durable ahead of its sync (SyncData), beside
    // more writing into it.
    enum class Call { Write, Fsync, Close, Rename, FsyncFolder, DataSync };
    using CallHook = std::function<int(Call)>;
    static void setCallHook(CallHook hook);

    // Makes the data of the open file durable (fdatasync): 0, or the errno of the failure. The
    // file's later sync before its rename then has only what was written since left; a failure
    // seen here is the caller's to report, as that sync may not see it again.
    static int SyncData(int fd);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool fail(QString* error, const QString& why);
    void hold();
    bool finishTemp(QString* error);  // sync and close the temporary file
    bool putInPlace(QString* error);  // permissions, rename, folder sync

    QString m_target;
    QString m_tmp;
    int m_fd = -1;
    int m_holdFd = -1;  // holds a lock on the temporary file while it is ours
    int m_errno = 0;
    bool m_hadTarget = false;
    unsigned m_targetMode = 0;
};
