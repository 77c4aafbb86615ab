// Copy and paste of bills, quotas and their side rows; re-mapping of resource codes on paste.

#include "copy_type.h"

#include "items_sql.h"
#include "main_item.h"

#include "message_box.h"
#include "numfmt.h"
#include "progress.h"
#include "public_var.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

using items::key;
using items::pad;
using items::txt;

TCopyBuffers& CopyBuffers()
{
    static TCopyBuffers buffers;
    return buffers;
}

namespace {

const QString kRG = QStringLiteral("清单单价");
const QString kJA = QStringLiteral("建安单价");

bool pasteKind(const QString& k) { return k == kRG || k == kJA; }

db::DataSet read(db::Connection& c, const QString& sql, const QVariantList& params)
{
    db::DataSet ds;
    TPublicVar::GetDataSet(c, sql, &ds, params);
    return ds;
}

QString placeholders(int n)
{
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// The next ORDER_ID of a bill's rows in a table: pasted rows follow the existing ones.
qint64 nextOrder(db::Connection& c, const QString& table, const QString& project_code, const QString& item_code)
{
    return TPublicVar::GetInteger(c,
                                  QStringLiteral("select ifnull(max(cast(ORDER_ID as integer)),0)+1 from %1 "
                                                 "where project_code=? and item_code=?")
                                      .arg(table),
                                  {key(project_code), key(item_code)});
}

QVariant fillEmpty(const QVariant& v, double fill)
{
    if (v.isNull() || txt(v).trimmed().isEmpty())
        return fill;
    return v;
}

QString typeOf(const Tcopytype::TLineTable& t, const Tde_line& line)
{
    return txt(line.values.value(int(t.columns.indexOf(t.typeColumn))));
}

void resetPairs(bool onlyEmpty)
{
    auto set = [onlyEmpty](QString& nd, QString& nc, const QString& d, const QString& c) {
        if (onlyEmpty && !(nd.isEmpty() && nc.isEmpty()))
            return;
        nd = d;
        nc = c;
    };
    TCopyBuffers& b = CopyBuffers();
    for (Tglj& g : b.FAryPglj) {
        set(g.NNN_DE_NO, g.NNN_XIAO_CODE, g.DE_NO, g.XIAO_CODE);
        for (Tjx_item& j : g.FAryPjx_item)
            set(j.NNN_ZC_DE_NO, j.NNN_ZC_XIAO_CODE, j.ZC_DE_NO, j.ZC_XIAO_CODE);
        for (THNT_item& j : g.FAryPHNT_item)
            set(j.NNN_ZC_DE_NO, j.NNN_ZC_XIAO_CODE, j.ZC_DE_NO, j.ZC_XIAO_CODE);
    }
    for (Tde_item& d : b.FAryPde_item)
        for (auto& table : d.lines)
            for (Tde_line& line : table)
                for (TCodePair& p : line.codes)
                    set(p.NNN_DE_NO, p.NNN_XIAO_CODE, p.DE_NO, p.XIAO_CODE);
}

const QString kResourceInsert = QStringLiteral(
    "insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,型号规格,单位,材料类别,预算价,JISHU,GUISHU,"
    "LEIBIE) values(?,?,?,?,?,?,?,?,?,?,?,?,?)");

QVariantList resourceValues(const QString& pc, const Tglj& g, const QString& de, const QString& code)
{
    return {key(pc), key(de), key(code), g.XIAO_TYPE, g.ITEM_NO, g.ITEM_NAME, g.型号规格, g.FUNIT, g.材料类别, g.预算价,
            g.计算基础, g.归属, g.几类费};
}

// The rows of a table that belong to one copied row (the key where clause W).
QString whereKey() { return QStringLiteral(" where PROJECT_CODE=? AND ITEM_CODE=? and ID=?"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Columns

const QStringList& Tcopytype::QuotaColumns()
{
    static const QStringList c = QStringLiteral(
        "ORDER_ID,填清单量,定额编号,定额名称,定额单位,工作内容,单位倍数,量计算式,工程量,取费编号,取费名称,调整状态,锁定定额名称,"
        "工程项目,显示名称,补充定额,orgde_code,setde_name,定额册,合并增运,人工系数,材料系数,机械系数")
                                     .split(QLatin1Char(','));
    return c;
}

const QStringList& Tcopytype::AchengColumns()
{
    static const QStringList c =
        QStringLiteral("ORDER_ID,分摊ID,名称,单位,数量,单价,取费编号,类型,取利润,利润,取税金,税金,金额,备注").split(QLatin1Char(','));
    return c;
}

const QStringList& Tcopytype::QdsbColumns()
{
    static const QStringList c = QStringLiteral(
        "ORDER_ID,编号,名称,规格,单位,设备类型,数量,设备原价,合价,运杂费率,运杂费,保险费率,保险费,安装费率,安装费,非安装费率,"
        "非安装费,设备单价,备注,品牌,制造厂")
                                     .split(QLatin1Char(','));
    return c;
}

const std::vector<Tcopytype::TLineTable>& Tcopytype::LineTables()
{
    auto cols = [](const char* s) { return QString::fromUtf8(s).split(QLatin1Char(',')); };
    static const std::vector<TLineTable> t = {
        {QStringLiteral("清单定额人材机"),
         cols("KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,自定消耗,记忆自定消耗,调整结果,记忆调整结果,定额消耗,ORDER_ID,DXY,"
              "HS_NAME,OLD_DE_NO,OLD_XIAO_CODE,IS增运,装置"),
         {{"DE_NO", "XIAO_CODE"}, {"OLD_DE_NO", "OLD_XIAO_CODE"}},
         QStringLiteral("XIAO_TYPE")},
        {QStringLiteral("清单换算"),
         cols("HS_NO,HS_NAME,HS_GROUPNAME,HS_TYPE,ORDER_ID,HS_MEMO,A_R_XS,A_C_XS,A_J_XS,A_Q_XS,CC_JISHU,CC_BC,CC_DE_CODE,"
              "CC_2_JISHU,CC_2_BC,CC_2_XS,DD_JISHU,DD_BC,DD_XS_JBZ,DD_XS_ZDZ,DD_XS_DJLX,DD_调人工,EE_X_S,EE_X_CODE,EE_D_S,"
              "EE_D_CODE,GG_ZT_JX,GG_PNG_CODE,GG_PNG_GC,K_运输单位,K_步长,K_定额编号,K_基数,K_提示,A_chk,c_Lr,d_lr,e_lr,G_lr,"
              "K_Lr,浮筒管岸管类型,a类系数更改名称"),
         {},
         {}},
        {QStringLiteral("清单定额多选一人材机"),
         cols("KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,UNIT,HS_NAME,ORDER_ID"),
         {{"DE_NO", "XIAO_CODE"}},
         QStringLiteral("XIAO_TYPE")},
        {QStringLiteral("清单AM人材机"),
         cols("HS_NO,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE,CZF,HS_ANMONI"),
         {{"DE_NO", "OLD_XIAO_CODE"}, {"DE_NO", "NEW_XIAO_CODE"}},
         QStringLiteral("XIAO_TYPE")},
        {QStringLiteral("清单内插AM人材机"),
         cols("HS_NO,HS_NAME,DE_NO,OLD_XIAO_CODE,XIAO_TYPE,NEW_XIAO_CODE,CZF,HS_ANMONI"),
         {{"DE_NO", "OLD_XIAO_CODE"}, {"DE_NO", "NEW_XIAO_CODE"}},
         QStringLiteral("XIAO_TYPE")},
        {QStringLiteral("清单增运内插人材机"),
         cols("HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,定额消耗,调整结果,DXY,HS_NAME,OLD_DE_NO,OLD_XIAO_CODE"),
         {{"DE_NO", "XIAO_CODE"}, {"OLD_DE_NO", "OLD_XIAO_CODE"}},
         QStringLiteral("XIAO_TYPE")},
    };
    return t;
}

// ---------------------------------------------------------------------------------------------
// Buffers

void Tcopytype::FreeFAryPde_item()
{
    TCopyBuffers& b = CopyBuffers();
    b.FcopyTreeMitem.clear();
    b.FAryPde_item.clear();
    b.FAryPglj.clear();
    b.FcopyPQDSB_item.clear();
    b.FcopyQDSB_AchengP.clear();
}

// ---------------------------------------------------------------------------------------------
// Copy

void Tcopytype::CopyItem(db::Connection& Adocon, TTreeList& TreeMitem, const QString& PROJECT_CODE,
                         const QString& 路径)
{
    const int cItem = TreeMitem.col(QStringLiteral("ITEM_CODE"));
    const int cId = TreeMitem.col(QStringLiteral("ID"));
    QStringList bills;
    std::vector<TTreeNode*> quotas;
    // Bills whose quota rows the tree does not hold (the quota grid layout shows them below the
    // tree): their quotas come from the database, or the pasted bill would lose its price.
    QStringList quotasNotInTree;
    for (TTreeNode* n : TreeMitem.selection()) {
        if (TMainItem::IsBill(n)) {
            bills << n->text(cItem);
            bool holdsQuotas = false;
            for (int i = 0; i < n->childCount() && !holdsQuotas; ++i)
                holdsQuotas = TMainItem::IsQuota(n->child(i));
            if (!holdsQuotas)
                quotasNotInTree << n->text(cItem);
        } else if (TMainItem::IsQuota(n)) {
            quotas.push_back(n);
        }
    }
    if (bills.isEmpty())
        return;
    FreeFAryPde_item();
    TCopyBuffers& b = CopyBuffers();

    QVariantList params{key(PROJECT_CODE)};
    for (const QString& c : bills)
        params << key(c);
    const db::DataSet ds = read(
        Adocon,
        QStringLiteral("Select ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,量计算式,工程量2,综合单价,限价单价,代号,"
                       "计算公式,专项暂定,暂定类别,单价分析,备注,(select count(*) from 清单设备表 where "
                       "project_code=a.project_code and item_code=a.item_code) as 设备count,(select count(*) from "
                       "清单明细构成项 where project_code=a.project_code and item_code=a.item_code) as 构成count From "
                       "项目清单表 a where PROJECT_CODE=? and item_code in (%1) order by ORDER_ID")
            .arg(placeholders(int(bills.size()))),
        params);
    for (int r = 0; r < ds.rowCount(); ++r) {
        Titem it;
        it.路径 = 路径;
        auto t = [&](const char* c) { return ds.text(r, QString::fromUtf8(c)); };
        it.ITEM_CODE = t("ITEM_CODE");
        it.PARENT_ID = t("PARENT_ID");
        it.LEVE = t("LEVE");
        it.ORDER_ID = t("ORDER_ID");
        it.编号 = t("编号");
        it.名称 = t("名称");
        it.单位 = t("单位");
        it.工程量 = t("工程量");
        it.量计算式 = t("量计算式");
        it.工程量2 = t("工程量2");
        it.综合单价 = t("综合单价");
        it.限价单价 = t("限价单价");
        it.代号 = t("代号");
        it.计算公式 = t("计算公式");
        it.专项暂定 = t("专项暂定");
        it.暂定类别 = t("暂定类别");
        it.单价分析 = t("单价分析");
        it.备注 = t("备注");
        b.FcopyTreeMitem.push_back(it);
        if (ds.number(r, QStringLiteral("设备count")) != 0)
            Copy清单设备表(Adocon, PROJECT_CODE, it.ITEM_CODE, QString());
        if (ds.number(r, QStringLiteral("构成count")) != 0) {
            const db::DataSet ids = read(Adocon,
                                         QStringLiteral("select ID from 清单明细构成项 where project_code=? and "
                                                        "item_code=? order by ORDER_ID,ID"),
                                         {key(PROJECT_CODE), key(it.ITEM_CODE)});
            for (int i = 0; i < ids.rowCount(); ++i)
                Copy清单明细构成项(Adocon, PROJECT_CODE, it.ITEM_CODE, ids.text(i, QStringLiteral("ID")));
        }
    }
    std::vector<std::pair<QString, QString>> toCopy;  // (bill, quota ID)
    for (TTreeNode* q : quotas)
        toCopy.emplace_back(q->text(cItem), q->text(cId));
    for (const QString& bill : quotasNotInTree) {
        const db::DataSet ids = read(Adocon,
                                     QStringLiteral("select ID from 清单定额表 where project_code=? and item_code=? "
                                                    "order by ORDER_ID,ID"),
                                     {key(PROJECT_CODE), key(bill)});
        for (int i = 0; i < ids.rowCount(); ++i)
            toCopy.emplace_back(bill, ids.text(i, QStringLiteral("ID")));
    }
    if (!toCopy.empty()) {
        ProgressScope progress(QStringLiteral("正在复制定额"), int(toCopy.size()));
        for (const auto& [bill, id] : toCopy) {
            Copy清单定额(Adocon, PROJECT_CODE, bill, id, 路径);
            Progress::step();
        }
    }
    for (TTreeNode* n = TreeMitem.last(); n; n = n->getPrev()) {
        if (n->selected() && TMainItem::IsBill(n)) {
            TreeMitem.setFocused(n);
            break;
        }
    }
}

void Tcopytype::Copy清单定额(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                             const QString& ID, const QString& 路径)
{
    const QVariantList w{key(PROJECT_CODE), key(ITEM_CODE), key(ID)};
    const db::DataSet head =
        read(Adocon, QStringLiteral("Select %1 From 清单定额表").arg(QuotaColumns().join(QLatin1Char(','))) + whereKey(), w);
    if (head.rowCount() == 0)
        return;
    Tde_item d;
    d.类型 = kRG;
    d.ITEM_CODE = ITEM_CODE;
    d.ID = ID;
    for (int c = 0; c < QuotaColumns().size(); ++c)
        d.values << head.value(0, c);
    for (const TLineTable& t : LineTables()) {
        std::vector<Tde_line> rows;
        QString order = t.columns.contains(QStringLiteral("ORDER_ID")) ? QStringLiteral(" order by ORDER_ID") : QString();
        const db::DataSet ds = read(
            Adocon, QStringLiteral("Select %1 From %2").arg(t.columns.join(QLatin1Char(',')), t.table) + whereKey() + order, w);
        for (int r = 0; r < ds.rowCount(); ++r) {
            Tde_line line;
            for (int c = 0; c < t.columns.size(); ++c)
                line.values << ds.value(r, c);
            const QString type = typeOf(t, line);
            for (const auto& [deCol, codeCol] : t.pairs) {
                TCodePair p;
                p.DE_NO = txt(line.values.value(int(t.columns.indexOf(deCol))));
                p.XIAO_CODE = txt(line.values.value(int(t.columns.indexOf(codeCol))));
                if (!p.DE_NO.isEmpty() && !p.XIAO_CODE.isEmpty())
                    AddGLJ(Adocon, PROJECT_CODE, p.DE_NO, p.XIAO_CODE, type, 路径);
                line.codes.push_back(p);
            }
            rows.push_back(std::move(line));
        }
        d.lines.push_back(std::move(rows));
    }
    CopyBuffers().FAryPde_item.push_back(std::move(d));
}

// ---------------------------------------------------------------------------------------------
// Resources

bool Tcopytype::hasfind(const QString& DE_NO, const QString& XIAO_CODE, const QString& XIAO_TYPE)
{
    for (const Tglj& g : CopyBuffers().FAryPglj)
        if (g.DE_NO == DE_NO && g.XIAO_CODE == XIAO_CODE && g.XIAO_TYPE == XIAO_TYPE)
            return true;
    return false;
}

void Tcopytype::AddGLJ(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                       const QString& XIAO_CODE, const QString& XIAO_TYPE, const QString& 路径)
{
    if (hasfind(DE_NO, XIAO_CODE, XIAO_TYPE))
        return;
    const QString cols = QStringLiteral(
        "a.DE_NO,a.XIAO_CODE,a.XIAO_TYPE,a.编号,a.名称,a.型号规格,a.单位,a.材料类别,a.预算价,a.JISHU,a.GUISHU,a.LEIBIE");
    auto toGlj = [&](const db::DataSet& ds, int r) {
        Tglj g;
        g.PROJECT_CODE = PROJECT_CODE;
        g.路径 = 路径;
        auto t = [&](const char* c) { return ds.text(r, QString::fromUtf8(c)); };
        g.DE_NO = t("DE_NO");
        g.XIAO_CODE = t("XIAO_CODE");
        g.XIAO_TYPE = t("XIAO_TYPE");
        g.ITEM_NO = t("编号");
        g.ITEM_NAME = t("名称");
        g.型号规格 = t("型号规格");
        g.FUNIT = t("单位");
        g.材料类别 = t("材料类别");
        g.预算价 = ds.number(r, QStringLiteral("预算价"));
        g.计算基础 = t("JISHU");
        g.归属 = t("GUISHU");
        g.几类费 = t("LEIBIE");
        return g;
    };
    const db::DataSet self = read(Adocon,
                                  QStringLiteral("select %1 from 人材机代码 a where project_code=? and de_no=? and "
                                                 "xiao_code=? and xiao_type=?")
                                      .arg(cols),
                                  {key(PROJECT_CODE), key(DE_NO), key(XIAO_CODE), XIAO_TYPE});
    if (self.rowCount() == 0)
        return;
    AryPglj& buf = CopyBuffers().FAryPglj;
    buf.push_back(toGlj(self, 0));
    const size_t at = buf.size() - 1;

    db::DataSet comp;
    if (XIAO_TYPE == QLatin1String("JX"))
        comp = read(Adocon,
                    QStringLiteral("select %1,b.数量,b.单位 as USEUNIT from 人材机代码 a inner join 机械组成 b on "
                                   "(a.project_code=b.project_code and a.de_no=b.zc_de_no and a.xiao_code=b.zc_xiao_code "
                                   "and a.xiao_type=b.zc_xiao_type) where b.project_code=? and b.jx_de_no=? and "
                                   "b.jx_xiao_code=?")
                        .arg(cols),
                    {key(PROJECT_CODE), key(DE_NO), key(XIAO_CODE)});
    else if (XIAO_TYPE == QLatin1String("HNT"))
        comp = read(Adocon,
                    QStringLiteral("select %1,b.数量,b.单位 as USEUNIT from 人材机代码 a inner join 混凝土组成 b on "
                                   "(a.project_code=b.project_code and a.de_no=b.cl_de_no and a.xiao_code=b.cl_xiao_code "
                                   "and a.xiao_type='CL') where b.project_code=? and b.JP_NO=?")
                        .arg(cols),
                    {key(PROJECT_CODE), key(XIAO_CODE)});
    for (int r = 0; r < comp.rowCount(); ++r) {
        Tglj part = toGlj(comp, r);
        Tjx_item j;
        j.ZC_DE_NO = part.DE_NO;
        j.ZC_XIAO_CODE = part.XIAO_CODE;
        j.XIAO_TYPE = part.XIAO_TYPE;
        j.AMOUNT = comp.number(r, QStringLiteral("数量"));
        j.FUNIT = comp.text(r, QStringLiteral("USEUNIT"));
        if (!hasfind(part.DE_NO, part.XIAO_CODE, part.XIAO_TYPE))
            buf.push_back(part);
        if (XIAO_TYPE == QLatin1String("JX"))
            buf[at].FAryPjx_item.push_back(j);
        else
            buf[at].FAryPHNT_item.push_back(j);
    }
}

void Tcopytype::tihuanRCJ(const QString& DE_NO, const QString& XIAO_CODE, const QString& NEW_DE_NO,
                          const QString& NEW_XIAO_CODE, const QString& XIAO_TYPE)
{
    TCopyBuffers& b = CopyBuffers();
    for (Tglj& g : b.FAryPglj) {
        if (g.DE_NO == DE_NO && g.XIAO_CODE == XIAO_CODE && g.XIAO_TYPE == XIAO_TYPE) {
            g.NNN_DE_NO = NEW_DE_NO;
            g.NNN_XIAO_CODE = NEW_XIAO_CODE;
        }
        for (Tjx_item& j : g.FAryPjx_item)
            if (j.ZC_DE_NO == DE_NO && j.ZC_XIAO_CODE == XIAO_CODE && j.XIAO_TYPE == XIAO_TYPE) {
                j.NNN_ZC_DE_NO = NEW_DE_NO;
                j.NNN_ZC_XIAO_CODE = NEW_XIAO_CODE;
            }
        for (THNT_item& j : g.FAryPHNT_item)
            if (j.ZC_DE_NO == DE_NO && j.ZC_XIAO_CODE == XIAO_CODE && XIAO_TYPE == QLatin1String("CL")) {
                j.NNN_ZC_DE_NO = NEW_DE_NO;
                j.NNN_ZC_XIAO_CODE = NEW_XIAO_CODE;
            }
    }
    const auto& tables = LineTables();
    for (Tde_item& d : b.FAryPde_item)
        for (size_t t = 0; t < d.lines.size() && t < tables.size(); ++t)
            for (Tde_line& line : d.lines[t]) {
                if (typeOf(tables[t], line) != XIAO_TYPE)
                    continue;
                for (TCodePair& p : line.codes)
                    if (p.DE_NO == DE_NO && p.XIAO_CODE == XIAO_CODE) {
                        p.NNN_DE_NO = NEW_DE_NO;
                        p.NNN_XIAO_CODE = NEW_XIAO_CODE;
                    }
            }
}

void Tcopytype::SetNewXiao_code(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& 路径, bool FindNew)
{
    TFailureScope once;  // every buffered resource may fail alike
    // A paste that may re-map starts from the records' own codes: the pairs left by a paste into
    // another project must not reach this one.
    resetPairs(!FindNew);
    TCopyBuffers& b = CopyBuffers();
    if (!FindNew || b.FAryPglj.empty())
        return;
    if (b.FAryPglj.front().PROJECT_CODE == PROJECT_CODE && b.FAryPglj.front().路径 == 路径)
        return;

    // The next free code, read when the first resource of the project's own needs one.
    qint64 maxCodeValue = -1;
    auto nextCode = [&]() -> qint64 {
        if (maxCodeValue < 0)
            maxCodeValue = TPublicVar::getMaxID(Adocon, QStringLiteral("人材机代码"), QStringLiteral("XIAO_CODE"),
                                                QStringLiteral(" WHERE PROJECT_CODE=?"), {key(PROJECT_CODE)});
        return maxCodeValue++;
    };
    const QVariant pc = key(PROJECT_CODE);
    auto own = [](const Tglj& g) { return g.DE_NO == QLatin1String("-1"); };
    // A paste checks every buffered resource: the statement is prepared once.
    const QString hasSql = QStringLiteral("select count(*) from 人材机代码 where project_code=? and de_no=? and xiao_code=? "
                                          "and xiao_type=?");
    std::unique_ptr<db::Statement> has;
    auto targetHas = [&](const Tglj& g) {
        const QVariantList v{pc, key(g.DE_NO), key(g.XIAO_CODE), g.XIAO_TYPE};
        try {
            if (!has)
                has = std::make_unique<db::Statement>(Adocon.prepare(hasSql));
            has->reset();
            has->bindAll(v);
            const bool found = has->step() && has->int64(0) > 0;
            has->reset();
            return found;
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("粘贴人材机"), e, hasSql, v);
            return false;
        }
    };

    // A resource of the source's own that the target already has as its own resource, with the
    // same name, 规格, unit and price, is that resource: every paste of the same bills
    // would otherwise add another twin. Those added by this paste count too.
    const QString twinSql = QStringLiteral(
        "select xiao_code from 人材机代码 where project_code=? and de_no=-1 and xiao_type=? and ifnull(名称,'')=? "
        "and ifnull(型号规格,'')=? and ifnull(单位,'')=? and abs(ifnull(预算价,0)-?)<=1e-9*max(1,abs(?)) "
        "order by xiao_code limit 1");
    std::unique_ptr<db::Statement> twin;
    QHash<QString, QString> added;
    auto twinKey = [](const Tglj& g) {
        return QStringList{g.XIAO_TYPE, g.ITEM_NAME, g.型号规格, g.FUNIT, numfmt::FloatToText(g.预算价)}.join(QChar(0x1F));
    };
    auto twinOf = [&](const Tglj& g) -> QString {
        if (const auto it = added.constFind(twinKey(g)); it != added.constEnd())
            return it.value();
        const QVariantList v{pc, g.XIAO_TYPE, g.ITEM_NAME, g.型号规格, g.FUNIT, g.预算价, g.预算价};
        try {
            if (!twin)
                twin = std::make_unique<db::Statement>(Adocon.prepare(twinSql));
            twin->reset();
            twin->bindAll(v);
            const QString code = twin->step() ? db::toText(twin->value(0)) : QString();
            twin->reset();
            return code;
        } catch (const db::Error& e) {
            TPublicVar::ShowFailed(QStringLiteral("粘贴人材机"), e, twinSql, v);
            return {};
        }
    };

    // Materials, labour and other costs first, so that compositions are written with their
    // target codes.
    {
        TSqlBatch batch(Adocon);
        for (size_t i = 0; i < b.FAryPglj.size(); ++i) {
            const Tglj g = b.FAryPglj[i];
            if (g.XIAO_TYPE == QLatin1String("JX") || g.XIAO_TYPE == QLatin1String("HNT"))
                continue;
            if (!own(g)) {
                if (!targetHas(g))
                    batch.add(kResourceInsert, resourceValues(PROJECT_CODE, g, g.DE_NO, g.XIAO_CODE));
                continue;
            }
            QString code = twinOf(g);
            if (code.isEmpty()) {
                code = QString::number(nextCode());
                batch.add(kResourceInsert, resourceValues(PROJECT_CODE, g, QStringLiteral("-1"), code));
                added.insert(twinKey(g), code);
            }
            tihuanRCJ(g.DE_NO, g.XIAO_CODE, QStringLiteral("-1"), code, g.XIAO_TYPE);
        }
        batch.run();
    }
    const QString compSql = QStringLiteral(
        "Insert Into 机械组成(PROJECT_CODE,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
        "values(?,?,?,?,?,?,?,?)");
    {
        TSqlBatch batch(Adocon);
        for (size_t i = 0; i < b.FAryPglj.size(); ++i) {
            if (b.FAryPglj[i].XIAO_TYPE != QLatin1String("JX"))
                continue;
            const Tglj g0 = b.FAryPglj[i];
            if (!own(g0)) {
                if (targetHas(g0))
                    continue;  // the target keeps its own composition
                batch.add(kResourceInsert, resourceValues(PROJECT_CODE, g0, g0.DE_NO, g0.XIAO_CODE));
            } else if (const QString same = twinOf(g0); !same.isEmpty()) {
                // The target's own machine keeps its composition.
                tihuanRCJ(g0.DE_NO, g0.XIAO_CODE, QStringLiteral("-1"), same, g0.XIAO_TYPE);
                continue;
            } else {
                const QString code = QString::number(nextCode());
                batch.add(kResourceInsert, resourceValues(PROJECT_CODE, g0, QStringLiteral("-1"), code));
                added.insert(twinKey(g0), code);
                tihuanRCJ(g0.DE_NO, g0.XIAO_CODE, QStringLiteral("-1"), code, g0.XIAO_TYPE);
            }
            const Tglj& g = b.FAryPglj[i];
            for (const Tjx_item& j : g.FAryPjx_item)
                batch.add(compSql, {pc, key(g.NNN_DE_NO), key(g.NNN_XIAO_CODE), key(j.NNN_ZC_DE_NO),
                                    key(j.NNN_ZC_XIAO_CODE), j.XIAO_TYPE, j.AMOUNT, j.FUNIT});
        }
        batch.run();
    }
    const QString mixSql =
        QStringLiteral("Insert Into 混凝土组成(PROJECT_CODE,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(?,?,?,?,?,?)");
    {
        TSqlBatch batch(Adocon);
        for (size_t i = 0; i < b.FAryPglj.size(); ++i) {
            const Tglj g = b.FAryPglj[i];
            if (g.XIAO_TYPE != QLatin1String("HNT") || !own(g))
                continue;
            QString code = TPublicVar::GetString(Adocon,
                                                 QStringLiteral("select xiao_code from 人材机代码 where project_code=? "
                                                                "and xiao_type='HNT' and 编号=? and 名称=? limit 1"),
                                                 {pc, g.ITEM_NO, g.ITEM_NAME});
            const bool isNew = code.isEmpty();
            const QString fresh = QString::number(nextCode());
            if (isNew) {
                code = fresh;
                // The mix goes in at once: a later mix of the same 编号 and 名称 reuses it.
                batch.add(kResourceInsert, resourceValues(PROJECT_CODE, g, QStringLiteral("-1"), code));
                batch.run();
            }
            tihuanRCJ(g.DE_NO, g.XIAO_CODE, QStringLiteral("-1"), code, g.XIAO_TYPE);
            if (isNew)
                for (const THNT_item& j : b.FAryPglj[i].FAryPHNT_item)
                    batch.add(mixSql, {pc, key(code), key(j.NNN_ZC_DE_NO), key(j.NNN_ZC_XIAO_CODE), j.AMOUNT, j.FUNIT});
        }
        batch.run();
    }
}

// ---------------------------------------------------------------------------------------------
// Paste of quotas

bool Tcopytype::Paste清单定额(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& OLD_ITEM_CODE,
                              const QString& ITEM_CODE, const QString& 路径, bool 强制人材机,
                              std::vector<TMainItem::TPastedDe>* pastedIds)
{
    TCopyBuffers& b = CopyBuffers();
    if (b.FAryPde_item.empty())
        return false;
    if (OLD_ITEM_CODE.isEmpty() && !pasteKind(b.FAryPde_item.front().类型))
        return false;
    if (OLD_ITEM_CODE.isEmpty() && !强制人材机 &&
        TMessageBox::ShowYesNo(QStringLiteral("确定粘贴")) != MsgResult::Yes)
        return false;

    db::Transaction tr(Adocon);
    SetNewXiao_code(Adocon, PROJECT_CODE, 路径, 强制人材机 || OLD_ITEM_CODE.isEmpty());
    qint64 mid = TPublicVar::getMaxID(Adocon, QStringLiteral("清单定额表"), QStringLiteral("ID"),
                                      QStringLiteral(" where project_code=? AND ITEM_CODE=?"),
                                      {key(PROJECT_CODE), key(ITEM_CODE)});
    qint64 order = nextOrder(Adocon, QStringLiteral("清单定额表"), PROJECT_CODE, ITEM_CODE);

    const QStringList& qc = QuotaColumns();
    const QString headSql = QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,%1) values(%2)")
                                .arg(qc.join(QLatin1Char(',')), placeholders(int(qc.size()) + 3));
    const auto& tables = LineTables();
    std::vector<QString> lineSql;
    for (const TLineTable& t : tables)
        lineSql.push_back(QStringLiteral("insert into %1(PROJECT_CODE,ITEM_CODE,ID,%2) values(%3)")
                              .arg(t.table, t.columns.join(QLatin1Char(',')), placeholders(int(t.columns.size()) + 3)));

    TSqlBatch batch(Adocon);
    bool pasted = false;
    for (const Tde_item& d : b.FAryPde_item) {
        if (!pasteKind(d.类型))
            continue;
        if (!OLD_ITEM_CODE.isEmpty() && d.ITEM_CODE != OLD_ITEM_CODE)
            continue;
        QVariantList v{key(PROJECT_CODE), key(ITEM_CODE), mid};
        for (int c = 0; c < qc.size(); ++c) {
            const QString& name = qc[c];
            QVariant x = d.values.value(c);
            if (name == QLatin1String("ORDER_ID"))
                x = pad(order, 4);
            else if (name == QStringLiteral("单位倍数") || name == QStringLiteral("取费编号") || name.endsWith(QStringLiteral("系数")))
                x = fillEmpty(x, 1);
            else if (name == QStringLiteral("工程量"))
                x = fillEmpty(x, 0);
            v << x;
        }
        batch.add(headSql, v);
        for (size_t t = 0; t < tables.size() && t < d.lines.size(); ++t) {
            const TLineTable& tab = tables[t];
            for (const Tde_line& line : d.lines[t]) {
                QVariantList lv = line.values;
                QSet<int> written;
                for (size_t p = 0; p < tab.pairs.size() && p < line.codes.size(); ++p) {
                    const int de = int(tab.columns.indexOf(tab.pairs[p].first));
                    const int code = int(tab.columns.indexOf(tab.pairs[p].second));
                    const TCodePair& cp = line.codes[p];
                    if (cp.DE_NO.isEmpty() && cp.XIAO_CODE.isEmpty())
                        continue;
                    if (!written.contains(de))
                        lv[de] = key(cp.NNN_DE_NO);
                    written.insert(de);
                    lv[code] = key(cp.NNN_XIAO_CODE);
                }
                QVariantList all{key(PROJECT_CODE), key(ITEM_CODE), mid};
                all << lv;
                batch.add(lineSql[t], all);
            }
        }
        if (pastedIds)
            pastedIds->push_back({int(d.ID.toLongLong()), int(mid)});
        ++mid;
        ++order;
        pasted = true;
    }
    batch.run();
    tr.commit();
    return pasted;
}

// ---------------------------------------------------------------------------------------------
// Side rows

namespace {

void copySide(db::Connection& c, const QString& table, const QStringList& cols, const QString& pc,
              const QString& item, const QString& id, std::vector<TQDSB_AchengP>& into)
{
    QString sql = QStringLiteral("Select ITEM_CODE,ID,%1 From %2 where PROJECT_CODE=? AND ITEM_CODE=?")
                      .arg(cols.join(QLatin1Char(',')), table);
    QVariantList params{key(pc), key(item)};
    if (!id.isEmpty()) {
        sql += QStringLiteral(" and ID=?");
        params << key(id);
    }
    sql += QStringLiteral(" order by ORDER_ID,ID");
    const db::DataSet ds = read(c, sql, params);
    for (int r = 0; r < ds.rowCount(); ++r) {
        TQDSB_AchengP row;
        row.ITEM_CODE = ds.text(r, QStringLiteral("ITEM_CODE"));
        row.ID = ds.text(r, QStringLiteral("ID"));
        for (int i = 0; i < cols.size(); ++i)
            row.values << ds.value(r, i + 2);
        into.push_back(row);
    }
}

bool pasteSide(db::Connection& c, const QString& table, const QStringList& cols, const QString& pc,
               const QString& oldItem, const QString& item, const std::vector<TQDSB_AchengP>& rows,
               const std::function<QVariant(const QString&, const QVariant&)>& fill)
{
    if (rows.empty())
        return false;
    if (oldItem.isEmpty() && TMessageBox::ShowYesNo(QStringLiteral("确定粘贴")) != MsgResult::Yes)
        return false;
    db::Transaction tr(c);
    qint64 id = TPublicVar::getMaxID(c, table, QStringLiteral("ID"), QStringLiteral(" where project_code=? AND ITEM_CODE=?"),
                                     {key(pc), key(item)});
    qint64 order = nextOrder(c, table, pc, item);
    const QString sql = QStringLiteral("Insert Into %1(project_code,ITEM_CODE,ID,%2) values(%3)")
                            .arg(table, cols.join(QLatin1Char(',')), placeholders(int(cols.size()) + 3));
    TSqlBatch batch(c);
    bool pasted = false;
    for (const TQDSB_AchengP& r : rows) {
        if (!oldItem.isEmpty() && r.ITEM_CODE != oldItem)
            continue;
        QVariantList v{key(pc), key(item), id++};
        for (int i = 0; i < cols.size(); ++i)
            v << (cols[i] == QLatin1String("ORDER_ID") ? QVariant(pad(order, 4)) : fill(cols[i], r.values.value(i)));
        ++order;
        batch.add(sql, v);
        pasted = true;
    }
    batch.run();
    tr.commit();
    return pasted;
}

}  // namespace

void Tcopytype::Copy清单明细构成项(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                                   const QString& ID)
{
    if (ID.isEmpty())
        return;
    copySide(Adocon, QStringLiteral("清单明细构成项"), AchengColumns(), PROJECT_CODE, ITEM_CODE, ID,
             CopyBuffers().FcopyQDSB_AchengP);
}

bool Tcopytype::Paste清单明细构成项(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& OLD_ITEM_CODE,
                                    const QString& ITEM_CODE)
{
    return pasteSide(Adocon, QStringLiteral("清单明细构成项"), AchengColumns(), PROJECT_CODE, OLD_ITEM_CODE, ITEM_CODE,
                     CopyBuffers().FcopyQDSB_AchengP, [](const QString& c, const QVariant& v) {
                         if (c == QStringLiteral("分摊ID"))
                             return fillEmpty(v, -1);
                         if (c == QStringLiteral("取费编号"))
                             return fillEmpty(v, 1);
                         if (c == QStringLiteral("数量") || c == QStringLiteral("单价") || c == QStringLiteral("利润") ||
                             c == QStringLiteral("税金") || c == QStringLiteral("金额"))
                             return fillEmpty(v, 0);
                         return v;
                     });
}

void Tcopytype::Copy清单设备表(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                               const QString& ID)
{
    copySide(Adocon, QStringLiteral("清单设备表"), QdsbColumns(), PROJECT_CODE, ITEM_CODE, ID,
             CopyBuffers().FcopyPQDSB_item);
}

bool Tcopytype::Paste清单设备表(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& OLD_ITEM_CODE,
                                const QString& ITEM_CODE)
{
    static const QStringList numbers = QStringLiteral(
        "数量,设备原价,合价,运杂费率,运杂费,保险费率,保险费,安装费率,安装费,非安装费率,非安装费,设备单价")
                                           .split(QLatin1Char(','));
    return pasteSide(Adocon, QStringLiteral("清单设备表"), QdsbColumns(), PROJECT_CODE, OLD_ITEM_CODE, ITEM_CODE,
                     CopyBuffers().FcopyPQDSB_item,
                     [](const QString& c, const QVariant& v) { return numbers.contains(c) ? fillEmpty(v, 0) : v; });
}

void Tcopytype::InstallPasteSteps()
{
    TMainItem::TPasteSteps& s = TMainItem::PasteSteps();
    s.SetNewXiao_code = [](db::Connection& c, const QString& pc, const QString& path) {
        SetNewXiao_code(c, pc, path, true);
    };
    s.Paste清单定额 = [](db::Connection& c, const QString& pc, const QString& old, const QString& item,
                         const QString& path) { return Paste清单定额(c, pc, old, item, path, false); };
    s.Paste清单明细构成项 = [](db::Connection& c, const QString& pc, const QString& old, const QString& item) {
        Paste清单明细构成项(c, pc, old, item);
    };
    s.Paste清单设备表 = [](db::Connection& c, const QString& pc, const QString& old, const QString& item) {
        Paste清单设备表(c, pc, old, item);
    };
}
