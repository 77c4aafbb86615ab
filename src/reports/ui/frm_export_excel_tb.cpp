#include "frm_export_excel_tb.h"

#include "export_toexcel_jiangxi.h"
#include "message_box.h"
#include "modal_runner.h"
#include "public_var.h"
#include "file_dialog_folder.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

std::function<QString(QWidget*, const QString&)> TFrmExportExcelTB::chooseSaveFile =
    [](QWidget* parent, const QString& proposal) {
        QFileDialog dlg(parent, QStringLiteral("保存"), TFileDialogFolder::StartIn(proposal),
                        QStringLiteral("Excel 工作簿 (*.xlsx)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("xlsx"));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return TFileDialogFolder::Remember(dlg.selectedFiles().constFirst());
    };

namespace {

QDoubleSpinBox* marginBox(double value)
{
    auto* e = new QDoubleSpinBox;
    e->setRange(0.1, 100);
    e->setDecimals(1);
    e->setSingleStep(0.1);
    e->setValue(value);
    e->setAlignment(Qt::AlignRight);
    return e;
}

}  // namespace

TFrmExportExcelTB::TFrmExportExcelTB(db::Connection& Adocon, const QString& project_code,
                                     const QString& FPROJECT_NAME, QWidget* parent)
    : TFormDBBase(parent), Fadocon(Adocon), Fproject_code(project_code), FPROJECT_NAME(FPROJECT_NAME)
{
    setObjectName(QStringLiteral("FrmExportExcelTB"));
    setWindowTitle(QStringLiteral("导出到excel含公式链接"));
    edt纵_左 = marginBox(2);
    edt纵_右 = marginBox(1.5);
    edt纵_上 = marginBox(1.5);
    edt纵_下 = marginBox(1.5);
    auto* grid = new QGridLayout;
    const QString captions[4] = {QStringLiteral("左边距"), QStringLiteral("右边距"), QStringLiteral("上边距"),
                                 QStringLiteral("下边距")};
    QDoubleSpinBox* boxes[4] = {edt纵_左, edt纵_右, edt纵_上, edt纵_下};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(captions[i]), i, 0);
        grid->addWidget(boxes[i], i, 1);
        grid->addWidget(new QLabel(QStringLiteral("cm")), i, 2);
    }
    EdtExp = new QLineEdit;
    EdtExp->setReadOnly(true);
    BitBtn3 = new QPushButton(QStringLiteral("评标接口(江西)"));
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmExportExcelTB::BitBtn3Click);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(EdtExp);
    lay->addWidget(BitBtn3);
    // Wide enough for the whole caption: the title bar elides it otherwise. The title bar's
    // buttons and icon take about 150 px besides the text, whose font the title bar shares with
    // the dialog's at most one size up.
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    setMinimumWidth(std::max(sizeHint().width(), QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 150));
}

void TFrmExportExcelTB::ShowForm(db::Connection& Adocon, const QString& project_code, const QString& FPROJECT_NAME)
{
    TFrmExportExcelTB f(Adocon, project_code, FPROJECT_NAME);
    ModalRunner::exec(&f);
}

void TFrmExportExcelTB::BitBtn3Click()
{
    const QString path = chooseSaveFile(this, FPROJECT_NAME + QStringLiteral(".xlsx"));
    if (path.trimmed().isEmpty())
        return;
    EdtExp->setText(QStringLiteral("开始导出"));
    BitBtn3->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    TExportToexceljiangxi::Missing missing;
    bool ok = false;
    {
        TWaitScope wait(this);
        ok = TExportToexceljiangxi::ExportToexcel(Fadocon, Fproject_code, path, edt纵_左->value(), edt纵_右->value(),
                                                 edt纵_上->value(), edt纵_下->value(), &error, &missing);
    }
    BitBtn3->setEnabled(true);
    if (!ok) {
        EdtExp->setText(QStringLiteral("导出失败"));
        TMessageBox::ShowMessage(QStringLiteral("导出失败！\n") + error);
        return;
    }
    if (missing.rows.isEmpty()) {
        EdtExp->setText(QStringLiteral("完成导出"));
        return;
    }
    // Written, but not the whole bill: say what is empty rather than report success.
    EdtExp->setText(missing.chaptersFound == 0 ? QStringLiteral("未找到清单的章，各章工作表为空")
                                               : QStringLiteral("已导出，缺少：") + missing.rows.join(QStringLiteral("、")));
    EdtExp->setToolTip(EdtExp->text());
    EdtExp->setCursorPosition(0);
    QString text = missing.chaptersFound == 0
                       ? QStringLiteral("工作簿已写出，但工程量清单中未找到第100章至第700章：清单的顶行（第一行）下应是各章，"
                                        "名称如“第100章 总则”，或编号为100至700。")
                       : QStringLiteral("工作簿已写出，但工程量清单中未找到以下各行，它们在工作簿中为空或为0：");
    text += QStringLiteral("\n未找到：") + missing.rows.join(QStringLiteral("、"));
    TMessageBox::ShowMessage(text);
}
