#pragma once
// "批量调整定额人材机": the factors of many quota rows scaled at once (by ticked quota, by fee
// class) or towards a target total. The logic is TBatchConversion.

#include "batch_conversion.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TItemTreeBinding;

class TFrmPLHS : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPLHS(const TPlhsArgs& a, QWidget* parent = nullptr);
    // True when an adjustment ran (the caller reloads its bill tree).
    static bool ShowForm(db::Connection& conn, const QString& project_code, const QString& LEN_QD_综合单价,
                         const QString& LEN_QD_金额, const QString& 总造价_LEN, const QString& LEN_DE_工程量,
                         const QString& LEN_DE_建安单价, const QString& LEN_DE_各项费用, const QString& LEN_GLJ_消耗量,
                         const QString& 清单合价计算方式, double 计划利润率, double 税金率);

    QTabWidget* RzPageControl1 = nullptr;
    QLineEdit* Edttotal = nullptr;
    QCheckBox* CheckBox3 = nullptr;  // "全选"
    QCheckBox* CheckBox4 = nullptr;  // "连乘系数 ..."
    QPushButton* BitBtn3 = nullptr;  // "执行调整"
    QPushButton* BitBtn2 = nullptr;  // "关闭"
    QLineEdit* Edtjijia = nullptr;
    QLineEdit* Edtrg = nullptr;
    QLineEdit* Edtcl = nullptr;
    QLineEdit* EdtJX = nullptr;
    TItemTreeBinding* TreeMitem = nullptr;
    TItemTreeBinding* TreeQf = nullptr;
    QLineEdit* EdtMBJ = nullptr;  // "目标价"
    QLineEdit* Edit3 = nullptr;   // "调整结果"
    QPushButton* Button1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TItemTreeBinding* TreeTz = nullptr;
    bool hasHs = false;

    void BitBtn3Click();
    void Button1Click();

private:
    TPlhsArgs m_a;
};
