#pragma once
// Page "费率/参数设置": the fee parameters as editor rows of a property grid (cxVerticalGrid2)
// and the project's fee table TreeQF with its group bands. Every edit is written at once to the
// project's in-memory copy and marks the window for a full recalculation (NeedCalc).

#include "main_feilv.h"
#include "qf_tree_model.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QTreeView;
class TFrmMainProject;
class TPropertyGrid;

class TPageFeeParams : public QWidget {
    Q_OBJECT
public:
    explicit TPageFeeParams(QWidget* parent = nullptr);

    // The 29 parameter columns of 费率参数设定值, in row order (工程所在地 ... 税金综合税率).
    static const QStringList& RowNames();

    // Editor rows by column name; Edt计划利润率 is row "计划利润率".
    void setRowText(const QString& name, const QString& text);
    QString rowText(const QString& name) const;
    void setRowItems(const QString& name, const QStringList& items);
    QStringList rowItems(const QString& name) const;

    // Filling (OpenAllData and after an import)
    void Loadcanshusheding();  // stored parameters into the rows
    void LoadLibrary();        // library copy, lists (without touching the fee table), TreeQF
    void FillPage() { Loadcanshusheding(); LoadLibrary(); }

    // Handlers of the rows (user edits arrive here through the grid's signals)
    void EditorChanged(const QString& name, const QString& value);    // fixed lists
    void EditorValidated(const QString& name, const QString& value);  // free rows
    // A fee-table cell was edited (TreeQFEditValueChanged + TreeQFEdited).
    void TreeQFEdited(int row, const QString& column);
    // A fee-table cell refused a text that is not a number: says so once the editor has closed,
    // and leaves the focus in this window.
    void TreeQFRefused(int row, const QString& column, const QString& text);

    // PopFeilv
    void N22Click();  // 导出
    void N23Click();  // 导入
    void N59Click();  // 重调取费公式
    void N36Click();  // 复制费率
    void N42Click();  // 粘贴费率

    // The file dialogs of export and import; tests replace it. (save, proposed) -> chosen path
    static std::function<QString(bool save)> FileNameHook;

    TPropertyGrid* cxVerticalGrid2 = nullptr;
    QTreeView* TreeQF = nullptr;
    QTreeView* TreeQFFixed = nullptr;  // the frozen left band over TreeQF (same model and selection)
    QWidget* BandHeader = nullptr;
    QMenu* PopFeilv = nullptr;
    QAction *N22 = nullptr, *N23 = nullptr, *N59 = nullptr, *N36 = nullptr, *N42 = nullptr;

    TFeeEditors Editors;  // what the rows show, as the fee operations use it
    TQfTree QfRows;       // what TreeQF shows
    TQfTreeModel* QfModel = nullptr;

    // The group bands over TreeQF: caption and the TreeQF column names under it.
    static const QList<QPair<QString, QStringList>>& Bands();

private:
    bool m_refusalPending = false;
    TFrmMainProject* owner() const;
    int lenFl() const;
    void showEditors();
    void showTree();
    void syncSelection();
};
