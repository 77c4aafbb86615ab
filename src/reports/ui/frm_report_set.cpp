#include "frm_report_set.h"

#include "create_pro_database.h"
#include "db/data_file.h"
#include "message_box.h"
#include "modal_runner.h"
#include "report_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox* marginBox(double step)
{
    auto* e = new QDoubleSpinBox;
    e->setRange(0, 100);
    e->setDecimals(2);
    e->setSingleStep(step);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QGroupBox* marginGroup(const QString& title, QDoubleSpinBox* const (&boxes)[4])
{
    auto* g = new QGroupBox(title);
    auto* grid = new QGridLayout(g);
    const QString captions[4] = {QStringLiteral("左边距"), QStringLiteral("右边距"), QStringLiteral("上边距"),
                                 QStringLiteral("下边距")};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(captions[i]), i, 0);
        grid->addWidget(boxes[i], i, 1);
        grid->addWidget(new QLabel(QStringLiteral("毫米")), i, 2);
    }
    return g;
}

QString marginText(const QDoubleSpinBox* e)
{
    // The typed text as it stands, so that an emptied box is refused instead of read as 0.
    const QString t = e->cleanText().trimmed();
    return t.isEmpty() ? QString() : QString::number(e->valueFromText(t), 'g', 15);
}

}  // namespace

TFrmReportSet_SLSD::TFrmReportSet_SLSD(db::Connection& conn, const QString& project_code, QWidget* parent)
    : TFormDBBase(parent), m_conn(conn), m_code(project_code)
{
    setObjectName(QStringLiteral("FrmReportSet_SLSD"));
    setWindowTitle(QStringLiteral("报表设置"));
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget;
    pages->addTab(page, QStringLiteral("页边距等设置"));
    auto* lay = new QVBoxLayout(page);

    edt纵_左 = marginBox(1);
    edt纵_右 = marginBox(1);
    edt纵_上 = marginBox(1);
    edt纵_下 = marginBox(1);
    Edt横_左 = marginBox(3);
    edt横_右 = marginBox(3);
    Edt横_上 = marginBox(3);
    Edt横_下 = marginBox(3);
    auto* margins = new QHBoxLayout;
    margins->addWidget(marginGroup(QStringLiteral("纵向报表"), {edt纵_左, edt纵_右, edt纵_上, edt纵_下}));
    margins->addWidget(marginGroup(QStringLiteral("横向报表"), {Edt横_左, edt横_右, Edt横_上, Edt横_下}));
    lay->addLayout(margins);

    // Page numbers: without them no report gets numbered pages, so they are offered here.
    auto* numbers = new QGridLayout;
    // Kept with the dialog though shown nowhere: it holds the setting for Load and the save.
    Com水平居中 = new QComboBox(this);
    Com水平居中->addItems({QStringLiteral("是"), QStringLiteral("否")});
    Com水平居中->setVisible(false);
    ComYema = new QComboBox;
    ComYema->setEditable(true);
    ComYema->addItems({QStringLiteral("无"), QStringLiteral("当前页"), QStringLiteral("-当前页-"),
                       QStringLiteral("第*页/共&页"), QStringLiteral("第*页 共&页")});
    Chk连续页码 = new QCheckBox(QStringLiteral("连续页码"));
    Edt开始页码 = new QSpinBox;
    Edt开始页码->setRange(1, 9999);
    Edt开始页码->setAlignment(Qt::AlignRight);
    numbers->addWidget(new QLabel(QStringLiteral("页码设置")), 0, 0);
    numbers->addWidget(ComYema, 0, 1);
    numbers->addWidget(new QLabel(QStringLiteral("开始页码")), 1, 0);
    numbers->addWidget(Edt开始页码, 1, 1);
    numbers->addWidget(Chk连续页码, 2, 1);
    Chk多路段 = new QCheckBox(QStringLiteral("多路段"));
    numbers->addWidget(Chk多路段, 3, 1);
    lay->addLayout(numbers);

    auto* excel = new QGroupBox(QStringLiteral("Excel导出设置(本电脑生效)"));
    auto* ex = new QHBoxLayout(excel);
    ChkTxthanhuiche = new QCheckBox(QStringLiteral("文本含回车符"));
    Chkm2shangbiao = new QCheckBox(QStringLiteral("m2m3上标"));
    ex->addWidget(ChkTxthanhuiche);
    ex->addWidget(Chkm2shangbiao);
    lay->addWidget(excel);

    BtnOK = new QPushButton(QStringLiteral("确定"));
    BtnClose = new QPushButton(QStringLiteral("关闭"));
    BtnDefault = new QPushButton(QStringLiteral("设置为默认值"));
    BtnDefault->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnDefault);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    auto* top = new QVBoxLayout(this);
    top->addWidget(pages);
    top->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnDefault, &QPushButton::clicked, this, &TFrmReportSet_SLSD::BtnDefaultClick);
}

void TFrmReportSet_SLSD::Load()
{
    TReportSettings s;
    try {
        s = TReportSettingsData::Load(m_conn, m_code);
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e));
    }
    edt纵_左->setValue(s.纵_左);
    edt纵_右->setValue(s.纵_右);
    edt纵_上->setValue(s.纵_上);
    edt纵_下->setValue(s.纵_下);
    Edt横_左->setValue(s.横_左);
    edt横_右->setValue(s.横_右);
    Edt横_上->setValue(s.横_上);
    Edt横_下->setValue(s.横_下);
    Edt开始页码->setValue(s.开始页码);
    Com水平居中->setCurrentIndex(Com水平居中->findText(s.水平居中));
    ComYema->setCurrentText(s.页码设置);
    Chk连续页码->setChecked(s.连续页码 == QStringLiteral("是"));
    Chk多路段->setChecked(s.多路段 == QLatin1String("Y"));
    ChkTxthanhuiche->setChecked(TReportSettingsData::ReadIniFlag(QStringLiteral("文本含回车")));
    Chkm2shangbiao->setChecked(TReportSettingsData::ReadIniFlag(QStringLiteral("m2m3上标")));
}

bool TFrmReportSet_SLSD::Save()
{
    TReportSettings s;
    s.开始页码 = Edt开始页码->value();
    s.水平居中 = Com水平居中->currentText();
    s.页码设置 = ComYema->currentText();
    s.连续页码 = Chk连续页码->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    s.多路段 = Chk多路段->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    const QStringList margins = {marginText(edt纵_左), marginText(edt纵_右), marginText(edt纵_上), marginText(edt纵_下),
                                 marginText(Edt横_左), marginText(edt横_右), marginText(Edt横_上), marginText(Edt横_下)};
    QString error;
    if (!TReportSettingsData::Save(m_conn, m_code, margins, s, &error)) {
        TMessageBox::ShowMessage(error);
        return false;
    }
    TReportSettingsData::WriteIniFlag(QStringLiteral("文本含回车"), ChkTxthanhuiche->isChecked());
    TReportSettingsData::WriteIniFlag(QStringLiteral("m2m3上标"), Chkm2shangbiao->isChecked());
    return true;
}

void TFrmReportSet_SLSD::BtnDefaultClick()
{
    if (TMessageBox::ShowYesNo(QStringLiteral("设置为默认值")) != MsgResult::Yes)
        return;
    if (!Save())
        return;
    QString error;
    if (!TReportSettingsData::SaveDefaults(m_conn, m_code, TCreateProDataBase::ReportDefaultsPath(), &error))
        TMessageBox::ShowMessage(QStringLiteral("保存默认设置失败：") + error);
}

bool TFrmReportSet_SLSD::Showform(db::Connection& conn, const QString& project_code)
{
    TFrmReportSet_SLSD f(conn, project_code);
    f.Load();
    return ModalRunner::exec(&f) == QDialog::Accepted;
}
