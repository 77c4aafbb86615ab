#pragma once
// The recent-files dialog "最近文件": the recorded files that still exist, newest first.

#include "ui/form_base.h"

#include <QStringList>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmOpenProject : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmOpenProject(QWidget* parent = nullptr);
    // True when files were chosen; Fpath receives their paths (appended), top to bottom.
    static bool ShowForm(QStringList& Fpath);

    void LoadTree();
    QStringList SelectedPaths() const;
    void BtnOKClick();
    void TreeProDblClick(QTreeWidgetItem* item);

    QTreeWidget* TreePro;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QStringList FResult;
};
