#pragma once
// One of the two report trees of the report page: a group box with its tool bar, an optional
// category combo box, and the tree (columns 选择 and 报表名称) shown from its headless list.

#include "report_tree.h"

#include <QGroupBox>
#include <memory>

class QComboBox;
class QToolBar;
class QTreeView;
class TItemTreeBinding;

class TReportTreePanel : public QGroupBox {
    Q_OBJECT
public:
    // project: the project tree (else the library tree, which has the category combo).
    TReportTreePanel(const QString& title, bool project, QWidget* parent = nullptr);

    QToolBar* toolBar() const { return m_toolBar; }
    QComboBox* categories() const { return m_combo; }  // nullptr for the project tree
    QTreeView* view() const { return m_view; }
    TTreeList& list() const;
    TItemTreeBinding* binding() const { return m_binding; }

signals:
    // A tick of the 选择 column changed on this node.
    void tickEdited(TTreeNode* node);
    void nodeDoubleClicked(TTreeNode* node);

private:
    QToolBar* m_toolBar = nullptr;
    QComboBox* m_combo = nullptr;
    QTreeView* m_view = nullptr;
    TItemTreeBinding* m_binding = nullptr;
};
