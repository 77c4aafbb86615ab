#include "file_dialog_folder.h"

#include <QDir>
#include <QFileInfo>

QString& TFileDialogFolder::last()
{
    static QString folder;
    return folder;
}

QString TFileDialogFolder::Last() { return last(); }

void TFileDialogFolder::Forget() { last().clear(); }

QString TFileDialogFolder::StartIn(const QString& proposal)
{
    const QString folder = last();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return proposal;
    const QFileInfo p(proposal);
    if (proposal.isEmpty() || p.isDir())
        return folder;
    return QDir(folder).filePath(p.fileName());
}

QString TFileDialogFolder::Remember(const QString& chosen)
{
    if (!chosen.isEmpty())
        last() = QFileInfo(chosen).absolutePath();
    return chosen;
}

QStringList TFileDialogFolder::Remember(const QStringList& chosen)
{
    if (!chosen.isEmpty())
        Remember(chosen.constFirst());
    return chosen;
}
