#pragma once
// "导出到excel含公式链接": asks for the margins and the target file of the bid-evaluation
// workbook and writes it through TExportToexceljiangxi.

#include "db/database.h"
#include "form_base.h"

#include <functional>

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

class TFrmExportExcelTB : public TFormDBBase {
    Q_OBJECT
public:
    TFrmExportExcelTB(db::Connection& Adocon, const QString& project_code, const QString& FPROJECT_NAME,
                      QWidget* parent = nullptr);
    // Shows the dialog modally for a project connection; FPROJECT_NAME is the proposed file name.
    static void ShowForm(db::Connection& Adocon, const QString& project_code, const QString& FPROJECT_NAME);

    // The save dialog (tests replace it): the proposed name in, the chosen path out; empty
    // cancels.
    static std::function<QString(QWidget*, const QString& proposal)> chooseSaveFile;

    QDoubleSpinBox* edt纵_左;
    QDoubleSpinBox* edt纵_右;
    QDoubleSpinBox* edt纵_上;
    QDoubleSpinBox* edt纵_下;
    QLineEdit* EdtExp;    // status line
    QPushButton* BitBtn3;  // "评标接口(江西)"

    // "评标接口(江西)": asks for the file and writes the workbook; a failure is shown and the
    // status line does not say "完成导出".
    void BitBtn3Click();

private:
    db::Connection& Fadocon;
    QString Fproject_code;
    QString FPROJECT_NAME;
};
