#pragma once
// Picker "导入报表文件": shows the tree of a package (held as a checked in-memory copy while the
// picker is open), lets the user tick what to take and fills the report clipboard with it.
// ImportReport runs the whole import of a package into the library or a project.

#include "db/database.h"
#include "form_base.h"
#include "report_package.h"
#include "report_tree.h"

#include <functional>

class QCheckBox;
class QPushButton;
class QTreeView;
class TItemTreeBinding;

class TFrmSelImreport : public TFormDBBase {
    Q_OBJECT
public:
    // old: a package of the older layout (".glreport": no option boxes, ticks do not descend).
    TFrmSelImreport(const QString& Path, bool old = false, QWidget* parent = nullptr);
    // True when confirmed: the clipboard holds the picked nodes; haveqianzi / haveset say whether
    // "含签字栏" / "含报表设置" were ticked, settings holds the package's page settings then.
    static bool ShowForm(const QString& Path, bool& haveqianzi, bool& haveset, TPackageSettings* settings);

    // The open-file dialog of the imports (tests replace it): folder and filter, gives the path.
    static std::function<QString(QWidget*, const QString& dir, const QString& filter)> chooseOpenPath;
    // "导入报表模板" / "从老版本导入报表文件": asks for a package in the package folder, lets the
    // user pick, pastes into target's tree; into a project (proadocon given) the page settings
    // are taken over when ticked. The templates in another format are named afterwards.
    static bool ImportReport(const TReportStore& target, TTreeList& tree, db::Connection* proadocon,
                             QWidget* parent = nullptr);
    static bool ImportReportO(const TReportStore& target, TTreeList& tree, QWidget* parent = nullptr);

    TTreeList& list() const;
    // "确定": at least one ticked report; the settings must be readable when they are taken.
    bool BtnOKClick();

    QTreeView* Tree;
    QCheckBox* Chk全选;
    QCheckBox* CheSet;
    QCheckBox* ChkFoot;
    QPushButton* BtnOK;
    QPushButton* BtnClose;
    TPackageSettings settings;
    QString loadError;  // why the package was refused (empty when it was taken)

protected:
    static bool run(TFrmSelImreport& f, bool& haveqianzi, bool& haveset, TPackageSettings* settings);

private:
    db::Connection Adoreport;  // the package in memory
    bool m_old;
    TItemTreeBinding* m_binding;
};
