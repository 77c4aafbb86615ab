#include "page_fee_params.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

const QStringList& TPageFeeParams::RowNames()
{
    static const QStringList names = {
        QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"),
        QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"),
        QStringLiteral("风沙施工"), QStringLiteral("沿海地区"), QStringLiteral("行车干扰"),
        QStringLiteral("安全施工"), QStringLiteral("临时设施"), QStringLiteral("施工辅助"),
        QStringLiteral("工地转移"), QStringLiteral("养老保险"), QStringLiteral("失业保险"),
        QStringLiteral("医疗保险"), QStringLiteral("住房公积金"), QStringLiteral("工伤保险"),
        QStringLiteral("基本费用"), QStringLiteral("职工探亲"), QStringLiteral("职工取暖"),
        QStringLiteral("财务费用"), QStringLiteral("综合里程"), QStringLiteral("粮食"),
        QStringLiteral("燃料"), QStringLiteral("蔬菜"), QStringLiteral("水"),
        QStringLiteral("计划利润率"), QStringLiteral("税金综合税率"),
    };
    return names;
}

TPageFeeParams::TPageFeeParams(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    cxVerticalGrid2 = new QWidget(split);
    cxVerticalGrid2->setObjectName(QStringLiteral("cxVerticalGrid2"));
    auto* form = new QFormLayout(cxVerticalGrid2);
    for (const QString& name : RowNames()) {
        auto* c = new QComboBox(cxVerticalGrid2);
        c->setEditable(true);
        c->setObjectName(QStringLiteral("Edt") + name);
        form->addRow(name, c);
        m_rows.insert(name, c);
    }
    TreeQF = new QTreeView(split);
    TreeQF->setObjectName(QStringLiteral("TreeQF"));
}

void TPageFeeParams::setRowText(const QString& name, const QString& text)
{
    if (QComboBox* c = m_rows.value(name))
        c->setEditText(text);
}

QString TPageFeeParams::rowText(const QString& name) const
{
    QComboBox* c = m_rows.value(name);
    return c ? c->currentText() : QString();
}

void TPageFeeParams::setRowItems(const QString& name, const QStringList& items)
{
    QComboBox* c = m_rows.value(name);
    if (!c)
        return;
    const QString keep = c->currentText();
    c->clear();
    c->addItems(items);
    c->setEditText(keep);
}
