#pragma once
// "从Excel导入": loads a sheet of a workbook or pasted text into a grid, lets the user tick rows,
// give columns their roles and recognise levels, and returns the ticked rows as bill records.
// The work is TImportExcel's; the window gathers the user's commands.

#include "form_base.h"
#include "import_excel.h"

#include <QHash>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;
class TItemTreeBinding;

class TFrmImportExcel : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmImportExcel(QWidget* parent = nullptr);
    ~TFrmImportExcel() override;
    // Shows the window; when closed with "导入", items holds one record per ticked row in display
    // order (codes and parents from the level recognition) and true is returned.
    static bool openForm(AryPitem& items);

    // The open-file dialog (tests replace it); an empty name cancels.
    static std::function<QString(QWidget*)> chooseExcelFile;

    TImportExcel& logic() { return m_imp; }

    QTreeView* cxTreeList1;
    QPushButton* cxButton1;  // "全选"
    QPushButton* cxButton2;  // "全消"
    QPushButton* cxButton3;  // "打开"
    QPushButton* cxButton4;  // "切换Sheet页"
    QPushButton* cxButton5;  // "清除未勾选行"
    QPushButton* cxButton6;  // "清除空名称行"
    QPushButton* cxButton7;  // "识别层次"
    QPushButton* cxButton8;  // "导入"
    QComboBox* ComboBox1;    // the current sheet
    QProgressBar* ProgressBar1;
    QMenu* PopupMenu1;       // column roles, and N13 "清除对应关系"
    QMenu* PopupMenu2;       // N14 "选择", N15 "取消选择", N16 "粘贴"
    QAction* N13;
    QAction* N14;
    QAction* N15;
    QAction* N16;
    QAction* roleAction(TImportRole r) const { return m_roleActions.value(int(r)); }
    int SelColIndex = -1;

    // A click on a column header: the role menu for that column (not for the tick column).
    void headerClicked(int column, bool showMenu = true);
    void paste();
    void openFile();
    void switchSheet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSheets();

    TImportExcel m_imp;
    TItemTreeBinding* m_binding = nullptr;
    QHash<int, QAction*> m_roleActions;
};
