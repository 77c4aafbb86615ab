#pragma once
// The settings window "系统设置": auto-save and calculation switches, the unit list, the
// special characters and the colours of the bill tree.

#include "sys_set_data.h"
#include "ui/form_base.h"

#include <array>
#include <functional>

class QColor;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TFrmSysSet : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSysSet(QWidget* parent = nullptr);
    // True when confirmed with "确定" (then everything was written).
    static bool ShowForm();

    void Loadsysset();
    bool SaveSysSet();
    void BtnOKClick();
    void SetColor(int index, int stored);  // a colour field, stored layout
    int Color(int index) const { return FColors[size_t(index)]; }
    void ColorFieldClick(int index);

    // The colour dialog (tests put their own): the chosen colour, or an invalid one.
    static std::function<QColor(QWidget*, const QColor&)> chooseColor;

    QTabWidget* PageControl1;
    QComboBox* ComBakTime;
    QComboBox* ComDay;
    QComboBox* com实时计算;
    QComboBox* ComDemetoItem;
    QComboBox* ComExpExcel;
    QComboBox* ComItemRow;
    QPlainTextEdit* MemoDW;
    QPlainTextEdit* MemoZF;
    std::array<QLabel*, 6> ColorFields{};  // Edt一级分部 ... Edt定额字体
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::array<int, 6> FColors{};
};
