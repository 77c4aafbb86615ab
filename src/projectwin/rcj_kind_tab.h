#pragma once
// One tab of the base-price page: the list of one resource kind with its toolbar ("添加",
// "补充机械"/"补充配合比", "删除", "使用去向"), the box "只显示定额用到的" and, for materials, the
// search box. The six tabs differ only by the data of their TRcjKind; what the commands do is
// the page's.

#include "rcj_kinds.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLineEdit;
class QSplitter;
class QToolBar;
class TItemTreeBinding;
class TTreeList;

class TRcjKindTab : public QWidget {
    Q_OBJECT
public:
    TRcjKindTab(const TRcjKind& kind, QWidget* parent);

    const TRcjKind& kind() const { return m_kind; }
    TTreeList& list() const;

    QToolBar* Bar = nullptr;
    QAction* ActAdd = nullptr;         // "添加": blank row, labour row or library picker
    QAction* ActSupplement = nullptr;  // "补充机械" / "补充配合比" (机 and 砼 only)
    QAction* ActDelete = nullptr;      // "删除"
    QAction* ActWhereUsed = nullptr;   // "使用去向"
    QCheckBox* CheckOnlyUse = nullptr;  // "只显示定额用到的" (人 材 机 砼)
    QLineEdit* EdtFind = nullptr;       // 材 only (EdtFindCl)
    TItemTreeBinding* Tree = nullptr;   // TreeRG ... TreeJSX
    QSplitter* Split = nullptr;         // the list above, a lower panel below

private:
    TRcjKind m_kind;
};
