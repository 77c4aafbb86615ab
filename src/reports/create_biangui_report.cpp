/*
 * Fills the report tables of a project from the bill rows in 项目清单表, their quota lines in 清单定额表,
 * the resource lines in 清单定额人材机 and the resource list in 人材机代码. A builder opens a Batch, clears
 * its target and writes it again, mostly with one large insert from a select followed by updates;
 * table 04 instead resets and recomputes columns of 费率主表. No state passes from one builder to
 * another except through the database, and the order of statements inside a builder matters,
 * because later ones read or correct rows written earlier. Walks down the bill tree go through
 * builders::subtreeCte, whose start row is parameter ?1.
 */
#include "create_biangui_report.h"

#include "builder_support.h"

#include <QStringList>

// Copies the rate parameters and the basic project data into one wide row per matching pair. The
// inner join on project_code means that a project found in only one of the two source tables gives
// no row, and the table then stays empty after the delete.
void TCreateBianguiReport::Create附表03文件属性表(db::Connection& conn)
{
    // Columns of 项目属性表 taken by their own name from 费率参数设定值 (a) ...
    static const QStringList fromParams = {
        QStringLiteral("ID"), QStringLiteral("工程所在地"), QStringLiteral("费率标准"), QStringLiteral("冬季施工"),
        QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("高原施工"), QStringLiteral("风沙施工"),
        QStringLiteral("沿海地区"), QStringLiteral("行车干扰"), QStringLiteral("安全施工"), QStringLiteral("临时设施"),
        QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("养老保险"), QStringLiteral("失业保险"),
        QStringLiteral("医疗保险"), QStringLiteral("住房公积金"), QStringLiteral("工伤保险"), QStringLiteral("基本费用"),
        QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用"), QStringLiteral("综合里程"),
        QStringLiteral("粮食"), QStringLiteral("燃料"), QStringLiteral("蔬菜"), QStringLiteral("水"),
        QStringLiteral("计划利润率"), QStringLiteral("税金综合税率"), QStringLiteral("LEN_QD_数量"),
        QStringLiteral("LEN_QD_综合单价"), QStringLiteral("LEN_QD_金额"), QStringLiteral("LEN_DE_工程量"),
        QStringLiteral("LEN_DE_建安单价"), QStringLiteral("LEN_DE_各项费用"), QStringLiteral("LEN_GLJ_消耗量"),
        QStringLiteral("LEN_GLJ_预算价"), QStringLiteral("LEN_FL"), QStringLiteral("清单合价计算方式"),
        QStringLiteral("养路费文件"), QStringLiteral("机械不变费用系数"), QStringLiteral("辅助生产间接费率"),
        QStringLiteral("绿化补助费指标"), QStringLiteral("冬季施工增工率"), QStringLiteral("雨季施工增工率"),
        QStringLiteral("夜间施工增工率"), QStringLiteral("路线公里长"), QStringLiteral("临时设施用工指标"),
        QStringLiteral("工程类型"), QStringLiteral("公路等级"), QStringLiteral("地形"), QStringLiteral("地区"),
        QStringLiteral("设备购置费率"), QStringLiteral("拆迁补偿费率"), QStringLiteral("研究试验费率"),
        QStringLiteral("前期工作费率"), QStringLiteral("专项评估费率")};
    // ... and from 工程基本信息 (b), some under another name.
    static const QStringList target = {QStringLiteral("项目名称"), QStringLiteral("标段名称"),
                                       QStringLiteral("编制单位"), QStringLiteral("X编制范围"),
                                       QStringLiteral("X编制"),    QStringLiteral("X编制人证号"),
                                       QStringLiteral("X复核"),    QStringLiteral("X复核人证号")};
    // Pairs with target by position, so both lists must keep the same length and order: entry 4
    // puts 编制人 into X编制 and entry 3 puts 编制范围 into X编制范围. Inserting a name into one list alone
    // shifts the later values into wrong columns or breaks the insert.
    static const QStringList source = {QStringLiteral("项目名称"), QStringLiteral("标段名称"),
                                       QStringLiteral("编制单位"), QStringLiteral("编制范围"),
                                       QStringLiteral("编制人"),   QStringLiteral("编制人证号"),
                                       QStringLiteral("复核人"),   QStringLiteral("复核人证号")};
    // An exception before commit() makes the destructor roll back, so the old rows come back
    // instead of a table that was only cleared. When the caller already holds a transaction,
    // neither commit() nor the destructor ends it, and the caller decides.
    builders::Batch batch(conn);
    conn.exec(QStringLiteral("delete from 项目属性表"));
    // The multi-argument arg() fills the four places in a single pass: target columns as %1 and
    // %2, then the same columns read from a and b as %3 and %4. The select list must follow the
    // insert list exactly.
    conn.exec(QStringLiteral("insert into 项目属性表(%1,%2) select %3,%4 from 费率参数设定值 a inner join 工程基本信息 b "
                             "on b.project_code=a.project_code")
                  .arg(fromParams.join(QLatin1Char(',')), target.join(QLatin1Char(',')),
                       builders::prefixed(fromParams, QStringLiteral("a")),
                       builders::prefixed(source, QStringLiteral("b"))));
    batch.commit();
}

#include "numfmt.h"
#include "public_var.h"

#include <QHash>

#include <array>

using builders::Batch;
using builders::key;

namespace {

// The item code of the first bill row (tree order) with a fixed code; empty when none.
QString rowWithCode(db::Connection& conn, const QString& code)
{
    // The code is compared as stored, without the trim and upper case used for the TOTAL row. With
    // duplicates the lowest order_id wins, so repeated runs choose the same row as long as the
    // order codes differ.
    return db::toText(conn.scalar(
        QStringLiteral("select item_code from 项目清单表 where 代号=? order by order_id limit 1"), {code}));
}

// Finds the root by its order code, not by its parent. If no row has that code the result is an
// empty text, which key() passes on as text; an integer parent_id does not equal it, so the tree
// walks started from it find nothing.
QString topRow(db::Connection& conn)
{
    return db::toText(conn.scalar(
        QStringLiteral("select item_code from 项目清单表 where order_id='00000001' order by item_code limit 1")));
}

// "no" text of a number with fixed places, rounded half-up first.
QString fixed(double v, int places) { return QString::number(TPublicVar::RoundFloat(v, places), 'f', places); }

}  // namespace

// Lists bills and their quota lines together in one table, in tree order, with the same nine
// columns for both kinds.
void TCreateBianguiReport::Create原始数据表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 原始数据表"));
    // The letter D between the two order codes places a quota line behind its own bill and before
    // the next one: '00000002' sorts before '00000002D00000001', which sorts before '00000003'.
    // Bill rows have no rate number, so they supply an empty text to keep both halves of the union
    // equally wide.
    conn.exec(QStringLiteral(
        "insert into 原始数据表(编号,名称,单位,工程量,费率编号,备注,order_id,综合单价,合价) "
        "select 编号,名称,单位,工程量,费率编号,备注,order_id,综合单价,合价 from ("
        " select 编号,名称,单位,工程量,'' as 费率编号,备注,order_id,综合单价,合价 from 项目清单表"
        " union all select b.定额编号,b.定额名称,b.定额单位,b.工程量,b.取费编号,b.调整状态,a.order_id||'D'||b.ORDER_ID,"
        " b.建安单价,b.建安费 from 清单定额表 b inner join 项目清单表 a on a.project_code=b.project_code"
        " and a.item_code=b.item_code) order by order_id"));
    batch.commit();
}

// Writes the budget table in stages: bill rows first, then their texts for quantity and unit
// index, then the quota lines, and last the percentages. The quota lines come after the quantity
// loop because that loop updates by ITEM_CODE, which a quota line shares with its bill.
void TCreateBianguiReport::Create表01总预算表(db::Connection& conn)
{
    Batch batch(conn);
    // The project total is the row coded TOTAL in any letter case, as the roll-up and the status
    // bar read it: the shipped templates write it in capitals.
    const double total = db::toNumber(conn.scalar(
        QStringLiteral("select 合价 from 项目清单表 where upper(trim(代号))='TOTAL' order by order_id limit 1")));
    conn.exec(QStringLiteral("delete from 表01总预算表"));
    // The bill code is written into 项, 目, 节 and 细目 alike, and the four updates below blank the
    // columns that do not belong to the row's level. ID -1 marks a bill row, while quota lines
    // carry their own ID.
    conn.exec(QStringLiteral(
        "insert into 表01总预算表(ITEM_CODE,ID,类别,项,目,节,细目,工程或费用名称,单位,工程量,工程量2,预算金额,技术经济指标,"
        "各项费用比例,备注,leve,order_ID,量计算式) select ITEM_CODE,-1,'清单',编号,编号,编号,编号,名称,单位,工程量,工程量2,合价,'',"
        "0,备注,leve,order_id,量计算式 from 项目清单表 order by order_id"));
    // After these four updates a row of level 3 keeps its code only in 目, a row of level 5 or
    // deeper only in 细目, and a row of level 1 in none. They must run before the quota lines are
    // added with leve 9999.
    conn.exec(QStringLiteral("update 表01总预算表 set 项='' where leve<>2"));
    conn.exec(QStringLiteral("update 表01总预算表 set 目='' where leve<>3"));
    conn.exec(QStringLiteral("update 表01总预算表 set 节='' where leve<>4"));
    conn.exec(QStringLiteral("update 表01总预算表 set 细目='' where leve<5"));
    {
        db::DataSet rows = conn.query(QStringLiteral("select ITEM_CODE,工程量,工程量2,预算金额 from 表01总预算表"));
        db::Statement upd = conn.prepare(
            QStringLiteral("update 表01总预算表 set 数量=?,技术经济指标=? where item_code=?"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const double q1 = db::toNumber(rows.value(r, 1));
            const double q2 = db::toNumber(rows.value(r, 2));
            const double amount = db::toNumber(rows.value(r, 3));
            QString qty, index;
            // The quantity text joins both quantities with a slash. With 12.5 and 3 it becomes
            // '12.500/3.000'; with 12.5 alone it is '12.500'.
            if (q1 != 0)
                qty = fixed(q1, 3);
            // When only the second quantity is present, '0.000' stands in front, so 0 and 3 give
            // '0.000/3.000' and the value after the slash is still recognisable as the second one.
            if (q2 != 0)
                qty += (q1 == 0 ? QStringLiteral("0.000") : QString()) + QLatin1Char('/') + fixed(q2, 3);
            // The index needs a first quantity and an amount, which also rules out a division by
            // zero. An amount of 1000 with quantities 12.5 and 4 gives '80.00/250.00'; with a
            // first quantity of 0 the index stays empty even if the second is set.
            if (q1 != 0 && amount != 0) {
                index = fixed(amount / q1, 2);
                if (q2 != 0)
                    index += QLatin1Char('/') + fixed(amount / q2, 2);
            }
            // Nothing to write: 技术经济指标 was already inserted as an empty text, and 数量 keeps what
            // the insert left there.
            if (qty.isEmpty() && index.isEmpty())
                continue;
            upd.bindAll({qty, index, rows.value(r, 0)});
            upd.exec();
        }
    }
    // The order code of a quota line is its bill's code followed by its own, so it sorts directly
    // behind the bill. Here 数量 is the plain quota quantity, not the two-part text that bills get.
    conn.exec(QStringLiteral(
        "insert into 表01总预算表(ITEM_CODE,ID,类别,定额编号,工程或费用名称,单位,工程量,数量,预算金额,技术经济指标,leve,"
        "order_ID,量计算式) select b.ITEM_CODE,b.ID,'定额',b.定额编号,b.定额名称,b.定额单位,b.工程量,b.工程量,b.建安费,"
        "b.建安单价,9999,a.order_id||b.ORDER_ID,b.量计算式 from 清单定额表 b inner join 项目清单表 a on "
        "a.project_code=b.project_code and a.item_code=b.item_code"));
    // Runs after both inserts so that bills and quota lines get their share alike: 250 out of a
    // total of 1000 gives 25. The total is bound as a double, which keeps the division from being
    // done in integers. Without a total the step is skipped, as dividing by zero would give null.
    if (total != 0)
        conn.exec(QStringLiteral("update 表01总预算表 set 各项费用比例=calc_round(预算金额/?*100,2) where 预算金额<>0 "), {total});
    batch.commit();
}

// Builds a matrix of resources against chapters, cut into sheets of eight chapter columns. SEQ_NO
// is the sheet number, and each sheet repeats the complete resource list so that its columns can
// be filled independently of the others.
void TCreateBianguiReport::Create表2工料机数量汇总表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表02工料机数量汇总表"));
    // Only resources with a positive quantity that are not marked 不打印 get a row. The result is
    // read once and reused for each sheet, which gives a resource the same 序号 on all of them.
    const db::DataSet res = conn.query(QStringLiteral(
        "select 名称,单位,编号,预算价,消耗量,DE_NO,XIAO_CODE,XIAO_TYPE,主材 from 人材机代码 where 消耗量>0 and "
        "ifnull(不打印,'')<>'Y' order by rowid"));
    db::Statement insRow = conn.prepare(QStringLiteral(
        "insert into 表02工料机数量汇总表(SEQ_NO,序号,规格名称,单位,代号,预算价,总数量,DE_NO,XIAO_CODE,XIAO_TYPE,主材) "
        "values(?,?,?,?,?,?,?,?,?,?,?)"));
    // Writes one copy of the resource list under sheet number s. It must run before any chapter
    // amount of that sheet is stored, since the amounts are written by update and need the rows to
    // exist.
    auto addSheet = [&](int s) {
        for (int r = 0; r < res.rowCount(); ++r) {
            insRow.bindAll({s, r + 1, res.value(r, 0), res.value(r, 1), res.value(r, 2), res.value(r, 3),
                            res.value(r, 4), res.value(r, 5), res.value(r, 6), res.value(r, 7), res.value(r, 8)});
            insRow.exec();
        }
    };
    // The first sheet is written before the chapters are looked at, so the resource totals are
    // there even when no chapter uses a resource.
    addSheet(1);
    const QString top = topRow(conn);
    // The chapters are the direct children of the top row; deeper bills are added into the chapter
    // above them.
    const db::DataSet chapters = conn.query(
        QStringLiteral("select item_code,名称 from 项目清单表 where parent_id=? order by order_id"), {key(top)});
    // The adjusted consumption per quota unit times the quota's quantity gives the amount used:
    // 0.2 per unit on 50 units counts 10. The parameter ?1 appears in the tree walk and again in
    // the condition, so a single bind serves both.
    db::Statement sums = conn.prepare(builders::subtreeCte() + QStringLiteral(
        "select c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE,sum(c.调整结果*b.工程量) from 清单定额人材机 c inner join 清单定额表 b "
        "on b.project_code=c.project_code and b.item_code=c.item_code and b.id=c.id where c.item_code in "
        "(select item_code from sub) and c.item_code<>?1 group by c.DE_NO,c.XIAO_CODE,c.XIAO_TYPE"));
    // n is the next free chapter column, 1 to 8, on the sheet numbered s. Both advance only for
    // chapters that use resources.
    int n = 1;
    int s = 1;
    for (int ch = 0; ch < chapters.rowCount(); ++ch) {
        // The prepared statement is used again for each chapter and has to be reset before a new
        // value is bound.
        sums.reset();
        sums.bind(1, chapters.value(ch, 0));
        const db::DataSet used = db::DataSet::fetch(sums);
        if (used.isEmpty())
            continue;
        // A new sheet only when a chapter needs a column on it: a ninth chapter, never a ninth
        // column slot that no chapter fills.
        if (n > 8) {
            // With ten chapters in use, the first eight fill columns 1 to 8 of sheet 1. The ninth
            // arrives with n at 9, opens sheet 2 and takes column 1 there, and the tenth takes
            // column 2.
            ++s;
            addSheet(s);
            n = 1;
        }
        // A column name cannot be a bound parameter, so the slot number goes into the SQL text.
        // For the same reason the update below is prepared anew for each chapter, while the values
        // stay bound.
        conn.exec(QStringLiteral("update 表02工料机数量汇总表 set 章名字%1=? where SEQ_NO=?").arg(n),
                  {chapters.value(ch, 1), s});
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 表02工料机数量汇总表 set 章%1=calc_round(?,3) where SEQ_NO=? and DE_NO=? and XIAO_CODE=? and XIAO_TYPE=?")
                                             .arg(n));
        // The sums include resources that the printed list leaves out. For those the update
        // matches no row and changes nothing, so no extra check is needed.
        for (int r = 0; r < used.rowCount(); ++r) {
            upd.bindAll({used.value(r, 3), s, used.value(r, 0), used.value(r, 1), used.value(r, 2)});
            upd.exec();
        }
        ++n;
    }
    batch.commit();
}

// Lists the bills below a root in three kinds: lowest bills as 清单, bills with children as 分部, and
// the quota lines of the lowest bills as 定额. The value of xmlx decides which roots are used, and a
// total row closes the table.
void TCreateBianguiReport::Create表03建筑安装工程费计算表(db::Connection& conn, const QString& xmlx)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表03建筑安装工程费计算表"));
    const QString cte = builders::subtreeCte();
    // The text ends with 'and', so each use must append a condition. ?1 is the root and ?2 the
    // kind written into 类别. Rows without an amount and the TOTAL row are left out. The ifnull
    // around both parts of 直接费 keeps one missing part from making the sum null.
    static const QString billCols = QStringLiteral(
        "insert or ignore into 表03建筑安装工程费计算表(ITEM_CODE,ID,类别,编号,工程名称,单位,工程量,人工费,材料费,机械费,直接工程费,"
        "其他工程费,直接费,间接费,利润,税金,合计,单价,order_id) select a.ITEM_CODE,-1,?2,a.编号,a.名称,a.单位,a.工程量,"
        "a.人工费,a.材料费,a.机械费,a.工料机合计,a.其他工程费合计,ifnull(a.工料机合计,0)+ifnull(a.其他工程费合计,0),"
        "a.间接费,a.利润,a.税金,a.合价,a.综合单价,a.ORDER_ID from 项目清单表 a where a.item_code in "
        "(select item_code from sub) and a.item_code<>?1 and ifnull(a.合价,0)<>0 and upper(trim(ifnull(a.代号,'')))<>'TOTAL' and ");
    // The null filter in the inner select is essential: NOT IN against a list that contains a null
    // is never true in SQL, so a single row without a parent would leave no lowest bills at all.
    // The plain IN of the next statement does not have this problem.
    db::Statement leaves = conn.prepare(cte + billCols + QStringLiteral(
        "a.item_code not in (select parent_id from 项目清单表 where parent_id is not null)"));
    db::Statement parts = conn.prepare(cte + billCols + QStringLiteral(
        "a.item_code in (select parent_id from 项目清单表)"));
    // Takes quota lines only from bills without children. The kind is written in the text here, so
    // this statement has just the one parameter ?1, unlike the two above, and fill() binds it
    // alone.
    db::Statement quotas = conn.prepare(cte + QStringLiteral(
        "insert or ignore into 表03建筑安装工程费计算表(ITEM_CODE,ID,类别,编号,工程名称,单位,工程量,人工费,材料费,机械费,直接工程费,"
        "其他工程费,直接费,间接费,利润,税金,合计,单价,order_id,定额编号) select b.ITEM_CODE,b.ID,'定额','',b.定额名称,"
        "b.定额单位,b.工程量,b.人工费,b.材料费,b.机械费,b.工料机合计,b.其他工程费合计,ifnull(b.工料机合计,0)+"
        "ifnull(b.其他工程费合计,0),b.间接费,b.利润,b.税金,b.建安费,b.建安单价,a.ORDER_ID||b.ORDER_ID,b.定额编号 "
        "from 清单定额表 b inner join 项目清单表 a on a.project_code=b.project_code and a.item_code=b.item_code "
        "where a.item_code in (select item_code from sub) and a.item_code<>?1 and ifnull(b.建安费,0)<>0 and "
        "a.item_code not in (select parent_id from 项目清单表 where parent_id is not null)"));
    // An 'AZ' part inside the 'JZ' part is listed once (insert or ignore keeps the first row).
    auto fill = [&](const QString& root) {
        // A project without a row of the wanted code simply adds nothing for that root.
        if (root.isEmpty())
            return;
        leaves.reset();
        leaves.bindAll({key(root), QStringLiteral("清单")});
        leaves.exec();
        parts.reset();
        parts.bindAll({key(root), QStringLiteral("分部")});
        parts.exec();
        quotas.reset();
        quotas.bind(1, key(root));
        quotas.exec();
    };
    // For these two template kinds the whole tree below the top row is listed. For other kinds
    // only the parts coded JZ and AZ are, and other branches do not enter the table or its totals.
    if (xmlx == QStringLiteral("2003清单范本") || xmlx == QStringLiteral("2009清单范本")) {
        fill(topRow(conn));
    } else {
        fill(rowWithCode(conn, QStringLiteral("JZ")));
        fill(rowWithCode(conn, QStringLiteral("AZ")));
    }
    // Adds up only the 清单 rows. The 分部 rows contain the amounts of the bills below them and the 定额
    // rows split those same bills, so including either would count money more than once. The code
    // '99999999' puts the total behind eight-digit order codes that are lower. Without any such
    // rows one total row with null sums is still written.
    conn.exec(QStringLiteral(
        "insert into 表03建筑安装工程费计算表(ITEM_CODE,ID,类别,工程名称,人工费,材料费,机械费,直接工程费,其他工程费,直接费,"
        "间接费,利润,税金,合计,order_id) select -1,-1,'清单','各项费用合计',sum(人工费),sum(材料费),sum(机械费),"
        "sum(直接工程费),sum(其他工程费),sum(直接费),sum(间接费),sum(利润),sum(税金),sum(合计),'99999999' "
        "from 表03建筑安装工程费计算表 where 类别='清单'"));
    batch.commit();
}

// Collects, for each rate row of 费率主表, the fee amounts of the quotas that use it, and from them
// the base each fee was taken on. It works in place: the rate rows stay and only the 合计 and 单价
// columns change.
void TCreateBianguiReport::Create表04综合费率计算表(db::Connection& conn)
{
    static const QStringList fees = {QStringLiteral("安全施工"), QStringLiteral("养老保险"), QStringLiteral("失业保险"),
                                     QStringLiteral("医疗保险"), QStringLiteral("住房公积"), QStringLiteral("工伤保险")};
    Batch batch(conn);
    const double tax = db::toNumber(conn.scalar(QStringLiteral("select 税金综合税率 from 费率参数设定值 limit 1")));
    // Two lists of assignments are built over the six fees and 税金: one sets both columns to 0, the
    // other sums the fee over the quotas with this rate number. The ifnull turns a sum over
    // nothing but nulls into 0.
    QStringList zero, totals;
    for (const QString& f : fees + QStringList{QStringLiteral("税金")}) {
        zero << f + QStringLiteral("合计=0") << f + QStringLiteral("单价=0");
        totals << QStringLiteral("%1合计=ifnull((select sum(q.%1) from 清单定额表 q where q.取费编号=费率主表.费率编号),0)")
                      .arg(f);
    }
    // Clears the results of an earlier run on all rate rows first, because the next update touches
    // only rates that a quota refers to. A rate that is no longer used would otherwise keep its
    // old amounts.
    conn.exec(QStringLiteral("update 费率主表 set ") + zero.join(QLatin1Char(',')));
    conn.exec(QStringLiteral("update 费率主表 set %1 where 费率编号 in (select 取费编号 from 清单定额表)")
                  .arg(totals.join(QLatin1Char(','))));
    // Despite the column name, 单价 receives the total divided by the rate: a total of 30 at a rate
    // of 1.5 gives 20. This needs a statement of its own after the totals, since an update reads
    // the old values of the row on its right-hand side. A zero or empty rate leaves the 0 set
    // above.
    for (const QString& f : fees)
        conn.exec(QStringLiteral("update 费率主表 set %1单价=%1合计/%1 where ifnull(%1,0)<>0").arg(f));
    // Tax has no rate per row; the one read from 费率参数设定值 divides the tax totals of all rows, and a
    // zero rate leaves their 0.
    if (tax != 0)
        conn.exec(QStringLiteral("update 费率主表 set 税金单价=税金合计/?"), {tax});
    batch.commit();
}

// Lists the fees of the lowest bills below the top row, followed by one total row.
void TCreateBianguiReport::Create表04_1综合费计算表(db::Connection& conn)
{
    // This one list names the target columns, the source columns and the sums of the total row. A
    // name added here must therefore exist both in 项目清单表 and in the report table.
    static const QStringList feeCols = {
        QStringLiteral("冬季施工"), QStringLiteral("雨季施工"), QStringLiteral("夜间施工"), QStringLiteral("安全施工"),
        QStringLiteral("临时设施"), QStringLiteral("施工辅助"), QStringLiteral("工地转移"), QStringLiteral("沿海施工"),
        QStringLiteral("其他工程费1"), QStringLiteral("高原施工"), QStringLiteral("风沙施工"), QStringLiteral("行车干扰"),
        QStringLiteral("其他工程费2"), QStringLiteral("其他工程费合计"), QStringLiteral("定额直接工程费"),
        QStringLiteral("间接费"), QStringLiteral("养老保险"), QStringLiteral("失业保险"), QStringLiteral("医疗保险"),
        QStringLiteral("住房公积"), QStringLiteral("工伤保险"), QStringLiteral("规费"), QStringLiteral("基本费用"),
        QStringLiteral("食品运输"), QStringLiteral("职工探亲"), QStringLiteral("职工取暖"), QStringLiteral("财务费用"),
        QStringLiteral("企业管理费"), QStringLiteral("利润"), QStringLiteral("税金")};
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表04_1综合费计算表"));
    const QString cols = feeCols.join(QLatin1Char(','));
    // Bills with children are excluded, so that the total below can add up the table without
    // counting an amount again at a higher level. Rows without an amount and the TOTAL row are
    // left out as well.
    conn.exec(builders::subtreeCte() +
                  QStringLiteral("insert into 表04_1综合费计算表(ITEM_CODE,编号,名称,单位,工程量,工程量2,%1,ORDER_ID) "
                                 "select a.ITEM_CODE,a.编号,a.名称,a.单位,a.工程量,a.工程量2,%2,a.ORDER_ID from 项目清单表 a "
                                 "where a.item_code in (select item_code from sub) and a.item_code<>?1 and "
                                 "ifnull(a.合价,0)<>0 and upper(trim(ifnull(a.代号,'')))<>'TOTAL' and a.item_code not in (select "
                                 "parent_id from 项目清单表 where parent_id is not null) order by a.order_id")
                      .arg(cols, builders::prefixed(feeCols, QStringLiteral("a"))),
              {key(topRow(conn))});
    QStringList sums;
    for (const QString& c : feeCols)
        sums << QStringLiteral("sum(%1)").arg(c);
    // Reads the table just filled, so it must follow the insert above. The row gets ITEM_CODE -1
    // and an order code that sorts it to the end.
    conn.exec(QStringLiteral("insert into 表04_1综合费计算表(ITEM_CODE,名称,%1,ORDER_ID) select -1,'各项费用合计',%2,"
                             "'99999999' from 表04_1综合费计算表")
                  .arg(cols, sums.join(QLatin1Char(','))));
    batch.commit();
}

// Writes the equipment rows first, then corrects their installation price, then adds subtotals for
// the bills that own equipment and for their ancestors. The subtotals are computed from the
// equipment rows in this table, so they have to come last.
void TCreateBianguiReport::Create表05设备工器具购置表含分部(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表05设备工器具购置表含分部"));
    // Unit columns come from the rates, total columns from the stored amounts. An original price
    // of 1000 with 3 percent freight and 0.5 percent insurance gives 30, 5 and a delivered price
    // of 1035. A missing part counts as 0 in the delivered sums. Both order codes are padded to
    // eight characters so that they compare correctly as text once joined.
    conn.exec(QStringLiteral(
        "insert into 表05设备工器具购置表含分部(ITEM_CODE,ID,ORDER_ID,编号,名称,单位,数量,品牌,制造厂,出厂价_单价,运杂费_单价,"
        "保险费_单价,工地交货_单价,出厂价_合价,运杂费_合价,保险费_合价,工地交货_合价,安装费_单价,总价,备注) "
        "select b.ITEM_CODE,b.ID,%1||%2,b.编号,b.名称,b.单位,b.数量,b.品牌,b.制造厂,b.设备原价,b.设备原价*b.运杂费率/100,"
        "b.设备原价*b.保险费率/100,ifnull(b.设备原价,0)+ifnull(b.设备原价*b.运杂费率/100,0)+"
        "ifnull(b.设备原价*b.保险费率/100,0),b.设备原价*b.数量,b.运杂费,b.保险费,ifnull(b.设备原价*b.数量,0)+"
        "ifnull(b.运杂费,0)+ifnull(b.保险费,0),b.设备原价*b.安装费率/100,b.合价,b.备注 from 清单设备表 b inner join "
        "项目清单表 a on a.project_code=b.project_code and a.item_code=b.item_code")
                  .arg(builders::pad8(QStringLiteral("a.order_id")), builders::pad8(QStringLiteral("b.order_id"))));
    // Adds the unit prices of the quotas on the same bill to the installation price of each
    // equipment row. It runs while the table holds equipment rows only; after the subtotals it
    // would write an installation price into those too.
    conn.exec(QStringLiteral(
        "update 表05设备工器具购置表含分部 set 安装费_单价=ifnull(安装费_单价,0)+ifnull((select sum(q.综合单价) from "
        "清单定额表 q where q.item_code=表05设备工器具购置表含分部.ITEM_CODE),0)"));
    // The template takes the order code as %1, the choice of equipment rows as %2 and the choice
    // of bills as %3. Subtotals carry ID -1, and 'e.ID<>-1' keeps them out of the sums, so an
    // ancestor adds equipment and not other subtotals. Its two uses exclude each other in %3, so
    // no bill is selected by both.
    static const QString subtotal = QStringLiteral(
        "insert into 表05设备工器具购置表含分部(ITEM_CODE,ID,ORDER_ID,编号,名称,单位,备注,parent_id,出厂价_合价,运杂费_合价,"
        "保险费_合价,工地交货_合价,总价) select p.ITEM_CODE,-1,%1,p.编号,p.名称,p.单位,p.备注,p.parent_id,"
        "(select sum(e.出厂价_合价) from 表05设备工器具购置表含分部 e where e.ID<>-1 and %2),"
        "(select sum(e.运杂费_合价) from 表05设备工器具购置表含分部 e where e.ID<>-1 and %2),"
        "(select sum(e.保险费_合价) from 表05设备工器具购置表含分部 e where e.ID<>-1 and %2),"
        "(select sum(e.工地交货_合价) from 表05设备工器具购置表含分部 e where e.ID<>-1 and %2),"
        "(select sum(e.总价) from 表05设备工器具购置表含分部 e where e.ID<>-1 and %2) from 项目清单表 p where %3");
    // The padded code of a bill is the start of its equipment rows' codes, so the subtotal sorts
    // ahead of them: '00000002' before '0000000200000001'.
    const QString pad = builders::pad8(QStringLiteral("p.order_id"));
    // The bills with equipment: the sums of their own equipment rows.
    conn.exec(subtotal.arg(pad, QStringLiteral("e.ITEM_CODE=p.ITEM_CODE"),
                           QStringLiteral("p.item_code in (select item_code from 清单设备表)")));
    // Every ancestor below the top level: the sums of all equipment in its sub-tree, at any
    // depth (pairs ancestor/bill, so a parent cycle ends the walk).
    conn.exec(QStringLiteral("with recursive up(anc,bill) as (select a.parent_id,a.item_code from 项目清单表 a where "
                             "a.item_code in (select item_code from 清单设备表) union select p.parent_id,up.bill from up "
                             "inner join 项目清单表 p on p.item_code=up.anc) ") +
              subtotal.arg(pad, QStringLiteral("e.ITEM_CODE in (select bill from up where up.anc=p.item_code)"),
                           QStringLiteral("p.item_code in (select anc from up) and p.parent_id<>-1 and "
                                          "p.item_code not in (select item_code from 清单设备表)")));
    batch.commit();
}

// Lists the branch under the row coded QT and then the QT row itself. Without such a row the table
// is left empty.
void TCreateBianguiReport::Create表06工程建设其他费用(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表06工程建设其他费用"));
    const QString qt = rowWithCode(conn, QStringLiteral("QT"));
    if (!qt.isEmpty()) {
        conn.exec(builders::subtreeCte() + QStringLiteral(
                      "insert into 表06工程建设其他费用(ITEM_CODE,序号,名称,计算式,金额,备注,ORDER_ID) select a.ITEM_CODE,"
                      "a.编号,a.名称,a.计算公式,a.合价,a.计算公式,a.ORDER_ID from 项目清单表 a where a.item_code in "
                      "(select item_code from sub) and a.item_code<>?1 order by a.order_id"),
                  {key(qt)});
        // Removes descendants whose amount is zero; a null amount is not equal to 0 and stays. The
        // QT row is inserted only after this step, so it remains in the table even when its own
        // amount is zero.
        conn.exec(QStringLiteral("delete from 表06工程建设其他费用 where 金额=0"));
        conn.exec(QStringLiteral("insert into 表06工程建设其他费用(ITEM_CODE,序号,名称,计算式,金额,备注,ORDER_ID) select "
                                 "ITEM_CODE,编号,名称,计算公式,合价,计算公式,ORDER_ID from 项目清单表 where item_code=?"),
                  {key(qt)});
    }
    batch.commit();
}

// Fills a pair of tables: M holds each distinct supplementary quota once, D the resources of those
// quotas. The two are linked by ITEM_CODE and ID, so D can only be filled after M.
void TCreateBianguiReport::Create附表02补充定额表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 补充定额表M"));
    conn.exec(QStringLiteral("delete from 补充定额表D"));
    // Each distinct quota takes the key of its first row in table order (the bare columns of a
    // min() aggregate come from the row that holds the minimum).
    conn.exec(QStringLiteral(
        "insert into 补充定额表M(ITEM_CODE,ID,定额编号,定额名称,定额单位) select ITEM_CODE,ID,定额编号,定额名称,定额单位 "
        "from (select ITEM_CODE,ID,定额编号,定额名称,定额单位,min(rowid) from 清单定额表 where 补充定额='Y' group by "
        "定额编号,定额名称,定额单位) order by 定额编号"));
    // One line per resource code (a resource listed twice in one quota keeps its first line).
    conn.exec(QStringLiteral(
        "insert or ignore into 补充定额表D(ITEM_CODE,ID,代号,名称,单位,型号规格,Y调整结果,D定额消耗,定额单价,市场单价,ORDER_ID) "
        "select c.ITEM_CODE,c.ID,d.编号,d.名称,d.单位,d.型号规格,c.调整结果,c.定额消耗,c.单价,c.单价,c.ORDER_ID from "
        "补充定额表M m inner join 清单定额人材机 c on c.item_code=m.ITEM_CODE and c.id=m.ID inner join 人材机代码 d on "
        "d.project_code=c.project_code and d.de_no=c.de_no and d.xiao_code=c.xiao_code and d.xiao_type=c.xiao_type "
        "order by c.rowid"));
    // If no supplementary quota exists, both tables get one blank row with the shared key -1, -1,
    // so neither is empty and the two still match.
    if (db::toNumber(conn.scalar(QStringLiteral("select count(*) from 补充定额表M"))) == 0) {
        conn.exec(QStringLiteral("insert into 补充定额表M(ITEM_CODE,ID) values(-1,-1)"));
        conn.exec(QStringLiteral("insert into 补充定额表D(ITEM_CODE,ID,代号) values(-1,-1,' ')"));
    }
    batch.commit();
}

namespace {

// The resources of table 07, in its three blocks: labour and materials not marked 不打印,
// then every machine with a quantity (a machine marked 不打印 is still listed).
db::DataSet priceList(db::Connection& conn)
{
    // The callers read the result by position: columns 0 to 6 are code, name, unit, model, price,
    // remark and quantity. A change to this select list has to be carried into both builders of
    // table 07. The row id as second sort key keeps the stored order within a block.
    return conn.query(QStringLiteral(
        "select 编号,名称,单位,型号规格,预算价,备注,消耗量 from (select 编号,名称,单位,型号规格,预算价,备注,消耗量,"
        "(case xiao_type when 'RG' then 1 when 'CL' then 2 else 3 end) as blk,rowid as rid from 人材机代码 where "
        "ifnull(消耗量,0)<>0 and ((xiao_type in ('RG','CL') and ifnull(不打印,'')<>'Y') or xiao_type='JX')) "
        "order by blk,rid"));
}

}  // namespace

// Puts two resources side by side in each table row, odd ones in the columns ending in 1 and even
// ones in those ending in 2.
void TCreateBianguiReport::Create表07工料机单价汇总表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表07工料机单价汇总表"));
    const db::DataSet res = priceList(conn);
    db::Statement ins = conn.prepare(QStringLiteral(
        "insert into 表07工料机单价汇总表(ID,序号1,编号1,名称1,单位1,型号规格1,市场单价1,备注1,消耗量1) "
        "values(?,?,?,?,?,?,?,?,?)"));
    db::Statement upd = conn.prepare(QStringLiteral(
        "update 表07工料机单价汇总表 set 序号2=?,编号2=?,名称2=?,单位2=?,型号规格2=?,市场单价2=?,备注2=?,消耗量2=? "
        "where ID=?"));
    for (int r = 0; r < res.rowCount(); ++r) {
        const int n = r + 1;
        // Integer division pairs the numbers: 1 and 2 give row 1, 3 and 4 give row 2, 5 gives row
        // 3.
        const int id = (n + 1) / 2;
        // An odd number opens the row and the even number after it completes the same row by
        // update, so the list has to be walked in order. With an odd count the right half of the
        // last row stays unfilled.
        if (n % 2 == 1) {
            ins.bindAll({id, n, res.value(r, 0), res.value(r, 1), res.value(r, 2), res.value(r, 3), res.value(r, 4),
                         res.value(r, 5), res.value(r, 6)});
            ins.exec();
        } else {
            upd.bindAll({n, res.value(r, 0), res.value(r, 1), res.value(r, 2), res.value(r, 3), res.value(r, 4),
                         res.value(r, 5), res.value(r, 6), id});
            upd.exec();
        }
    }
    batch.commit();
}

// The same price list with one resource per row; ID and 序号1 are both the running number.
void TCreateBianguiReport::Create表07工料机单价汇总表1(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表07工料机单价汇总表1"));
    const db::DataSet res = priceList(conn);
    db::Statement ins = conn.prepare(QStringLiteral(
        "insert into 表07工料机单价汇总表1(ID,序号1,编号1,名称1,单位1,型号规格1,市场单价1,备注1,消耗量1) "
        "values(?,?,?,?,?,?,?,?,?)"));
    for (int r = 0; r < res.rowCount(); ++r) {
        ins.bindAll({r + 1, r + 1, res.value(r, 0), res.value(r, 1), res.value(r, 2), res.value(r, 3),
                     res.value(r, 4), res.value(r, 5), res.value(r, 6)});
        ins.exec();
    }
    batch.commit();
}

// Builds the readable formula of one freight line; it calculates nothing itself. With rate 2,
// distance 30, increase 10, loading 3 times 4, other 5, gross factor 1.1 and weight 0.6 the text
// grows from '2*30' over '2*30(1+10%)+3*4+5' to '((2*30(1+10%)+3*4+5)*1.1)*0.6'.
QString TCreateBianguiReport::FreightFormula(const QString& tool, const QString& storedFormula, double unitRate,
                                             double distance, double increase, double loadPrice,
                                             double loadTimes, double other, double grossFactor, double weight)
{
    using numfmt::FloatToText;
    // Own transport shows the formula stored with the line as it is; neither the gross factor nor
    // the weight is added to it.
    if (tool == QStringLiteral("自办运输"))
        return storedFormula;
    QString f;
    if (unitRate != 0 || distance != 0)
        f = FloatToText(unitRate) + QLatin1Char('*') + FloatToText(distance);
    if (increase != 0)
        f += QStringLiteral("(1+") + FloatToText(increase) + QStringLiteral("%)");
    // The product is tested, so the loading term appears only if both the price and the number of
    // loadings differ from 0.
    if (loadPrice * loadTimes != 0)
        f += QLatin1Char('+') + FloatToText(loadPrice) + QLatin1Char('*') + FloatToText(loadTimes);
    if (other != 0)
        f += QLatin1Char('+') + FloatToText(other);
    // A factor of 0 stands for no gross weight and a factor of 1 would change nothing, so both are
    // left out. The brackets make the factor apply to the whole sum built so far.
    if (grossFactor != 0 && grossFactor != 1)
        f = QLatin1Char('(') + f + QStringLiteral(")*") + FloatToText(grossFactor);
    // Applied last, so the weight covers the gross factor too. Only a weight of exactly 1 is left
    // out; a weight of 0 is shown as '*0'.
    if (weight != 1)
        f = QLatin1Char('(') + f + QStringLiteral(")*") + FloatToText(weight);
    return f;
}

// Inserts the materials with their prices first, then walks them one by one to describe how their
// freight is made up, and finally scales the unit freight by the gross factor.
void TCreateBianguiReport::Create表09材料预算单价计算表(db::Connection& conn)
{
    using numfmt::FloatToText;
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表09材料预算单价计算表"));
    // Takes only resources of type CL whose 计算 is 'Y'. The combined price uses the freight as it
    // stands in 人材机代码: a price of 100, a gross weight of 1.2 and a freight of 10 give 112. The
    // later scaling of 单位运费 does not change that sum.
    conn.exec(QStringLiteral(
        "insert into 表09材料预算单价计算表(DE_NO,XIAO_CODE,代号,规格名称,单位,原价,毛重系数,单位运费,原价运费合计,场外运输率,"
        "场外运输费,采购保管率,采购保管费,预算单价,总用量) select DE_NO,XIAO_CODE,编号,名称,单位,原价,单位毛重,单位运费,"
        "ifnull(原价,0)+ifnull(单位毛重,0)*ifnull(单位运费,0),场外运输损耗率,场外运输损耗,采购及保管费率,采购及保管费,预算价,"
        "消耗量 from 人材机代码 where XIAO_TYPE='CL' and 计算='Y' order by 编号"));
    // The rows were inserted in order of 编号, so reading them by rowid makes the running number
    // assigned below follow the codes.
    const db::DataSet mats =
        conn.query(QStringLiteral("select DE_NO,XIAO_CODE,毛重系数 from 表09材料预算单价计算表 order by rowid"));
    db::Statement lines = conn.prepare(QStringLiteral(
        "select 起迄地点,运输工具,权重,运距,计算公式,单位运价,运价增加率,装卸单价,装卸次数,其他费用 from 材料运杂费计算表 "
        "where DE_NO=? and XIAO_CODE=? order by rowid"));
    db::Statement upd = conn.prepare(QStringLiteral(
        "update 表09材料预算单价计算表 set 序号=?,起讫地点=?,运杂费构成说明=?,运输方式比重运距=? where DE_NO=? and XIAO_CODE=?"));
    for (int m = 0; m < mats.rowCount(); ++m) {
        const double factor = db::toNumber(mats.value(m, 2));
        lines.reset();
        lines.bindAll({mats.value(m, 0), mats.value(m, 1)});
        QStringList places, formulas, modes;
        while (lines.step()) {
            const QString tool = lines.text(1);
            const double weight = lines.real(2);
            const double distance = lines.real(3);
            places << lines.text(0);
            // The gross factor belongs to the material and is the same for its lines, while the
            // weight is the share of the single line.
            formulas << FreightFormula(tool, lines.text(4), lines.real(5), distance, lines.real(6), lines.real(7),
                                       lines.real(8), lines.real(9), factor, weight);
            // The distance is shown only for hired transport: '自办运输/0.4' against a tool, weight
            // and distance such as '汽车/0.6/30'.
            if (tool == QStringLiteral("自办运输"))
                modes << tool + QLatin1Char('/') + FloatToText(weight);
            else
                modes << tool + QLatin1Char('/') + FloatToText(weight) + QLatin1Char('/') + FloatToText(distance);
        }
        // Places and modes are joined with line breaks in the same order, so the nth line of one
        // belongs to the nth line of the other. The formulas are joined with a plus sign because
        // together they form one sum. A material without freight lines gets empty texts.
        upd.bindAll({m + 1, places.join(QStringLiteral("\r\n")), formulas.join(QLatin1Char('+')),
                     modes.join(QStringLiteral("\r\n")), mats.value(m, 0), mats.value(m, 1)});
        upd.exec();
    }
    // An empty or zero factor means "no gross weight": the freight stays as it is instead of
    // becoming empty.
    conn.exec(QStringLiteral(
        "update 表09材料预算单价计算表 set 单位运费=单位运费*毛重系数 where ifnull(毛重系数,0)<>0"));
    batch.commit();
}

namespace {

// Tables 5_5 (amounts of the whole bill) and 5_51 (per unit of the bill).
void buildBillAnalysis(db::Connection& conn, const QString& table, bool perUnit)
{
    // Both variants follow the same steps: insert the bill rows, add material and labour sums to
    // them, insert one row per material, and finish with the material cost. perUnit adds a
    // division by the bill's quantity at each stage.
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from %1").arg(table));
    // Only bills with quota lines or split items are analysed. Ftype tells these bill rows from
    // the material rows added further down, and later statements rely on it.
    conn.exec(QStringLiteral(
        "insert into %1(ITEM_CODE,清单单位,工程量,编码,子目名称,机械使用费,其他工程费,规费和管理费,税金,利润,综合单价,"
        "ORDER_ID,Ftype) select a.ITEM_CODE,a.单位,a.工程量,a.编号,a.名称,a.机械费,a.其他工程费合计,"
        "ifnull(a.规费,0)+ifnull(a.企业管理费,0),a.税金,a.利润,a.综合单价,a.ORDER_ID,'清单' from 项目清单表 a where "
        "a.item_code in (select item_code from 清单定额表 union select item_code from 清单明细构成项) order by a.order_id")
                  .arg(table));
    // 综合单价 is left out because it is a unit price already. Bills with an empty or zero quantity
    // keep their whole amounts.
    if (perUnit)
        conn.exec(QStringLiteral("update %1 set 机械使用费=机械使用费/工程量,其他工程费=其他工程费/工程量,"
                                 "规费和管理费=规费和管理费/工程量,税金=税金/工程量,利润=利润/工程量 where "
                                 "ifnull(工程量,0)<>0")
                      .arg(table));
    // One labour price, that of the first resource coded '1', is shown for all bills.
    const double labour = db::toNumber(
        conn.scalar(QStringLiteral("select 预算价 from 人材机代码 where 编号='1' order by rowid limit 1")));
    static const QString lines = QStringLiteral(
        " from 清单定额人材机 c inner join 清单定额表 b on b.project_code=c.project_code and b.item_code=c.item_code "
        "and b.id=c.id ");
    // Per bill, over its quota lines and split items: read grouped once, then one update per bill.
    QHash<QString, std::array<double, 4>> lineSums;  // 主材费, 人工数量, 人工金额, 辅材费
    {
        // The left join keeps quota lines whose resource is not in 人材机代码, so labour sums do not
        // lose them. The last sum then has to test d.de_no, because without a resource row it is
        // unknown whether the line is marked 主材.
        db::DataSet ds = conn.query(QStringLiteral(
            "select c.item_code,sum(case when c.xiao_type in ('CL','HNT','QT') then c.调整结果*b.工程量*c.单价 end),"
            "sum(case when c.xiao_type='RG' then c.调整结果*b.工程量 end),sum(case when c.xiao_type='RG' then "
            "c.调整结果*b.工程量*c.单价 end),sum(case when c.xiao_type in ('CL','HNT','QT') and d.de_no is not null and "
            "ifnull(d.主材,'')<>'Y' then c.调整结果*b.工程量*c.单价 end)") +
                                    lines +
                                    QStringLiteral("left join 人材机代码 d on d.project_code=c.project_code and d.de_no=c.de_no "
                                                   "and d.xiao_code=c.xiao_code and d.xiao_type=c.xiao_type group by c.item_code"));
        for (int r = 0; r < ds.rowCount(); ++r)
            lineSums.insert(db::toText(ds.value(r, 0)), {db::toNumber(ds.value(r, 1)), db::toNumber(ds.value(r, 2)),
                                                         db::toNumber(ds.value(r, 3)), db::toNumber(ds.value(r, 4))});
        db::DataSet split = conn.query(QStringLiteral(
            "select item_code,sum(case when 类型='人工' then 数量 end),sum(case when 类型='人工' then 数量*单价 end),"
            "sum(case when 类型='材料' then 数量*单价 end) from 清单明细构成项 group by item_code"));
        for (int r = 0; r < split.rowCount(); ++r) {
            // The index operator creates an entry of four zeros for a bill that has only split
            // items, so the additions need no separate case. Split items have no share in the
            // first value.
            std::array<double, 4>& v = lineSums[db::toText(split.value(r, 0))];
            v[1] += db::toNumber(split.value(r, 1));
            v[2] += db::toNumber(split.value(r, 2));
            v[3] += db::toNumber(split.value(r, 3));
        }
    }
    {
        db::DataSet bills = conn.query(
            QStringLiteral("select ID,ITEM_CODE,工程量 from %1 where Ftype='清单'").arg(table));
        db::Statement upd = conn.prepare(
            QStringLiteral("update %1 set 主材费=?,人工数量=?,人工金额=?,人工单价=?,辅材费=? where ID=?").arg(table));
        for (int r = 0; r < bills.rowCount(); ++r) {
            const auto it = lineSums.constFind(db::toText(bills.value(r, 1)));
            // A bill can be in the table without an entry here, for instance when its quotas have
            // no resource lines; it then gets zeros.
            const std::array<double, 4> v = it == lineSums.constEnd() ? std::array<double, 4>{0, 0, 0, 0} : *it;
            const double qty = db::toNumber(bills.value(r, 2));
            // An amount of 400 on a quantity of 8 is stored as 50 per unit. Without a usable
            // quantity the divisor is 1, which matches how the SQL updates leave such rows alone.
            // The labour price is not divided, being a price already.
            const double div = perUnit && qty != 0 ? qty : 1.0;
            upd.bindAll({v[0] / div, v[1] / div, v[2] / div, labour, v[3] / div, bills.value(r, 0)});
            upd.exec();
        }
    }
    // One row per material and price within a bill, so a material used at two prices gives two
    // rows. The letter A and the lowest quota code behind the bill's code place these rows after
    // their bill. They are inserted after the bill updates and need their own division below.
    conn.exec(QStringLiteral(
        "insert into %1(ITEM_CODE,工程量,编码,子目名称,主材单位,主材消耗,主材单价,主材费,ORDER_ID,Ftype) select c.ITEM_CODE,"
        "a.工程量,d.编号,d.名称,d.单位,sum(c.调整结果*b.工程量),c.单价,sum(c.调整结果*b.工程量*c.单价),"
        "a.ORDER_ID||'A'||min(b.ORDER_ID),'材料'%2inner join 人材机代码 d on d.project_code=c.project_code and "
        "d.de_no=c.de_no and d.xiao_code=c.xiao_code and d.xiao_type=c.xiao_type inner join 项目清单表 a on "
        "a.project_code=b.project_code and a.item_code=b.item_code where c.xiao_type in ('CL','HNT','QT') group by "
        "c.ITEM_CODE,d.编号,d.名称,d.单位,c.单价")
                  .arg(table, lines));
    if (perUnit)
        conn.exec(QStringLiteral("update %1 set 主材消耗=主材消耗/工程量,主材费=主材费/工程量 where Ftype='材料' and "
                                 "ifnull(工程量,0)<>0")
                      .arg(table));
    conn.exec(QStringLiteral("update %1 set 材料费=ifnull(主材费,0)+ifnull(辅材费,0)").arg(table));
    batch.commit();
}

}  // namespace

void TCreateBianguiReport::Create表5_5工程量清单单价分析表(db::Connection& conn)
{
    buildBillAnalysis(conn, QStringLiteral("表5_5工程量清单单价分析表"), false);
}

void TCreateBianguiReport::Create表5_51工程量清单单价分析表(db::Connection& conn)
{
    buildBillAnalysis(conn, QStringLiteral("表5_51工程量清单单价分析表"), true);
}

// Lists the direct children of the top row, then the deeper rows, then the quota lines. In the
// recursive walk depth is part of each row, so UNION does not recognise a bill met again on a
// parent cycle; the limit on depth is what ends the walk there.
void TCreateBianguiReport::Create表8_1建筑安装工程计算数据表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 表8_1建筑安装工程计算数据表"));
    const QString top = topRow(conn);
    static const QString cols = QStringLiteral(
        "insert into 表8_1建筑安装工程计算数据表(ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,单位,工程量,工程量2,备注,项的代号,"
        "目的代号,节的代号,细目代号) ");
    // These rows carry their code in all four code columns, whereas the deeper rows below fill
    // only the column of their level. The next statement skips rows already present, so it must
    // come second.
    conn.exec(cols + QStringLiteral("select ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,单位,工程量,工程量2,备注,编号,编号,编号,"
                                    "编号 from 项目清单表 where parent_id=? order by order_id"),
              {key(top)});
    // Every deeper row, any depth, with its code in the column of its level only.
    conn.exec(QStringLiteral("with recursive sub(item_code,depth) as (select item_code,1 from 项目清单表 where "
                             "parent_id=?1 union select b.item_code,sub.depth+1 from 项目清单表 b, sub where "
                             "b.parent_id=sub.item_code and sub.depth<100000) ") +
                  cols +
                  QStringLiteral("select a.ITEM_CODE,a.PARENT_ID,a.LEVE,a.ORDER_ID,a.名称,a.单位,a.工程量,a.工程量2,a.备注,"
                                 "case when a.leve=2 then a.编号 else '' end,case when a.leve=3 then a.编号 else '' end,"
                                 "case when a.leve=4 then a.编号 else '' end,case when a.leve>4 then a.编号 else '' end "
                                 "from 项目清单表 a where a.item_code in (select item_code from sub where depth>1) and "
                                 "a.item_code<>?1 and a.item_code not in (select ITEM_CODE from 表8_1建筑安装工程计算数据表 "
                                 "where ITEM_CODE is not null) order by a.order_id"),
              {key(top)});
    // Children per parent, counted in one pass; each parent row takes the column of its level.
    {
        // The children are counted in 项目清单表, not in the report table. A bill without children has
        // no partner in the join and keeps its count columns unset.
        db::DataSet counts = conn.query(QStringLiteral(
            "select t.KEY_ID,t.LEVE,k.n from 表8_1建筑安装工程计算数据表 t inner join (select parent_id,count(*) as n from "
            "项目清单表 group by parent_id) k on k.parent_id=t.ITEM_CODE"));
        db::Statement upd2 = conn.prepare(QStringLiteral("update 表8_1建筑安装工程计算数据表 set 本项目数=? where KEY_ID=?"));
        db::Statement upd3 = conn.prepare(QStringLiteral("update 表8_1建筑安装工程计算数据表 set 本目节数=? where KEY_ID=?"));
        db::Statement updN = conn.prepare(QStringLiteral("update 表8_1建筑安装工程计算数据表 set 本节细目数=? where KEY_ID=?"));
        for (int r = 0; r < counts.rowCount(); ++r) {
            const qint64 leve = qint64(db::toNumber(counts.value(r, 1)));
            // Levels 2 and 3 have a count column each and level 4 and deeper share the third; a
            // level below 2 has none.
            if (leve < 2)
                continue;
            db::Statement& upd = leve == 2 ? upd2 : leve == 3 ? upd3 : updN;
            upd.bindAll({counts.value(r, 2), counts.value(r, 0)});
            upd.exec();
        }
    }
    // Quota lines sort behind their bill through the letter a. They are written without ITEM_CODE,
    // so they cannot match the join that this same insert reads from, and they have to follow the
    // counting step.
    conn.exec(QStringLiteral(
        "insert into 表8_1建筑安装工程计算数据表(ORDER_ID,定额代号,名称,单位,工程量) select t.ORDER_ID||'a'||b.ORDER_ID,"
        "b.定额编号,b.定额名称,b.定额单位,b.工程量 from 清单定额表 b inner join 表8_1建筑安装工程计算数据表 t on "
        "t.ITEM_CODE=b.item_code order by t.ORDER_ID,b.ORDER_ID"));
    batch.commit();
}

// One row per machine: base data from 人材机代码, then the prices common to all machines, then the
// parts of each machine from 机械组成.
void TCreateBianguiReport::Create表A11机械计算表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from A11机械计算表"));
    // 不变费合计 is read twice on purpose of the column list: the adjusted column starts out with the
    // same value as the unadjusted one.
    conn.exec(QStringLiteral(
        "insert into A11机械计算表(DE_NO,XIAO_CODE,编号,名称,型号规格,单位,市场单价,主材,新材料,消耗量,不变费合计,"
        "不可变费合计调整后,动力燃料合计,可变费合计) select DE_NO,XIAO_CODE,编号,名称,型号规格,单位,预算价,主材,新材料,消耗量,"
        "不变费合计,不变费合计,动力燃料合计,可变费合计 from 人材机代码 where xiao_type='JX'"));
    // Prices of the labour and fuels, the first value found (0 when none).
    auto price = [&](const QString& where) {
        return db::toNumber(conn.scalar(QStringLiteral("select 预算价 from 人材机代码 r where ") + where +
                                        QStringLiteral(" order by rowid limit 1")));
    };
    // Not just any labour resource will do: the price is taken from one that is actually a part of
    // some machine.
    const double labour = price(QStringLiteral(
        "r.xiao_type='RG' and exists (select 1 from 机械组成 z where z.zc_de_no=r.de_no and z.zc_xiao_code=r.xiao_code and "
        "z.zc_xiao_type=r.xiao_type)"));
    QStringList sets;
    QVariantList params;
    sets << QStringLiteral("机械工单价=?");
    params << labour;
    // These fuels count only when priced by KG in either letter case, so a material of the same
    // class sold in another unit is not taken as the price.
    for (const char* fuel : {"重油", "汽油", "柴油", "煤", "木柴"}) {
        sets << QStringLiteral("%1单价=?").arg(QString::fromUtf8(fuel));
        // The question mark in this text is no bound parameter; it is replaced by the quoted fuel
        // name before price() runs, since price() passes no values along.
        params << price(QStringLiteral("r.xiao_type='CL' and r.材料类别=? and upper(r.单位)='KG'").replace(
            QLatin1Char('?'), db::quoted(QString::fromUtf8(fuel))));
    }
    // Electricity and water are looked up without a test of the unit.
    for (const char* fuel : {"电", "水"}) {
        sets << QStringLiteral("%1单价=?").arg(QString::fromUtf8(fuel));
        params << price(QStringLiteral("r.xiao_type='CL' and r.材料类别=") + db::quoted(QString::fromUtf8(fuel)));
    }
    // There is no where clause, so each machine row gets the same prices. The order of params must
    // match the order in which the assignments were added to sets.
    conn.exec(QStringLiteral("update A11机械计算表 set ") + sets.join(QLatin1Char(',')), params);
    // Per machine, its parts by type and name; a name matching several patterns counts in each.
    auto part = [](const QString& type, const QString& like, const QString& what) {
        // Gives a subquery for one machine row, tied to it by DE_NO and XIAO_CODE. type selects
        // the kind of part, like an optional name pattern, and what the column to add up. A
        // machine without such parts gets 0 and not null.
        return QStringLiteral("ifnull((select sum(z.%3) from 机械组成 z inner join 人材机代码 r on r.project_code=z.project_code "
                              "and r.de_no=z.zc_de_no and r.xiao_code=z.zc_xiao_code and r.xiao_type=z.zc_xiao_type where "
                              "z.jx_de_no=A11机械计算表.DE_NO and z.jx_xiao_code=A11机械计算表.XIAO_CODE and "
                              "z.zc_xiao_type='%1'%2),0)")
            .arg(type, like.isEmpty() ? QString() : QStringLiteral(" and r.名称 like '%1'").arg(like), what);
    };
    const QString qty = QStringLiteral("数量");
    const QString sum = QStringLiteral("合价");
    QStringList cols;
    cols << QStringLiteral("折旧费=") + part(QStringLiteral("JSX"), QStringLiteral("%折%"), qty)
         << QStringLiteral("大修理费=") + part(QStringLiteral("JSX"), QStringLiteral("%大%"), qty)
         << QStringLiteral("经常修理费=") + part(QStringLiteral("JSX"), QStringLiteral("%经常%"), qty)
         << QStringLiteral("安装拆卸费=") + part(QStringLiteral("JSX"), QStringLiteral("%拆%"), qty)
         << QStringLiteral("养路费=") + part(QStringLiteral("JSX"), QStringLiteral("%养路%"), qty)
         << QStringLiteral("机械工=") + part(QStringLiteral("RG"), QString(), qty)
         << QStringLiteral("机械工合计=") + part(QStringLiteral("RG"), QString(), sum);
    // Each fuel fills two columns, its quantity and its amount. The parts are matched by a piece
    // of the name here, while the prices above were matched by 材料类别.
    for (const char* f : {"重油", "汽油", "柴油", "电", "煤", "水", "木柴"}) {
        const QString name = QString::fromUtf8(f);
        const QString like = QStringLiteral("%") + name + QStringLiteral("%");
        cols << name + QLatin1Char('=') + part(QStringLiteral("CL"), like, qty)
             << name + QStringLiteral("合计=") + part(QStringLiteral("CL"), like, sum);
    }
    conn.exec(QStringLiteral("update A11机械计算表 set ") + cols.join(QLatin1Char(',')));
    batch.commit();
}

// Fills a main table with one row per quota and three detail tables with its labour, material and
// machine lines, linked by ITEM_CODE and ID.
void TCreateBianguiReport::Create单价分析表(db::Connection& conn)
{
    Batch batch(conn);
    for (const char* t : {"单价分析表主表", "单价分析表人工", "单价分析表材料", "单价分析表机械"})
        conn.exec(QStringLiteral("delete from ") + QString::fromUtf8(t));
    // Labour, material and machine costs are stored per unit and taken as they are; the other fees
    // are stored for the whole quantity and divided by it, so a profit of 600 on 20 units becomes
    // 30. Quotas with an empty or zero quantity are left out because the division would give null.
    conn.exec(QStringLiteral(
        "insert into 单价分析表主表(ITEM_CODE,ID,编号,定额编号,定额单位,定额名称,工作内容,建安单价,基本直接工程费,人工费,材料费,"
        "机械费,其他工程费,其他工程费1,其他工程费2,规费,企业管理费,利润,税金) select b.ITEM_CODE,b.ID,a.编号,b.定额编号,"
        "b.定额单位,b.定额名称,b.工作内容,b.建安单价,ifnull(b.人工单价,0)+ifnull(b.材料单价,0)+ifnull(b.机械单价,0),"
        "b.人工单价,b.材料单价,b.机械单价,(ifnull(b.其他工程费1,0)+ifnull(b.其他工程费2,0))/b.工程量,b.其他工程费1/b.工程量,"
        "b.其他工程费2/b.工程量,b.规费/b.工程量,b.企业管理费/b.工程量,b.利润/b.工程量,b.税金/b.工程量 from 清单定额表 b "
        "inner join 项目清单表 a on a.project_code=b.project_code and a.item_code=b.item_code where ifnull(b.工程量,0)<>0 "
        "order by a.order_id,b.order_id"));
    // %1 is the target table and %2 the choice of lines. The rowid of the resource line becomes
    // KEY_CODE, which tells apart lines of the same quota.
    static const QString lines = QStringLiteral(
        "insert into %1(ITEM_CODE,ID,KEY_CODE,编号,名称,单位,数量,单价,金额,备注) select c.ITEM_CODE,c.ID,c.rowid,d.编号,"
        "d.名称,d.单位,c.调整结果,c.单价,c.合价,'' from 清单定额人材机 c inner join 人材机代码 d on d.project_code=c.project_code "
        "and d.de_no=c.de_no and d.xiao_code=c.xiao_code and d.xiao_type=c.xiao_type where %2 order by c.rowid");
    // GUISHU brings in lines whose own type is not named in these conditions: a line of type QT
    // reaches the material table only if its resource has GUISHU '材料'. A line that meets none of
    // the three conditions appears in no detail table.
    conn.exec(lines.arg(QStringLiteral("单价分析表人工"), QStringLiteral("c.xiao_type='RG' or d.GUISHU='人工'")));
    conn.exec(lines.arg(QStringLiteral("单价分析表材料"), QStringLiteral("c.xiao_type in ('CL','HNT') or d.GUISHU='材料'")));
    conn.exec(lines.arg(QStringLiteral("单价分析表机械"), QStringLiteral("c.xiao_type='JX' or d.GUISHU='机械'")));
    batch.commit();
}
