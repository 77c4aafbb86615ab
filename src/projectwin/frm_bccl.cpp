#include "frm_bccl.h"

#include "app_paths.h"
#include "file_system_utils.h"
#include "message_box.h"
#include "modal_runner.h"
#include "picker_list.h"
#include "numfmt.h"
#include "public_var.h"
#include "rcj_picks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmBCCL::TFrmBCCL(db::Connection& conn, const QString& project_code, bool tishi, QWidget* parent)
    : TFormDBBase(parent), m_conn(conn), m_pc(project_code), m_tishi(tishi)
{
    setWindowTitle(QStringLiteral("补充材料"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EdtBH = new QLineEdit(this);
    EdtMC = new QLineEdit(this);
    EdtXHGG = new QLineEdit(this);
    ComDanwei = new QComboBox(this);
    ComDanwei->setEditable(true);
    ComDanwei->addItems(TFileSystemUtils::ReadLines(AppPaths::userFile(QStringLiteral("sysdata/单位.ini"))));
    ComDanwei->setCurrentText(QString());
    EdtYSJ = new QLineEdit(this);
    EdtYSJ->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("编号"), EdtBH);
    form->addRow(QStringLiteral("名称"), EdtMC);
    form->addRow(QStringLiteral("型号规格"), EdtXHGG);
    form->addRow(QStringLiteral("单位"), ComDanwei);
    form->addRow(QStringLiteral("预算价"), EdtYSJ);
    lay->addLayout(form);
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmBCCL::BtnOKClick);
}

void TFrmBCCL::BtnOKClick()
{
    const QString name = EdtMC->text().trimmed();
    const QString unit = ComDanwei->currentText().trimmed();
    if (name.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("输入名称！"));
        return;
    }
    if (unit.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("输入单位！"));
        return;
    }
    // A price that is no number never reaches the catalogue.
    bool ok = true;
    if (!EdtYSJ->text().trimmed().isEmpty())
        numfmt::TextToFloat(EdtYSJ->text(), &ok);
    if (!ok) {
        TMessageBox::ShowMessage(QStringLiteral("预算价不是有效的数字！"));
        return;
    }
    if (m_tishi && TRcjPicks::CountMaterial(m_conn, m_pc, name, unit, EdtXHGG->text().trimmed()) != 0) {
        TMessageBox::ShowMessage(QStringLiteral("此材料已经存在"));
        return;
    }
    accept();
}

bool TFrmBCCL::ShowForm(db::Connection& conn, const QString& project_code, QString& de_no, QString& xiao_code,
                        QString& item_no, QString& item_name, QString& funit, QString& XHGG, double& YSJ, bool tishi)
{
    TFrmBCCL f(conn, project_code, tishi);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const QString bh = f.EdtBH->text().trimmed();
    const QString name = f.EdtMC->text().trimmed();
    const QString spec = f.EdtXHGG->text().trimmed();
    const QString unit = f.ComDanwei->currentText().trimmed();
    if (!tishi) {
        QString d, c, u;
        if (TRcjPicks::FindMaterial(conn, project_code, name, unit, spec, d, c, u)) {
            de_no = d;
            xiao_code = c;
            funit = u;
            item_no = bh;
            item_name = name;
            XHGG = spec;
            return true;
        }
    }
    const double price = TPublicVar::RoundFloat(numfmt::TextToFloat(f.EdtYSJ->text()), 8);
    QString code;
    if (!TRcjPicks::AddMaterial(conn, project_code, bh, name, unit, spec, price, code))
        return false;
    de_no = QStringLiteral("-1");
    xiao_code = code;
    item_no = bh;
    item_name = name;
    funit = unit;
    XHGG = spec;
    YSJ = price;
    return true;
}
