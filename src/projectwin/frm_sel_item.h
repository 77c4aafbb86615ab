#pragma once
// "选择": the target bills of a batch unit-price reuse. Bills are found by name; those without
// quotas start ticked, those with quotas are drawn red.

#include "db/database.h"
#include "form_base.h"

#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TItemTreeBinding;

class TFrmSelItem : public TFormDBBase {
    Q_OBJECT
public:
    TFrmSelItem(db::Connection& Adocon, const QString& project_code, QWidget* parent = nullptr);
    // The ticked bills' ITEM_CODEs are appended to Items, top to bottom.
    static bool ShowForm(db::Connection& Adocon, const QString& project_code, QStringList& Items,
                         const QString& item_name);

    QLineEdit* EdtFinditem = nullptr;
    QPushButton* BtnFind = nullptr;      // "查询"
    QPushButton* BtnUnpriced = nullptr;  // "选择未套定额清单"
    QCheckBox* ChkAll = nullptr;         // "全选"
    QCheckBox* ChkExact = nullptr;       // "完全匹配"
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    TItemTreeBinding* TreeFindItem = nullptr;
    void Find();
    void OkClick();

private:
    db::Connection& m_conn;
    QString m_pc;
};
