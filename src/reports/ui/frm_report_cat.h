#pragma once
// The category editor "编辑" of the report library: add, rename in place, delete, move. Every
// change is written to the library at once.

#include "db/database.h"
#include "form_base.h"

class QAction;
class QTreeView;
class TItemTreeBinding;
class TTreeList;

class TFrmreport_cat : public TFormDBBase {
    Q_OBJECT
public:
    TFrmreport_cat(db::Connection& conn, QWidget* parent = nullptr);
    static void ShowForm(db::Connection& conn);

    TTreeList& list() const;
    QTreeView* TreeCat;
    QAction* Btn添加;
    QAction* Btn删除;
    QAction* Btn上移;
    QAction* Btn下移;

private:
    db::Connection& FAdocon;
    TItemTreeBinding* m_binding;
};
