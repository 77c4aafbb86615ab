#include "frm_projectproperties.h"

#include "frm_sel_dyjzgl.h"
#include "frm_sel_yjsgzgl.h"
#include "main_feilv.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "public_var.h"
#include "property_grid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QComboBox* placeList(QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (int i = 0; i <= 8; ++i)
        c->addItem(QString::number(i));
    return c;
}

// A number box that holds up to its places but shows the value's own text (92, not 92.000000).
class TNumberBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double v) const override
    {
        return numfmt::FloatToText(TPublicVar::RoundFloat(v, decimals()));
    }
};

QDoubleSpinBox* number(QWidget* parent, const QString& name, int decimals, double min = -1e12, double max = 1e12)
{
    auto* e = new TNumberBox(parent);
    e->setObjectName(name);
    e->setDecimals(decimals);
    e->setRange(min, max);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

void setListText(QComboBox* c, const QString& text)
{
    const int i = c->findText(text);
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(text);
    else
        c->setCurrentIndex(-1);
}

}  // namespace

TFrmProjectproperties::TFrmProjectproperties(db::Connection& adoocn, QWidget* parent)
    : TFormDBBase(parent), m_con(adoocn)
{
    setWindowTitle(QStringLiteral("项目属性"));
    auto* lay = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    lay->addWidget(Pages);

    // 小数位数
    auto* p1 = new QWidget;
    auto* g1 = new QVBoxLayout(p1);
    auto group = [&](const QString& caption, const QList<QPair<QString, QWidget*>>& rows) {
        auto* box = new QGroupBox(caption, p1);
        auto* f = new QFormLayout(box);
        for (const auto& r : rows)
            f->addRow(r.first, r.second);
        g1->addWidget(box);
    };
    comqd1 = placeList(p1, "comqd1");
    comqd2 = placeList(p1, "comqd2");
    comqd3 = placeList(p1, "comqd3");
    comde1 = placeList(p1, "comde1");
    comde2 = placeList(p1, "comde2");
    comde3 = placeList(p1, "comde3");
    comglj1 = placeList(p1, "comglj1");
    comglj2 = placeList(p1, "comglj2");
    comfl = placeList(p1, "comfl");
    Com总造价 = placeList(p1, "Com总造价");
    Edt限价提示比例1 = number(p1, "Edt限价提示比例1", 6);
    Edt限价提示比例2 = number(p1, "Edt限价提示比例2", 6);
    group(QStringLiteral("清单"), {{QStringLiteral("数量"), comqd1}, {QStringLiteral("综合单价"), comqd2},
                                   {QStringLiteral("金额"), comqd3}});
    group(QStringLiteral("定额"), {{QStringLiteral("工程量"), comde1}, {QStringLiteral("建安单价"), comde2},
                                   {QStringLiteral("各项费用"), comde3}});
    group(QStringLiteral("工料机"), {{QStringLiteral("消耗量"), comglj1}, {QStringLiteral("预算价"), comglj2}});
    group(QStringLiteral("费率"), {{QStringLiteral("费率"), comfl}, {QStringLiteral("工程总造价"), Com总造价}});
    {
        auto* box = new QGroupBox(QStringLiteral("限价提示比例--投标报价生效"), p1);
        auto* f = new QFormLayout(box);
        auto rowOf = [&](QWidget* e, const QString& tail) {
            auto* w = new QWidget(box);
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(e);
            h->addWidget(new QLabel(tail, w));
            return w;
        };
        f->addRow(QStringLiteral("低于限价"), rowOf(Edt限价提示比例1, QStringLiteral("%显示黄色")));
        f->addRow(QStringLiteral("高于限价"), rowOf(Edt限价提示比例2, QStringLiteral("%显示红色")));
        g1->addWidget(box);
    }
    Pages->addTab(p1, QStringLiteral("小数位数"));

    // 计算参数
    auto* p2 = new QWidget;
    auto* f2 = new QFormLayout(p2);
    comhjcalsfs = new QComboBox(p2);
    comhjcalsfs->setObjectName("comhjcalsfs");
    comhjcalsfs->addItems({QStringLiteral("正算"), QStringLiteral("反算")});
    Edtlr = number(p2, "Edtlr", 8, 0, 100);
    Edtsj = number(p2, "Edtsj", 8, 0, 100);
    Edtscjj = number(p2, "Edtscjj", 8, 0, 100);
    Com建管费累进办法 = new QComboBox(p2);
    Com建管费累进办法->setObjectName("Com建管费累进办法");
    Edt建管费累进系数 = number(p2, "Edt建管费累进系数", 6);
    Edt年造价上涨率 = number(p2, "Edt年造价上涨率", 6);
    Edt上涨计费年限 = number(p2, "Edt上涨计费年限", 6);
    Com反算分部单价 = new QComboBox(p2);
    Com反算分部单价->setObjectName("Com反算分部单价");
    Com反算分部单价->addItems({QStringLiteral("是"), QStringLiteral("否")});
    f2->addRow(QStringLiteral("清单合价计算方式"), comhjcalsfs);
    f2->addRow(QStringLiteral("计划利润率"), Edtlr);
    f2->addRow(QStringLiteral("税金综合税率"), Edtsj);
    f2->addRow(QStringLiteral("辅助生产间接费率"), Edtscjj);
    f2->addRow(QStringLiteral("建管费累进办法"), Com建管费累进办法);
    f2->addRow(QStringLiteral("建管费累进系数"), Edt建管费累进系数);
    f2->addRow(QStringLiteral("年造价上涨率"), Edt年造价上涨率);
    f2->addRow(QStringLiteral("上涨计费年限"), Edt上涨计费年限);
    f2->addRow(QStringLiteral("反算分部单价"), Com反算分部单价);
    Pages->addTab(p2, QStringLiteral("计算参数"));

    // 其他取费
    GridOther = new TPropertyGrid;
    GridOther->setObjectName("GridOther");
    GridOther->setCaptionWidth(190);
    const QStringList captions = {QStringLiteral("绿化补助费指标(元/km)"), QStringLiteral("冬季施工增工率(%)"),
                                  QStringLiteral("雨季施工增工率(%)"),     QStringLiteral("夜间施工增工率(%)"),
                                  QStringLiteral("路线公里长(km)"),        QStringLiteral("临时设施用工指标(工日/km)")};
    for (int i = 0; i < 6; ++i) {
        const QString c = TProjectProperties::OtherFeeColumns()[i];
        GridOther->addRow(c, captions[i], (i == 1 || i == 2) ? TPropertyGrid::Ellipsis : TPropertyGrid::Text);
    }
    connect(GridOther, &TPropertyGrid::buttonClicked, this, [this](const QString& name) {
        if (name == QStringLiteral("冬季施工增工率"))
            WinterButtonClick();
        else if (name == QStringLiteral("雨季施工增工率"))
            RainButtonClick();
    });
    Pages->addTab(GridOther, QStringLiteral("其他取费"));

    auto* buttons = new QHBoxLayout;
    BtnDefault = new QPushButton(QStringLiteral("恢复默认值"), this);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BtnDefault);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    lay->addLayout(buttons);
    connect(BtnDefault, &QPushButton::clicked, this, &TFrmProjectproperties::BtnDefaultClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmProjectproperties::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a value box confirms the dialog. Left to itself the dialog would make the first
    // auto-default button (恢复默认值) the default one, and Enter would silently reset the places.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    BtnOK->setAutoDefault(true);
    BtnOK->setDefault(true);

    LoadValues();
}

void TFrmProjectproperties::LoadValues()
{
    Com建管费累进办法->clear();
    Com建管费累进办法->addItems(TMainfeilv::JianguanMethods(m_con));
    const TProjectPropertyValues v = TProjectProperties::Load(m_con);
    QComboBox* places[10] = {comqd1, comqd2, comqd3, comde1, comde2, comde3, comglj1, comglj2, comfl, Com总造价};
    for (int i = 0; i < 10; ++i)
        setListText(places[i], v.places[i]);
    setListText(comhjcalsfs, v.清单合价计算方式);
    Edtlr->setValue(v.计划利润率);
    Edtsj->setValue(v.税金综合税率);
    Edtscjj->setValue(v.辅助生产间接费率);
    setListText(Com建管费累进办法, v.建管费累进办法);
    Edt建管费累进系数->setValue(v.建管费累进系数);
    Edt年造价上涨率->setValue(v.年造价上涨率);
    Edt上涨计费年限->setValue(v.上涨计费年限);
    setListText(Com反算分部单价, v.反算分部单价);
    Edt限价提示比例1->setValue(v.控制价比例1);
    Edt限价提示比例2->setValue(v.控制价比例2);
    const QString texts[6] = {v.绿化补助费指标, v.冬季施工增工率, v.雨季施工增工率,
                              v.夜间施工增工率, v.路线公里长,     v.临时设施用工指标};
    for (int i = 0; i < 6; ++i)
        GridOther->setValue(TProjectProperties::OtherFeeColumns()[i], texts[i]);
    m_机械不变费用系数 = v.机械不变费用系数;
    Pages->setCurrentIndex(0);
}

TProjectPropertyValues TFrmProjectproperties::values() const
{
    TProjectPropertyValues v;
    QComboBox* places[10] = {comqd1, comqd2, comqd3, comde1, comde2, comde3, comglj1, comglj2, comfl, Com总造价};
    for (int i = 0; i < 10; ++i)
        v.places[i] = places[i]->currentText();
    v.清单合价计算方式 = comhjcalsfs->currentText();
    v.计划利润率 = Edtlr->value();
    v.税金综合税率 = Edtsj->value();
    v.辅助生产间接费率 = Edtscjj->value();
    v.机械不变费用系数 = m_机械不变费用系数;
    v.绿化补助费指标 = GridOther->value(QStringLiteral("绿化补助费指标"));
    v.冬季施工增工率 = GridOther->value(QStringLiteral("冬季施工增工率"));
    v.雨季施工增工率 = GridOther->value(QStringLiteral("雨季施工增工率"));
    v.夜间施工增工率 = GridOther->value(QStringLiteral("夜间施工增工率"));
    v.路线公里长 = GridOther->value(QStringLiteral("路线公里长"));
    v.临时设施用工指标 = GridOther->value(QStringLiteral("临时设施用工指标"));
    v.控制价比例1 = Edt限价提示比例1->value();
    v.控制价比例2 = Edt限价提示比例2->value();
    v.建管费累进办法 = Com建管费累进办法->currentText();
    v.建管费累进系数 = Edt建管费累进系数->value();
    v.年造价上涨率 = Edt年造价上涨率->value();
    v.上涨计费年限 = Edt上涨计费年限->value();
    v.反算分部单价 = Com反算分部单价->currentText();
    return v;
}

void TFrmProjectproperties::BtnDefaultClick()
{
    TProjectPropertyValues v;
    TProjectProperties::DefaultPlaces(v);
    QComboBox* places[9] = {comqd1, comqd2, comqd3, comde1, comde2, comde3, comglj1, comglj2, comfl};
    for (int i = 0; i < 9; ++i)
        setListText(places[i], v.places[i]);
}

void TFrmProjectproperties::WinterButtonClick()
{
    QString fl;
    if (TFrmSelDYJZGL::showForm(fl))
        GridOther->setValue(QStringLiteral("冬季施工增工率"), fl);
}

void TFrmProjectproperties::RainButtonClick()
{
    QString fl;
    if (TFrmSelYjSGZGL::ShowForm(fl))
        GridOther->setValue(QStringLiteral("雨季施工增工率"), fl);
}

void TFrmProjectproperties::BtnOKClick()
{
    m_saved = TProjectProperties::Save(m_con, values());
    if (m_saved)
        accept();
}

bool TFrmProjectproperties::showform(db::Connection& adoocn, const QString& /*Ffile*/)
{
    TFrmProjectproperties f(adoocn);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    return f.m_saved || TProjectProperties::Save(adoocn, f.values());
}
