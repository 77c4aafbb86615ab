#pragma once
// "费率地区": the regions of a fee-rate library: copy a region with everything it holds, rename
// or delete a user region (double click / 删除), and change their order.

#include "db/database.h"
#include "form_base.h"

class QPushButton;
class QTreeWidget;

class TFrmDiqu : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmDiqu(db::Connection& Adocon, QWidget* parent = nullptr);
    // Fills the list, renumbers it and shows it; the caller reloads its own lists afterwards.
    static void showform(db::Connection& Adocon);

    void FillList(const QString& focusName = {});
    void SaveOrderId();
    void BtnCopyClick();
    void BtnDeleteClick();
    void BtnUpClick();
    void BtnDownClick();
    void RenameFocused();  // the double click
    QString focusedName() const;

    db::Connection& FAdocon;
    QTreeWidget* TreeDiqu;  // 地区, hidden ORDER_ID and 系统项
    QPushButton *BtnCopy, *BtnDelete, *BtnUp, *BtnDown;

private:
    void move(int delta);
};
