#include "rcj_kinds.h"

#include "tree_list.h"

namespace {

TRcjColumn hid(const char* n) { return {QString::fromUtf8(n), {}}; }
TRcjColumn txt(const char* n, const char* c, bool edit = true)
{
    return {QString::fromUtf8(n), QString::fromUtf8(c), -2, edit};
}
TRcjColumn num(const char* n, const char* c, int places, bool edit = true, bool zeroAsEmpty = false)
{
    TRcjColumn col{QString::fromUtf8(n), QString::fromUtf8(c), places, edit};
    col.zeroAsEmpty = zeroAsEmpty;
    return col;
}
TRcjColumn chk(const char* n, const char* c)
{
    TRcjColumn col{QString::fromUtf8(n), QString::fromUtf8(c)};
    col.check = true;
    return col;
}
TRcjColumn pick(const char* n, const char* c, const QStringList& choices)
{
    TRcjColumn col{QString::fromUtf8(n), QString::fromUtf8(c), -2, true};
    col.choices = choices;
    return col;
}

std::vector<TRcjKind> makeKinds()
{
    std::vector<TRcjKind> k;
    k.push_back({QStringLiteral("RG"), QStringLiteral("TreeRG"), QStringLiteral("Tab人"), QStringLiteral("人"), true, true,
                 true,
                 {hid("PROJECT_CODE"), hid("DE_NO"), hid("XIAO_CODE"), hid("XIAO_TYPE"), hid("ORDER_ID"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("单位", "单位"), num("预算价", "预算价", 4),
                  num("消耗量", "总用量", 3, false), txt("备注", "备注")}});
    k.push_back({QStringLiteral("CL"), QStringLiteral("TreeCL"), QStringLiteral("Tab材"), QStringLiteral("材"), true, true,
                 true,
                 {hid("project_code"), hid("de_no"), hid("xiao_code"), hid("xiao_type"), hid("ORDER_ID"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("型号规格", "型号及规格"), txt("单位", "单位"),
                  num("预算价", "预算价", 4), chk("计算", "计算"), chk("主材", "主材"),
                  num("消耗量", "总用量", 3, false), txt("材料类别", "材料类别"), txt("备注", "备注")}});
    k.push_back({QStringLiteral("JX"), QStringLiteral("TreeJX"), QStringLiteral("Tab机"), QStringLiteral("机"), true, false,
                 true,
                 {hid("project_code"), hid("de_no"), hid("xiao_code"), hid("xiao_type"), hid("型号规格"), hid("计算"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("单位", "单位"),
                  // The machine's price comes from its composition: shown, never typed.
                  num("预算价", "预算价", 4, false, true), num("消耗量", "总用量", 4, false, true),
                  num("不变费合计", "不变费合计", 4, false, true), num("机械工合计", "机械工合计", 4, false, true),
                  num("动力燃料合计", "动力燃料合计", 4, false, true), num("养路费", "养路费", 4, false, true),
                  num("可变费合计", "可变费合计", 4, false, true), txt("备注", "备注")}});
    k.push_back({QStringLiteral("HNT"), QStringLiteral("TreeHNT"), QStringLiteral("Tab砼"), QStringLiteral("砼"), true,
                 false, false,
                 {hid("project_code"), hid("de_no"), hid("xiao_code"), hid("xiao_type"), hid("ORDER_ID"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("单位", "单位"), num("预算价", "预算价", 4),
                  num("消耗量", "总用量", 3, false), txt("备注", "备注")}});
    k.push_back({QStringLiteral("QT"), QStringLiteral("TreeQT"), QStringLiteral("Tab其"), QStringLiteral("其"), false,
                 false, true,
                 {hid("project_code"), hid("de_no"), hid("xiao_code"), hid("xiao_type"), hid("ORDER_ID"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("单位", "单位"),
                  pick("JISHU", "计算基数",
                       {QStringLiteral("[人工]"), QStringLiteral("[主要材料]"), QStringLiteral("[主要材料含模板]"),
                        QStringLiteral("[主要材料]+[装置材料]"), QStringLiteral("[主要机械]"),
                        QStringLiteral("[人工]+[机械]"), QStringLiteral("[人工]+[材料]+[机械]"),
                        QStringLiteral("[输入值]")}),
                  pick("GUISHU", "归属", {QStringLiteral("人工"), QStringLiteral("材料"), QStringLiteral("机械")})}});
    k.push_back({QStringLiteral("JSX"), QStringLiteral("TreeJSX"), QStringLiteral("Tab一"), QStringLiteral("一"), false,
                 false, true,
                 {hid("project_code"), hid("de_no"), hid("xiao_code"), hid("xiao_type"), hid("ORDER_ID"),
                  txt("编号", "编号"), txt("名称", "名称"), txt("单位", "单位"), num("预算价", "系数", 6),
                  pick("LEIBIE", "类别", {QStringLiteral("一类费"), QStringLiteral("二类费"), QStringLiteral("三类费")})}});
    return k;
}

}  // namespace

const std::vector<TRcjKind>& TRcjKinds::All()
{
    static const std::vector<TRcjKind> kinds = makeKinds();
    return kinds;
}

const TRcjKind* TRcjKinds::ByType(const QString& xiao_type)
{
    for (const TRcjKind& k : All())
        if (k.xiao_type == xiao_type)
            return &k;
    return nullptr;
}

std::unique_ptr<TTreeList> TRcjKinds::MakeList(const QString& name, const std::vector<TRcjColumn>& columns)
{
    QStringList names;
    for (const TRcjColumn& c : columns)
        names << c.name;
    auto list = std::make_unique<TTreeList>(name, names);
    for (const TRcjColumn& c : columns) {
        if (c.caption.isEmpty())
            list->setColumnVisible(c.name, false);
        else
            list->setColumnCaption(c.name, c.caption);
    }
    return list;
}

std::unique_ptr<TTreeList> TRcjKinds::MakeKindList(const QString& xiao_type)
{
    const TRcjKind* k = ByType(xiao_type);
    return k ? MakeList(k->tree, k->columns) : nullptr;
}

const std::vector<TRcjColumn>& TRcjKinds::JxitemColumns()
{
    static const std::vector<TRcjColumn> c{hid("project_code"), hid("JX_DE_NO"), hid("JX_XIAO_CODE"), hid("ZC_DE_NO"),
                                           hid("ZC_XIAO_CODE"), hid("ZC_XIAO_TYPE"), txt("编号", "编号", false),
                                           txt("名称", "名称", false), txt("单位", "单位"),
                                           num("数量", "数量", 6, true, true), num("单价", "单价", 2, true, true),
                                           num("合价", "合价", 2, false, true)};
    return c;
}

const std::vector<TRcjColumn>& TRcjKinds::HNTitemColumns()
{
    static const std::vector<TRcjColumn> c{hid("project_code"), hid("JP_NO"), hid("CL_DE_NO"), hid("CL_XIAO_CODE"),
                                           txt("编号", "编号", false), txt("名称", "名称", false), txt("单位", "单位"),
                                           num("数量", "数量", 6), num("单价", "单价", 4), num("合价", "合价", 4, false)};
    return c;
}

const std::vector<TRcjColumn>& TRcjKinds::QXColumns()
{
    // The shown columns first: a view draws the tree's indentation in its first column.
    static const std::vector<TRcjColumn> c{txt("编号", "编号", false), txt("名称", "名称", false), hid("DE_NO"),
                                           hid("XIAO_CODE"), hid("类别"), hid("ITEM_CODE"), hid("ID")};
    return c;
}

const QStringList& TRcjKinds::Carriers()
{
    static const QStringList c{QStringLiteral("汽车"),   QStringLiteral("自办运输"), QStringLiteral("马车"),
                               QStringLiteral("手推车"), QStringLiteral("拖拉机"),   QStringLiteral("驴车"),
                               QStringLiteral("火车"),   QStringLiteral("船舶")};
    return c;
}

const std::vector<TRcjColumn>& TRcjKinds::CLYZFColumns()
{
    static const std::vector<TRcjColumn> c{hid("PROJECT_CODE"), hid("DE_NO"), hid("XIAO_CODE"), hid("ID"),
                                           hid("ORDER_ID"), txt("起迄地点", "起迄地点"),
                                           pick("运输工具", "运输工具", Carriers()), num("单位运价", "单位运价", -1),
                                           num("运距", "运距km", -1), num("装卸单价", "装卸单价", -1),
                                           num("装卸次数", "装卸次数", -1), num("其他费用", "其他费用", -1),
                                           num("运价增加率", "运价增加率%", -1), num("权重", "权重", -1)};
    return c;
}

const std::vector<TRcjColumn>& TRcjKinds::CLYJColumns()
{
    static const std::vector<TRcjColumn> c{hid("PROJECT_CODE"), hid("DE_NO"), hid("XIAO_CODE"), hid("ID"),
                                           hid("ORDER_ID"), txt("供应地点", "供应地点"), num("供应价格", "供应价格", -1),
                                           num("权重", "权重", -1)};
    return c;
}
