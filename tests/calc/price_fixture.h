/*
 * Builds a one-project database for each test and gives the tests short calls to fill and read it.
 * SetUp creates the schema and the rows every calculation relies on; a test then adds resources,
 * bills, quotas and lines, runs calculation steps on the shared connection and reads single
 * columns back. The insert helpers write project code 1, the code the tests pass to those steps.
 * Rows hold only inputs, and computed columns stay empty or stale until a step fills them.
 */
#pragma once
// Shared set-up of the price-side tests: an in-memory project with the current schema, the
// precision row, fee classes with rates and the standard fee table, and small helpers to add
// resources, bills, quotas and resource lines and to read values back.

#include "calc_zj.h"
#include "create_pro_database.h"
#include "db/database.h"
#include "main_rcj.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QStringList>
#include <QVariant>

class PriceTest : public TarvoTest {
protected:
    // Runs before any helper may be used. The connection is opened here and not in a constructor,
    // because a constructor would not reach a derived class's makeConnection.
    void SetUp() override
    {
        TarvoTest::SetUp();
        pro = makeConnection();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        pro.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型) values(1,'测试','预算')"));
        // The profit rate 7 and tax rate 3.41 are also passed as plain arguments by tests that
        // call the steps directly. The window tests expect the same totals from this row, so
        // change both together.
        pro.exec(QStringLiteral(
            "insert into 费率参数设定值(project_code,ID,计划利润率,税金综合税率,LEN_QD_综合单价,LEN_QD_金额,"
            "LEN_DE_工程量,LEN_DE_建安单价,LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,清单合价计算方式) "
            "values(1,1,7,3.41,2,2,3,2,2,3,2,'正算')"));
        // Only the class rows are made here, without rates. setRate updates these rows and never
        // inserts, so a class above 16 has no rates; a test uses class 99 for that case.
        for (int k = 1; k <= 16; ++k)
            pro.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,?,?)"),
                     {k, QStringLiteral("类别%1").arg(k)});
        // Drops whatever the set-up reported, so that a test expecting no messages sees only its
        // own.
        messages().clear();
    }

    // A test that closes the project and opens it again by path overrides this with a file, since
    // an in-memory database ends with its connection.
    virtual db::Connection makeConnection() { return db::Connection::memory(); }

    // A small project priced by hand: labour, a built-up material, materials in other units,
    // water, a mix, a machine with its composition, percentage lines (one combined), a
    // composition row and an equipment row, under a TOTAL row.
    void chainProject()
    {
        res("RG", 1, 1, "人工", "工日", 100);
        // Cement built up: source 300, freight 0.5 × 20 + 2 × 1 = 12, outside loss 1 %,
        // purchase and storage 2 %: 300 + 12 + 3.12 + 6.302 = 321.422 per t.
        res("CL", 1, 2, "水泥", "t", 0,
            "计算='Y',单位毛重=1,装卸次数=1,每次装卸损耗率=0,场外运输损耗率=1,采购及保管费率=2,包装品回收价值=0");
        // The cement starts at price 0 and gets its price from this row and the freight row. The
        // loss is 1 % of 312 = 3.12, and storage is 2 % of 315.12 = 6.302.
        pro.exec("insert into 材料原价计算(project_code,DE_NO,XIAO_CODE,ID,供应价格,权重) values(1,1,2,1,300,1)");
        pro.exec("insert into 材料运杂费计算表(project_code,DE_NO,XIAO_CODE,ID,运输工具,单位运价,运距,装卸单价,装卸次数,"
                 "其他费用,运价增加率,权重) values(1,1,2,1,'汽车',0.5,20,2,1,0,0,1)");
        res("CL", 1, 3, "砂", "m3", 50);
        res("CL", 1, 4, "水", "m3", 2);
        res("CL", 1, 6, "柴油", "kg", 5);
        // The price 999 is deliberately stale: a recalculation must bring it to 0, because the mix
        // itself carries no price.
        res("HNT", -1, 1, "C30混凝土", "m3", 999);
        // Water is given in kg here but priced per m3 in the catalogue, so the mix also covers a
        // change of unit.
        pro.exec("insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,1,1,2,0.3,'t'),"
                 "(1,1,1,3,0.5,'m3'),(1,1,1,4,180,'kg')");
        // Machine: depreciation 80 (item priced 1 per yuan), one labour shift 100, 10 kg fuel 50.
        res("JX", 1, 5, "拌和机", "台班", 0);
        res("JSX", 1, 9101, "折旧费", "元", 0, "LEIBIE='一类费'");
        // 80 × 1 + 1 × 100 + 10 × 5 = 230 per shift. The quota uses 10 × 0.1 = 1 shift, which adds
        // 1 labour day and 10 kg of fuel to the totals used.
        pro.exec("insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                 "values(1,1,5,1,9101,'JSX',80,'元'),(1,1,5,1,1,'RG',1,'工日'),(1,1,5,1,6,'CL',10,'kg')");
        res("QT", 1, 7, "其他材料费", "%", 0, "GUISHU='材料',JISHU='[主要材料]'");
        // The base names all three classes, so this line is split: 1 % of labour 50, materials
        // 121.8266 and machines 23 gives 0.5, 1.218266 and 0.23. The other percentage line is not
        // part of the material base.
        res("QT", 1, 8, "其他费用", "%", 0, "GUISHU='其他',JISHU='[人工]+[材料]+[机械]'");

        setRate(1, "冬季施工", 2);
        feeTable({"RGF=bp_gcl*bp_bz_rgf_dj", "CLF=bp_gcl*bp_bz_clf_dj", "JXF=bp_gcl*bp_bz_jx_dj", "ZJGC=RGF+CLF+JXF",
                  "DJF=(RGF+JXF)*sp_fl_dj", "ZJF=ZJGC+DJF", "LR=ZJF*sp_fl_lr", "SJ=(ZJF+LR)*sp_fl_sj",
                  "JAGCF=ZJF+LR+SJ", "ZHDJ=JAGCF/bp_gcl"});

        bill(1, 1, {}, -1, "TOTAL");
        // The bill quantity 20 differs from the quota quantity 10 on purpose: 2220.56 is 222.06
        // per quota unit but 111.03 per bill unit, so mixing up the two shows.
        bill(2, 20, {}, 1);
        bill(3, 4, {}, 1);
        // bill() writes every row at level 1; the children of TOTAL must be one level lower for
        // the roll-up.
        pro.exec("update 项目清单表 set LEVE=2 where item_code in (2,3)");
        quota(2, 1, 10, 1);
        line(2, 1, 1, "RG", 1, 1, 0.5);        // 50
        line(2, 1, 2, "CL", 1, 2, 300, "kg");  // 300 × 0.321422 = 96.4266
        line(2, 1, 3, "HNT", -1, 1, 1.02);     // a mix counts nothing itself
        line(2, 1, 4, "CL", 1, 3, 0.5);        // 25
        line(2, 1, 5, "CL", 1, 4, 0.2);        // 0.4
        line(2, 1, 6, "JX", 1, 5, 0.1);        // 23
        line(2, 1, 7, "QT", 1, 7, 2);          // 2 % of 121.8266
        line(2, 1, 8, "QT", 1, 8, 1);          // 1 % on each class after the split
        // 2 × 50 = 100 becomes 112.86 with winter, profit and tax. With the equipment of 500 the
        // bill is 612.86, or 153.22 per unit at quantity 4.
        pro.exec("insert into 清单明细构成项(project_code,ITEM_CODE,ID,数量,单价,取费编号,类型,取利润,取税金) values"
                 "(1,3,1,2,50,1,'人工','Y','Y')");
        pro.exec("insert into 清单设备表(project_code,ITEM_CODE,ID,合价) values(1,3,1,500)");
    }

    // The standard fee table of a new project.
    void standardFeeTable()
    {
        // Codes may refer to items listed further down, as the first row does, so the evaluation
        // cannot rely on list order. Rates left unset add nothing: with profit 10 and tax 5 alone,
        // a labour row of 100 comes to 115.5.
        static const char* rows[][2] = {
            {"ZJF", "ZJGC+QTGC"},
            {"ZJGC", "RGF+CLF+JXF+SW"},
            {"RGF", "bp_gcl*bp_bz_rgf_dj"},
            {"CLF", "bp_gcl*bp_bz_clf_dj"},
            {"JXF", "bp_gcl*bp_bz_jx_dj"},
            {"SW", "bp_gcl*bp_bz_sw_dj"},
            {"QTGC", "QTGCⅠ+QTGCⅡ"},
            {"QTGCⅠ", "DJF+YJF+YEF+WMF+LSF+SFF+ZYF+YHF"},
            {"DJF", "(RGF+JXF)*sp_fl_dj"},
            {"YJF", "(RGF+JXF)*sp_fl_yj"},
            {"YEF", "(RGF+JXF)*sp_fl_ye"},
            {"WMF", "ZJGC*sp_fl_wm"},
            {"LSF", "ZJGC*sp_fl_ls"},
            {"SFF", "ZJGC*sp_fl_sf"},
            {"ZYF", "ZJGC*sp_fl_zy"},
            {"YHF", "(RGF+JXF)*sp_fl_yh"},
            {"QTGCⅡ", "GYF+FSF+XCF"},
            {"GYF", "(RGF+JXF)*sp_fl_gy"},
            {"FSF", "(RGF+JXF)*sp_fl_fs"},
            {"XCF", "(RGF+JXF)*sp_fl_xc"},
            {"JJF", "GFF+QGF"},
            {"GFF", "YLF+SYF+YBF+ZFF+GSF"},
            {"YLF", "RGF*sp_fl_yl"},
            {"SYF", "RGF*sp_fl_sy"},
            {"YBF", "RGF*sp_fl_yb"},
            {"ZFF", "RGF*sp_fl_zf"},
            {"GSF", "RGF*sp_fl_gs"},
            {"QGF", "JBF+YFF+TQF+QNF+CWF"},
            {"JBF", "ZJF*sp_fl_jb"},
            {"YFF", "ZJF*sp_fl_yf"},
            {"TQF", "ZJF*sp_fl_tq"},
            {"QNF", "ZJF*sp_fl_qn"},
            {"CWF", "ZJF*sp_fl_cw"},
            {"LR", "(ZJF+JJF-GFF)*sp_fl_lr"},
            {"SJ", "(ZJF+JJF+LR)*sp_fl_sj"},
            {"JAGCF", "ZJF+JJF+LR+SJ"},
            {"ZHDJ", "JAGCF/bp_gcl"},
        };
        QStringList list;
        for (const auto& r : rows)
            list << QString::fromUtf8(r[0]) + QLatin1Char('=') + QString::fromUtf8(r[1]);
        feeTable(list);
    }

    // Fee items as "CODE=formula", in order.
    void feeTable(const QStringList& items)
    {
        // Each call replaces the whole table, so a test can switch formulas midway.
        pro.exec(QStringLiteral("delete from 取费公式表"));
        int id = 1;
        for (const QString& it : items) {
            // Splits at the first equals sign, which every entry must have.
            const int eq = it.indexOf(QLatin1Char('='));
            pro.exec(QStringLiteral("insert into 取费公式表(project_code,ID,ORDER_ID,代号,计算表达式) values(1,?,?,?,?)"),
                     {id, id, it.left(eq), it.mid(eq + 1)});
            ++id;
        }
    }

    void setRate(int cls, const QString& col, double v)
    {
        // The column name is pasted in because SQL parameters can stand only for values. Rates are
        // percentages: 2 means 0.02 in a formula.
        pro.exec(QStringLiteral("update 费率主表 set %1=? where 费率编号=?").arg(col), {v, cls});
    }

    // A resource of the catalogue; `extra` is "col=value,..." SQL text.
    void res(const QString& type, int de, int code, const QString& name, const QString& unit, QVariant price,
             const QString& extra = {})
    {
        pro.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,预算价) "
                                "values(1,?,?,?,?,?,?,?)"),
                 {de, code, type, QString::number(code), name, unit, price});
        // A resource is identified by quota number, code and type together, so the extra columns
        // are set with all three in the condition.
        if (!extra.isEmpty())
            pro.exec(QStringLiteral("update 人材机代码 set ") + extra +
                         QStringLiteral(" where de_no=? and xiao_code=? and xiao_type=?"),
                     {de, code, type});
    }
    void bill(int item, QVariant qty, QVariant price = {}, int parent = -1, const QString& code = {})
    {
        // The order text is padded to four digits, "0002" before "0010", so that sorting as text
        // follows the item number. An empty code is stored as null.
        pro.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,工程量,综合单价,"
                                "代号) values(1,?,?,1,?,?,?,?,?)"),
                 {item, parent, QStringLiteral("%1").arg(item, 4, 10, QLatin1Char('0')), QStringLiteral("清单%1").arg(item),
                  qty, price, code.isEmpty() ? QVariant() : QVariant(code)});
    }
    void quota(int item, int id, QVariant qty, int feeClass = 1)
    {
        pro.exec(QStringLiteral("insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,工程量,取费编号) "
                                "values(1,?,?,?,?,?)"),
                 {item, id, QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')), qty, feeClass});
    }
    void line(int item, int id, int key, const QString& type, int de, int code, QVariant amount,
              QVariant unit = {}, const QString& extra = {})
    {
        // The amount goes into both the adjusted and the original consumption. Pricing follows the
        // adjusted one: a test that changes it alone to 0.6 gets labour of 60 per unit. A null
        // unit means the resource's own unit.
        pro.exec(QStringLiteral("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,"
                                "UNIT,调整结果,定额消耗,ORDER_ID) values(1,?,?,?,?,?,?,?,?,?,?)"),
                 {item, id, key, de, code, type, unit, amount, amount, key});
        if (!extra.isEmpty())
            pro.exec(QStringLiteral("update 清单定额人材机 set ") + extra +
                         QStringLiteral(" where item_code=? and id=? and key_code=? and xiao_code=?"),
                     {item, id, key, code});
    }

    QVariant val(const QString& sql, const QVariantList& params = {}) { return pro.scalar(sql, params); }
    double num(const QString& sql, const QVariantList& params = {}) { return db::toNumber(val(sql, params)); }
    double lineCol(int item, int id, int key, const QString& col)
    {
        // The readers select by key without the project code, which is enough while the database
        // holds one project.
        return num(QStringLiteral("select %1 from 清单定额人材机 where item_code=? and id=? and key_code=?").arg(col),
                   {item, id, key});
    }
    double quotaCol(int item, int id, const QString& col)
    {
        return num(QStringLiteral("select %1 from 清单定额表 where item_code=? and id=?").arg(col), {item, id});
    }
    double billCol(int item, const QString& col)
    {
        return num(QStringLiteral("select %1 from 项目清单表 where item_code=?").arg(col), {item});
    }
    double resCol(int de, int code, const QString& type, const QString& col)
    {
        return num(QStringLiteral("select %1 from 人材机代码 where de_no=? and xiao_code=? and xiao_type=?").arg(col),
                   {de, code, type});
    }
    // A checksum of a table's content, to show that nothing else changed.
    QString dump(const QString& table)
    {
        QString s;
        // SQL promises no row order by itself; sorting lets two dumps of unchanged data compare
        // equal as text.
        db::DataSet ds = pro.query(QStringLiteral("select * from ") + table + QStringLiteral(" order by 1,2,3,4"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            for (int c = 0; c < ds.columnCount(); ++c)
                s += db::toText(ds.value(r, c)) + QLatin1Char('|');
            s += QLatin1Char('\n');
        }
        return s;
    }

    // Tests that hand the project file to a window close this first, and the helpers above cannot
    // be used after that.
    db::Connection pro;
};
