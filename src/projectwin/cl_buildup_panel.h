#pragma once
// "材料计算": the price build-up of the focused material, shown while its 计算 is "Y". On the
// left the twelve build-up values (the shared property grid), on the right the freight lines
// ("运杂计算", with copy and paste) and the source-price lines ("原价计算"). Every change is
// stored at once, the material prices are recomputed and the material's price in the list
// follows.

#include "page_control.h"

#include <QTabWidget>

class QAction;
class TItemTreeBinding;
class TPageBasePrices;
class TPropertyGrid;
class TTreeList;
class TTreeNode;

class TClBuildUpPanel : public TPageControl {
    Q_OBJECT
public:
    TClBuildUpPanel(TPageBasePrices* page, QWidget* parent);

    TPropertyGrid* cxVerticalGrid1 = nullptr;
    QTabWidget* cxPageControl6 = nullptr;
    TItemTreeBinding* TreeCLYZF = nullptr;
    TItemTreeBinding* TreeCLYJ = nullptr;
    QAction* ToolButton40 = nullptr;  // 运杂 "添加"
    QAction* ToolButton41 = nullptr;  // 运杂 "删除"
    QAction* ToolButton44 = nullptr;  // "复制"
    QAction* ToolButton45 = nullptr;  // "粘贴"
    QAction* ToolButton34 = nullptr;  // 原价 "添加"
    QAction* ToolButton35 = nullptr;  // 原价 "删除"

    TTreeList& yzf() const;
    TTreeList& yj() const;
    // The editor row of a build-up column ("原价" ...): edtcl预算价 ... Edt包装品回收价值.
    static QString EditorName(const QString& column);
    // On a line carried by "自办运输" only 起迄地点, 运输工具, 单位运价 and 权重 are edited.
    static bool YzfCellLocked(const QString& carrier, const QString& column);

    // The focused material changed (nullptr: none): editors and both lists are loaded, the
    // panel shows for a computed material only.
    void Load(TTreeNode* material);
    void EditorValidated(const QString& name, const QString& value);
    void YzfEdited(TTreeNode* line);
    void YjEdited(TTreeNode* line);
    void AddYzf();
    void DeleteYzf();
    void CopyYzf();
    void PasteYzf();
    void AddYj();
    void DeleteYj();

private:
    bool material(QString& de_no, QString& xiao_code) const;
    void showEditors(const QStringList& values);
    // calcCl, the editors again, the material's price in its list.
    void afterChange();
    TPageBasePrices* m_page;
};
