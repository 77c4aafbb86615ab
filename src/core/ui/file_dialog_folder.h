#pragma once
// The folder the file dialogs start in: the folder of the last file the user chose in any of
// them during this run, so that a series of imports and exports does not start each time from
// the program's folder.

#include <QString>
#include <QStringList>

class TFileDialogFolder {
public:
    // Where a dialog starts. `proposal` is what the dialog would start with (a folder, a file
    // path, a bare file name or nothing); once a file was chosen, a folder or nothing becomes the
    // last folder and a file keeps its name in the last folder.
    static QString StartIn(const QString& proposal = {});
    // The folder of the chosen file becomes the last folder; returns the file unchanged (empty:
    // nothing chosen, nothing remembered).
    static QString Remember(const QString& chosen);
    static QStringList Remember(const QStringList& chosen);
    static QString Last();
    static void Forget();

private:
    static QString& last();
};
