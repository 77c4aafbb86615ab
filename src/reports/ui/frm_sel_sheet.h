#pragma once
// "切换Sheet页": picks a sheet of the open workbook by name.

#include "form_base.h"

class QPushButton;
class QTreeWidget;

class TFrmSelSheet : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelSheet(const QStringList& names, QWidget* parent = nullptr);
    // The 0-based index of the chosen sheet when confirmed with a line focused.
    static bool ShowForm(const QStringList& names, int& sheetIndex);

    QTreeWidget* cxTreeList1;  // names, the index in a hidden column
    QPushButton* BtnOK;        // "确定"
    QPushButton* BtnCancel;    // "取消"
    int chosenIndex() const;

private:
    void confirm();
};
