#pragma once
// The bill page's tools for large bills, joined to the project window: the navigation pages
// "套" (unit-price reuse), "查" (find) and "检" (self-check), the bill tree's "工程量乘系以数" and
// the equipment grid's "批量调整". The logic lives in src/items (TPriceReuse, TFindBills,
// TEquipmentBulk, TMainItem); this class gathers the window's state, calls it and shows the
// result.

#include "price_reuse.h"

#include <QObject>
#include <QPointer>

class TFrmMainProject;
class TNavCheckPage;
class TNavFindPage;
class TNavTaoPage;
class TPageBills;

class TBillToolsUi : public QObject {
    Q_OBJECT
public:
    explicit TBillToolsUi(TFrmMainProject* w);
    static TBillToolsUi* of(TFrmMainProject* w);

    TNavTaoPage* tao = nullptr;
    TNavFindPage* find = nullptr;
    TNavCheckPage* check = nullptr;
    AryTitempos FAryPitempos;  // expansion memory of the bill tree, per project code

    // 套
    void cxButton1Click();           // 查找 / 刷新 / entry
    void TreeDTYPRICEDblClick();     // single reuse from this project
    void TreeDTYPRICEODblClick();    // single reuse from the other project
    void BatchReuse(bool other);     // 批量套到清单
    void N204Click();                // 批量自动套用
    bool OpenOther(const QString& path);  // 打开 with the file chosen
    void OtherFind();                // 查找 of the other project
    // 查
    void BitBtn1Click();
    void FindCommand(const QString& caption);
    // 检
    void BitBtn31Click();
    // Bill tree and equipment grid
    void N34Click();   // 工程量乘系以数
    void EquipmentBulk();  // 批量调整
    void N35Click();       // 批量调整系数
    // File dialog of 打开; tests replace it.
    static std::function<QString()> OpenFileHook;

private:
    void reuseFrom(bool other);
    void rebuildTree();
    TPageBills* page() const;
    QPointer<TFrmMainProject> m_w;
};
