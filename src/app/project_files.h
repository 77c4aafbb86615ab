#pragma once
// File side of opening and saving projects: the dated copies made on opening, comparing paths
// of one file, and copying a file so that the target is either complete or untouched.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TProjectFiles {
public:
    // The file name without its last 4 characters (the extension ".NGL").
    static QString NameOf(const QString& file);
    // "yyyy-m-d h-n": no leading zeros.
    static QString TimeText(const QDateTime& when);
    // 备份/openBak/<name>/<name><time>.NGL beside the executable.
    static QString OpenBackupPath(const QString& file, const QDateTime& when);
    // Copies the file there (overwriting a copy of the same minute). The path of the copy, or
    // an empty text when it could not be made.
    static QString MakeOpenBackup(const QString& file, const QDateTime& when = QDateTime::currentDateTime());
    // The same into the path given (OpenBackupPath). Touches nothing but the two files and the
    // copy's folder: it may run on a thread beside the opening.
    static QString CopyOpenBackup(const QString& file, const QString& dst);
    // Takes back a copy made by MakeOpenBackup for an opening that was refused: the copy goes,
    // and its folder with it when nothing else is in it.
    static void DropOpenBackup(const QString& backup);

    // True when both paths name the same file (relative paths and symbolic links resolved).
    static bool SameFile(const QString& a, const QString& b);

    // Copies src over dst all or nothing: the copy is written beside dst and renamed into place
    // only when complete, so a failure (full disk, no permission) leaves dst as it was.
    static bool CopyFileAtomic(const QString& src, const QString& dst, QString* error = nullptr);

    // The name proposed by save-as: the path without its last 4 characters + "另存.NGL".
    static QString SaveAsProposal(const QString& file);

    // What save-as does with a chosen target.
    enum class SaveAsKind { PlainSave, Refused, CopyTo };
    // own: the window's file; others: files of the other open project windows.
    static SaveAsKind SaveAsDecision(const QString& own, const QString& target, const QStringList& others);
    static QString SaveAsRefusedText(const QString& target);

    // --- new projects ----------------------------------------------------------------------
    // The fee-rate file every new project starts with.
    static QString NewProjectFeeFile();
    // 工程文件/<type>/<name>.NGL beside the executable; name as typed.
    static QString NewProjectPath(const QString& type, const QString& name);
    // Why a project name cannot name its file (a separator, a character a file name cannot
    // hold, "." or ".."); empty when it can.
    static QString NameProblem(const QString& name);
    // Why an existing file cannot be replaced by a new project (isOpen: a window has it open);
    // empty when it can. The open windows are the caller's to ask, so that the file side does
    // not reach up into the project window.
    static QString OverwriteProblem(const QString& path, const std::function<bool(const QString&)>& isOpen);
    // Creates the project file at path: the project tables and their first rows
    // (TCreateProDataBase::InitData). The file is built beside path and only a complete one
    // replaces whatever is there; on failure nothing is left behind, an existing file stays
    // as it was, and the reason is in *error.
    static bool CreateProject(const QString& path, const QString& Bh, const QString& Mc, const QString& XMlx,
                              const QString& Mde_no, const QString& Mde_name, QString* error = nullptr);
};
