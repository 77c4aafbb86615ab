#pragma once
// Page "基础单价编制": the resource lists by kind on side tabs (PageRCJ), below the materials
// their price build-up, below the machines and mixes their compositions, and on the right
// where the resource clicked last is used (PageQX). Edits are written at once; the page marks
// the window's NeedCalc where the totals of the bill page go stale.

#include <QWidget>

class QSplitter;
class QTabWidget;
class TClBuildUpPanel;
class TCompositionPanel;
class TFrmMainProject;
class TRcjKindTab;
class TTreeList;
class TTreeNode;
class TWhereUsedPanel;

class TPageBasePrices : public QWidget {
    Q_OBJECT
public:
    explicit TPageBasePrices(QWidget* parent = nullptr);

    QSplitter* SplitterQX = nullptr;  // resource tabs | where-used
    QTabWidget* PageRCJ = nullptr;
    QWidget* Tab人 = nullptr;  // labour
    QWidget* Tab材 = nullptr;  // materials
    QWidget* Tab机 = nullptr;  // machinery
    QWidget* Tab砼 = nullptr;  // mixes
    QWidget* Tab其 = nullptr;  // other costs
    QWidget* Tab一 = nullptr;  // machine first-class costs
    TClBuildUpPanel* PageClitem = nullptr;  // price build-up of the focused material
    TCompositionPanel* JxItems = nullptr;   // composition of the focused machine
    TCompositionPanel* HntItems = nullptr;  // composition of the focused mix
    TWhereUsedPanel* PageQX = nullptr;      // where a resource is used

    TFrmMainProject* owner() const;
    TRcjKindTab* tab(const QString& xiao_type) const;
    TTreeList& list(const QString& xiao_type) const;
    // The kind of the active tab.
    QString activeKind() const;

    // The list of the active tab refilled (the totals are the caller's, AddRCJ).
    void FillActive();
    void Fill(const QString& xiao_type);
    // Commands of the tabs.
    void AddRow(const QString& xiao_type);         // "添加"
    void AddSupplement(const QString& xiao_type);  // "补充机械" / "补充配合比"
    void DeleteRow(const QString& xiao_type);
    void RowEdited(const QString& xiao_type, TTreeNode* row, int column);
    void RowClicked(const QString& xiao_type);  // where-used of the focused row
    void ToggleWhereUsed();
    // Jumps of the where-used tree.
    void QXJump(TTreeNode* row);
    void DWDe(const QString& item_code, const QString& ID);
    void DwJX(const QString& de_no, const QString& xiao_code);
    void DwHNT(const QString& jp_no);

private:
    void addBlank(const QString& xiao_type);
    void focusRow(const QString& xiao_type, const QString& de_no, const QString& xiao_code, bool top);
    TRcjKindTab* m_tabs[6] = {};
};
