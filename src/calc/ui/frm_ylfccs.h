#pragma once
// "养路费车船税": opens a road-fee table file, pastes a table into it from the clipboard, clears
// and saves it. Closing saves the open file.

#include "db/database.h"
#include "form_base.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class TFrmYLFCCS : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmYLFCCS(QWidget* parent = nullptr);
    static void ShowForm();

    // Opens a file without the picker (the picker's result); the file open so far is saved first.
    bool OpenFile(const QString& path);
    void BtnOpenClick();
    bool BtnSaveClick();
    void BtnPasteClick();
    void PasteText(const QString& text);
    void BtnClearClick();
    void RefreshList();

    db::Connection AdoCon;
    QString Fpath;
    bool Changed = false;  // pasted or cleared rows not yet in the file
    QLineEdit* EdtCcylf;
    QTreeWidget* TreeYLF;
    QPushButton *BtnOpen, *BtnSave, *BtnPaste, *BtnClear;

protected:
    // Closing saves the open file; when that fails the rows would be lost, so the user is asked.
    void done(int r) override;

private:
    bool loadFile(const QString& path);  // the working copy of a file, without saving the old one
};
