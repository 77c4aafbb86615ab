#pragma once
// "编辑规费": the five statutory-fee rates of one region and fee standard of a fee-rate library.

#include "db/database.h"
#include "form_base.h"

#include <array>

class QDoubleSpinBox;
class QPushButton;

class TFrmEditGF : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmEditGF(QWidget* parent = nullptr);
    // Shows the rates stored for region and standard; on 确定 writes them (a row is made when the
    // standard has none). True when confirmed and written.
    static bool ShowForm(const QString& diqu, const QString& feilv, db::Connection& ADocon);

    std::array<QDoubleSpinBox*, 5> Edits{};  // 养老保险 失业保险 医疗保险 住房公积金 工伤保险
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    std::array<double, 5> values() const;
    void setValues(const std::array<double, 5>& v);
};
