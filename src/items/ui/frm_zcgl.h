#pragma once
// "清单范本": the bill-template editor. One template at a time on an in-memory copy: edit the
// rows, tick 新建导入, reorder, clear, import a BillsTree, save. "打开" first writes back what is
// open; closing the window does not save.

#include "db/database.h"
#include "form_base.h"

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TItemTreeBinding;
class TTreeList;

class TFrmZCGL : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmZCGL(QWidget* parent = nullptr);
    static void ShowForm();

    bool OpenFile(const QString& path);  // what the picker returns; false after a message
    void cxButton1Click();               // 打开
    bool cxButton2Click();               // 保存
    void N1Click();                      // 导入
    void N2Click();                      // 清除
    void N3Click();                      // 上移
    void N4Click();                      // 下移
    // The "..." button of 代号: the summary-code picker of the bill page. Until the program sets
    // DaihaoPicker the button stays disabled. The picker receives the cell's code and returns
    // whether the user chose one.
    void TreeQ代号ButtonClick();
    static std::function<bool(QString& code)> DaihaoPicker;
    // The "*.dat" file dialog of 导入; tests replace it.
    static std::function<QString()> ImportFileHook;

    TTreeList& list() const;

    QString Fpath;
    db::Connection AdoCOn;
    QLineEdit* EdtPath;
    QPushButton *cxButton1, *cxButton2;
    QTreeView* TreeQ;
    TItemTreeBinding* TreeQBinding;
    QMenu* PopupMenu1;
    QAction *N1, *N2, *N3, *N4, *N5, *N6;

protected:
    void showEvent(QShowEvent* e) override;
};
