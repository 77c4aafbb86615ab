#pragma once
// Dialog "导出报表模板": the tree of the library (one category) or of the project with ticks; the
// ticked nodes and their templates, optionally with the project's page settings, go into a new
// package file on "确定".

#include "db/database.h"
#include "form_base.h"
#include "report_tree.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;
class TItemTreeBinding;

class TFrmExportReport : public TFormDBBase {
    Q_OBJECT
public:
    // src: where the tree and templates come from (its key: the library category, empty for all,
    // or the project code); proadocon: the project whose page settings may go along.
    TFrmExportReport(const TReportStore& src, db::Connection* proadocon, QWidget* parent = nullptr);
    static bool ShowForm(const TReportStore& src, db::Connection* proadocon, QWidget* parent = nullptr);
    // The save-file dialog of "保存路径" (tests replace it): the folder, gives the chosen path.
    static std::function<QString(QWidget*, const QString& dir)> chooseSavePath;

    TTreeList& list() const;
    // "确定": checks, asks before replacing a file, writes; true when the package was written.
    bool BtnOKClick();

    QTreeView* Tree;
    QCheckBox* Chk全选;
    QCheckBox* CheSet;
    QLineEdit* EdtPath;
    QPushButton* Btn保存路径;
    QPushButton* BtnOK;
    QPushButton* BtnClose;

private:
    TReportStore Fadocon;
    db::Connection* Fproadocon;
    TItemTreeBinding* m_binding;
};
