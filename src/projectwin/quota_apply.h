#pragma once
// Applying library quotas in the project window, and the bottom page "定额人材机":
// - a double-click on a quota, machine or mix of the "定" page (or its search list) adds a quota
//   row to the focused bill and applies the item;
// - the quota-number box EdtDe_no, which drops down from the bill tree's 编号 cell: Enter adds
//   and applies the quota of that number;
// - a number typed over the 编号 of a quota row applies that quota to the row;
// - the resource lines of the focused quota with their commands.
// The logic is TdiaoDE / TMainItem's; this class gathers the window's state for it and keeps the
// grids in step. The project window owns one.

#include "main_item.h"

#include <QObject>
#include <QString>
#include <memory>

class QFrame;
class QLineEdit;
class TFrmMainProject;
class TPageDeRcj;
class TTreeList;
class TTreeNode;
struct TDelist;

class TQuotaApply : public QObject {
    Q_OBJECT
public:
    explicit TQuotaApply(TFrmMainProject* w);
    ~TQuotaApply() override;

    TPageDeRcj* page() const { return m_page; }
    QLineEdit* EdtDe_no = nullptr;  // the quota-number box
    QFrame* EdtDe_noPopup = nullptr;

    // Double-click on a node of the browser or the search list.
    void ApplyDeNode(TTreeList& tree, TTreeNode* node);
    // Enter in EdtDe_no.
    void EdtDe_noEnter(const QString& text);
    // The 编号 of a quota row was typed over: the quota of that number is applied to the row.
    // False when no such quota exists; the bill page then saves the number as text.
    bool QuotaNumberEdited(TTreeNode* row);
    // Fills the resource lines of the bill tree's focused quota row (empties them otherwise).
    void FillRcj();
    // The page's commands.
    void AddRcj(int kind);
    void DeleteRcj();
    void StandardConversion();
    void NameButton(int kind);
    void RcjEdited(TTreeNode* line, const QString& column);
    // The places, rates and settings a resource-line command recalculates with.
    TMainItem::TRcjCalcArgs RcjCalcArgs() const;
    // Shows EdtDe_no below a rectangle of the bill tree (global coordinates).
    void ShowDeNoBox(const QRect& below);

    // The quota grid "定额计算" of the bill page, used while quota rows are not shown in the bill
    // tree: quotas are applied into it, and its focused row is the quota the page works on.
    TTreeList& quotaGrid() const;
    // TreeQDDEFocusedNodeChanged: the resource lines of the grid's focused quota, or none.
    void QuotaGridFocusChanged(TTreeNode* focused);

private:
    bool applyList(TDelist& list, TTreeNode* row, TTreeNode* billRow);
    void installPickers();
    double rate(const char* name) const;

    TFrmMainProject* m_w;
    TPageDeRcj* m_page = nullptr;
    TTreeList* m_qdde = nullptr;  // the bill page's, which outlives this object's use of it
};
