#pragma once
// "选择": the bill-tree column that a column of the clipboard goes into.

#include "form_base.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

class TFrmPasteCol : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmPasteCol(QWidget* parent = nullptr);
    // col: the chosen index (编号, 名称, 综合单价, 量计算式, 工程量, 限单价, 单位, 备注), kept for
    // the next time; hulueDe: "忽略定额行".
    static bool ShowForm(int& col, bool& hulueDe);

    QButtonGroup* RadioGroup;
    QCheckBox* Chk忽略定额行;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    // The column last chosen in this program run.
    static int& lastPastecol();
};
