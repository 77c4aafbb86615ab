#include "item_trees.h"

namespace ItemTrees {

namespace {

std::unique_ptr<TTreeList> make(const QString& name, const QStringList& cols, const QStringList& hidden)
{
    auto t = std::make_unique<TTreeList>(name, cols);
    for (const QString& h : hidden)
        t->setColumnVisible(h, false);
    return t;
}

}  // namespace

QStringList TreeMitemColumns()
{
    return {QStringLiteral("编号"),     QStringLiteral("名称"),       QStringLiteral("类别"),
            QStringLiteral("单位"),     QStringLiteral("量计算式"),   QStringLiteral("工程量"),
            QStringLiteral("工程量2"),  QStringLiteral("合价"),       QStringLiteral("综合单价"),
            QStringLiteral("限价单价"), QStringLiteral("取费类别"),   QStringLiteral("代号"),
            QStringLiteral("计算公式"), QStringLiteral("暂定类别"),   QStringLiteral("备注"),
            QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),        QStringLiteral("PARENT_ID"),
            QStringLiteral("LEVE"),     QStringLiteral("ORDER_ID"),   QStringLiteral("专项暂定"),
            QStringLiteral("单价分析"), QStringLiteral("定额册"),     QStringLiteral("取费编号"),
            QStringLiteral("颜色")};
}

std::unique_ptr<TTreeList> MakeTreeMitem()
{
    auto t = make(QStringLiteral("TreeMitem"), TreeMitemColumns(),
                  {QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("PARENT_ID"),
                   QStringLiteral("LEVE"), QStringLiteral("ORDER_ID"), QStringLiteral("专项暂定"),
                   QStringLiteral("单价分析"), QStringLiteral("定额册"), QStringLiteral("取费编号"),
                   QStringLiteral("颜色")});
    t->setColumnCaption(QStringLiteral("PARENT_ID"), QStringLiteral("PAR"));
    t->setColumnCaption(QStringLiteral("LEVE"), QStringLiteral("leve"));
    return t;
}

std::unique_ptr<TTreeList> MakeTreeQDDE()
{
    auto t = make(QStringLiteral("TreeQDDE"),
                  {QStringLiteral("定额编号"), QStringLiteral("定额名称"), QStringLiteral("定额单位"),
                   QStringLiteral("量计算式"), QStringLiteral("工程量"), QStringLiteral("建安单价"),
                   QStringLiteral("建安费"), QStringLiteral("取费类别"), QStringLiteral("锁定定额名称"),
                   QStringLiteral("人工费"), QStringLiteral("材料费"), QStringLiteral("机械费"),
                   QStringLiteral("工作内容"), QStringLiteral("综合单价"), QStringLiteral("工料机合计"), QStringLiteral("其他工程费合计"),
                   QStringLiteral("规费"), QStringLiteral("企业管理费"), QStringLiteral("利润"), QStringLiteral("税金"),
                   QStringLiteral("调整状态"), QStringLiteral("填清单量"), QStringLiteral("工程项目"),
                   QStringLiteral("PROJECT_CODE"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                   QStringLiteral("ORDER_ID"), QStringLiteral("取费编号")},
                  {QStringLiteral("PROJECT_CODE"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                   QStringLiteral("ORDER_ID"), QStringLiteral("取费编号")});
    t->setColumnCaption(QStringLiteral("建安单价"), QStringLiteral("单价"));
    t->setColumnCaption(QStringLiteral("建安费"), QStringLiteral("合价"));
    return t;
}

std::unique_ptr<TTreeList> MakeTreeQDA()
{
    return make(QStringLiteral("TreeQDA"),
                {QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                 QStringLiteral("类型"), QStringLiteral("取费类别"), QStringLiteral("取利润"),
                 QStringLiteral("利润"), QStringLiteral("取税金"), QStringLiteral("税金"),
                 QStringLiteral("金额"), QStringLiteral("备注"), QStringLiteral("ITEM_CODE"),
                 QStringLiteral("ID"), QStringLiteral("ORDER_ID"), QStringLiteral("分摊ID"),
                 QStringLiteral("取费编号")},
                {QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("ORDER_ID"),
                 QStringLiteral("分摊ID"), QStringLiteral("取费编号")});
}

std::unique_ptr<TTreeList> MakeTreeQDSB()
{
    return make(QStringLiteral("TreeQDSB"),
                {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"), QStringLiteral("规格"),
                 QStringLiteral("设备类型"), QStringLiteral("设备原价"), QStringLiteral("合价"), QStringLiteral("数量"),
                 QStringLiteral("运杂费率"), QStringLiteral("运杂费"), QStringLiteral("保险费率"),
                 QStringLiteral("保险费"), QStringLiteral("安装费率"), QStringLiteral("安装费"),
                 QStringLiteral("非安装费率"), QStringLiteral("非安装费"), QStringLiteral("品牌"),
                 QStringLiteral("制造厂"), QStringLiteral("备注"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                 QStringLiteral("ORDER_ID")},
                {QStringLiteral("ITEM_CODE"), QStringLiteral("ID"), QStringLiteral("ORDER_ID")});
}

std::unique_ptr<TTreeList> MakeTreeQdFB()
{
    return make(QStringLiteral("TreeQdFB"),
                {QStringLiteral("CHK"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                 QStringLiteral("代号"), QStringLiteral("计算公式"), QStringLiteral("ID"),
                 QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"), QStringLiteral("ORDER_ID")},
                {QStringLiteral("ID"), QStringLiteral("PARENT_ID"), QStringLiteral("LEVE"),
                 QStringLiteral("ORDER_ID")});
}

}  // namespace ItemTrees
