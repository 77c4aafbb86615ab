// Taking library resources into the project: labour, materials, other costs and shift-cost
// items of applied quotas, mixes with their composition, machines with their composition, and
// the project material that a changed 型号规格 points a line at.
//
// Every insert is guarded on the target's key and takes bound values; it selects its single row
// without a row source, so it does not depend on any other table of the project.

#include "main_rcj.h"

#include "price_sql.h"
#include "public_var.h"
#include "uconst.h"

using pricecalc::keyValue;

namespace {

// The integers of a comma-separated code list (anything else is dropped).
QVariantList codeList(const QString& codes)
{
    // Parts are trimmed before conversion and empty ones are skipped, so "12, 7,,x" gives 12 and
    // 7. Duplicates stay in the list, which does no harm inside an IN clause. An empty result
    // makes both callers return before they touch either database.
    QVariantList out;
    for (const QString& part : codes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qlonglong n = part.trimmed().toLongLong(&ok);
        if (ok)
            out << n;
    }
    return out;
}

// Builds the inside of an IN clause, for example "?,?,?" for 3. For 0 it gives an empty string and
// so the clause "in ()", which is why callers check their code list first. The number of values
// bound must match n.
QString markers(int n)
{
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// A number column as a bound value: NULL or empty text is 0.
QVariant numberOr0(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return 0.0;
    return db::toNumber(v);
}

// A text column as a bound value (NULL stays NULL).
QVariant textOf(const QVariant& v) { return v.isNull() ? QVariant() : QVariant(db::toText(v)); }

// A failed read is shown to the user here and reported as false. True says just that the statement
// ran: the data set may still have no rows, so callers test isEmpty() separately where that
// matters.
bool query(db::Connection& conn, const QString& sql, const QVariantList& params, db::DataSet& ds)
{
    try {
        ds = conn.query(sql, params);
        return true;
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("读取定额库人材机"), e, sql, params);
        return false;
    }
}

// Takes sixteen values: the twelve columns in the order listed, then the key again for the guard
// as project, de_no, xiao_code, xiao_type. A row already in the project under that key is left as
// it is, so prices or names held there are not overwritten by the library's.
const QString kInsertResource = QStringLiteral(
    "Insert Into 人材机代码(project_code,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,型号规格,单位,备注,预算价,LEIBIE,材料类别) "
    "Select ?,?,?,?,?,?,?,?,?,?,?,? where not exists (select * from 人材机代码 where project_code=? and de_no=? "
    "and xiao_code=? and xiao_type=?)");

}  // namespace

// Reads the wanted resources of one quota library in a single query, then inserts them into the
// project one by one under the same de_no and code. It returns nothing: an empty code list, a
// closed library or no matching rows simply leave the project unchanged.
void TMainRCj::ExecDeCLtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& project_code,
                             const QString& DE_NO, const QString& CLxiao_codes, const QStringList& xiao_types)
{
    const QVariantList codes = codeList(CLxiao_codes);
    if (codes.isEmpty() || !DeCon.isOpen())
        return;
    // An empty kind list means these five kinds. Machines ('JX') are not among them, because they
    // need their composition too and come in through ExecDeJxtoPro.
    const QStringList kinds = xiao_types.isEmpty() ? QStringList{QStringLiteral("RG"), QStringLiteral("CL"),
                                                                 QStringLiteral("QT"), QStringLiteral("JSX"),
                                                                 QStringLiteral("TBY")}
                                                   : xiao_types;
    const QVariant de = keyValue(DE_NO);
    // Values are bound by position, so they are added in the order of the markers in the
    // statement: the library number, then the kinds, then the codes. With 2 kinds and 3 codes that
    // makes 6 values.
    QVariantList params{de};
    for (const QString& k : kinds)
        params << k;
    params += codes;
    db::DataSet ds;
    if (!query(DeCon,
               QStringLiteral("select XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,REMARK,ORDER_ID,材料类别,预算价,"
                              "GUISHU,JISHU,LEIBIE from 人材机表 where de_no=? and xiao_type in (%1) and XIAO_CODE in (%2)")
                   .arg(markers(kinds.size()), markers(codes.size())),
               params, ds))
        return;
    if (ds.isEmpty())
        return;
    const QVariant pc = keyValue(project_code);
    // The column list has xiao_type before xiao_code, while the guard asks for xiao_code before
    // xiao_type. The values at the end of the run call are therefore "code, type", the reverse of
    // their order at its start.
    const QString sql = QStringLiteral(
        "insert into 人材机代码(project_code,de_no,xiao_type,xiao_code,编号,名称,型号规格,单位,备注,ORDER_ID,材料类别,预算价,"
        "GUISHU,JISHU,LEIBIE) select ?,?,?,?,?,?,?,?,?,?,?,?,?,?,? where not exists (select * from 人材机代码 "
        "where project_code=? and de_no=? and xiao_code=? and xiao_type=?)");
    pricecalc::Batch batch(Procon, QStringLiteral("从定额库取材料"));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto v = [&](const char* c) { return ds.value(r, QString::fromUtf8(c)); };
        const QVariant type = db::toText(v("XIAO_TYPE"));
        const QVariant code = v("XIAO_CODE");
        batch.run(sql, {pc, de, type, code, textOf(v("ITEM_NO")), textOf(v("ITEM_NAME")), textOf(v("型号规格")),
                        textOf(v("UNIT")), textOf(v("REMARK")), numberOr0(v("ORDER_ID")), textOf(v("材料类别")),
                        numberOr0(v("预算价")), textOf(v("GUISHU")), textOf(v("JISHU")), textOf(v("LEIBIE")), pc, de,
                        code, type});
    }
    batch.commit();
}

// Finds the project material with this name, 型号规格 and unit, or adds one, and hands back its key.
// DE_NO and XIAO_CODE are set just before each return of true; on false they keep the caller's
// values, so the line stays on its old material.
bool TMainRCj::GetClxiao_code(db::Connection& Adocon, const QString& project_code, const QString& item_name,
                              const QString& Funit, const QString& 型号规格, QString& DE_NO, QString& XIAO_CODE,
                              const QString& iTEM_NO, const QString& cl_cat)
{
    const QVariant pc = keyValue(project_code);
    const QString U = Funit.toUpper();
    // T, KG and 公斤 count as one unit group in the search, in whatever case Funit is written: a
    // line in "kg" can be matched to a row kept in T. No quantity or price is converted here.
    // Other units must match the text of Funit, which is bound as given and not in upper case.
    const bool mass = U == QLatin1String("T") || U == QLatin1String("KG") || U == QStringLiteral("公斤");
    QVariantList params{pc, item_name, 型号规格};
    QString units;
    if (mass) {
        units = QStringLiteral("('T','KG','公斤')");
    } else {
        units = QStringLiteral("(?)");
        params << Funit;
    }
    // IFNULL lets a row whose 型号规格 is NULL match an empty text. The unit condition stands last in
    // the statement, so the optional Funit value is also the last one bound. The search is not
    // limited to one de_no, so a material taken from a library is found as well.
    db::DataSet ds;
    if (query(Adocon,
              QStringLiteral("select de_no,xiao_code from 人材机代码 WHERE PROJECT_CODE=? and xiao_type='CL' AND 名称=? "
                             "AND IFNULL(型号规格,'')=? AND 单位 IN ") +
                  units,
              params, ds) &&
        !ds.isEmpty()) {
        // Several rows may match, and the statement sets no order, so the first one returned is
        // taken.
        DE_NO = ds.text(0, QStringLiteral("de_no"));
        XIAO_CODE = ds.text(0, QStringLiteral("xiao_code"));
        return true;
    }
    qint64 next = 0;
    try {
        // The result is used as the new code without adding to it. The filter spans all kinds and
        // de_no values of the project, unlike the one for mixes in DeHNTTopro, which looks at
        // 'HNT' rows alone.
        next = TPublicVar::getMaxID(Adocon, QStringLiteral("人材机代码"), QStringLiteral("xiao_code"),
                                    QStringLiteral(" where project_code=?"), {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加材料"), e);
        return false;
    }
    // Materials added here get DE_NO -1, which sets them apart from rows copied under a library's
    // number. There is no guard on this insert: it relies on the code just obtained being unused
    // under -1.
    const QString sql = QStringLiteral(
        "insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_CODE,名称,单位,材料类别,xiao_type,型号规格,编号) "
        "values(?,-1,?,?,?,?,'CL',?,?)");
    const QVariantList values{pc, next, item_name, Funit, cl_cat, 型号规格, iTEM_NO};
    try {
        Adocon.exec(sql, values);
    } catch (const db::Error& e) {
        // The line must not be pointed at a material that does not exist.
        TPublicVar::ShowFailed(QStringLiteral("添加材料"), e, sql, values);
        return false;
    }
    // Set after the insert has gone through, so the caller receives the key of a row that exists.
    DE_NO = QStringLiteral("-1");
    XIAO_CODE = QString::number(next);
    return true;
}

// Copies one mix into the project as a new 'HNT' row with its own code, along with its materials
// and their amounts. Everything is read from the library before the first write. Calling it twice
// for the same Jp_no creates two mixes, while the shared materials are inserted once. Result gets
// the new code and is not touched on false.
bool TMainRCj::DeHNTTopro(db::Connection& AdoDeCon, db::Connection& Fadocon, const QString& Fproject_code,
                          const QString& Jp_no, QString& Result)
{
    if (!AdoDeCon.isOpen())
        return false;
    const QVariant pc = keyValue(Fproject_code);
    const QVariant jp = keyValue(Jp_no);
    db::DataSet deCe, mix, items;
    if (!query(AdoDeCon, QStringLiteral("select de_no from DE_CE "), {}, deCe) || deCe.isEmpty())
        return false;
    // The library's own number comes from the first row of DE_CE. It becomes the de_no of the
    // copied materials and part of the origin stored with the mix.
    const QVariant libNo = keyValue(db::toText(deCe.value(0, 0)));
    if (!query(AdoDeCon,
               QStringLiteral(" Select ITEM_NO,ITEM_NAME,UNIT,HNT_CX,SHUI_BH,SHUI_HUIBI,HNT_JP From HNT_KLASS WHERE JP_NO=?"),
               {jp}, mix) ||
        mix.isEmpty())
        return false;
    // The inner join drops components that have no 'CL' row in 人材机表. An empty result is not an
    // error: the mix is then added without a composition.
    if (!query(AdoDeCon,
               QStringLiteral("select a.de_no,a.CL_XIAO_NO,b.ITEM_NO,b.ITEM_NAME,b.UNIT,b.型号规格,b.材料类别,B.REMARK,"
                              "b.预算价,b.LEIBIE,a.ORDER_ID,A.AMOUNT*1.00 as AMOUNT,A.UNIT AS ZCUNIT from HNT_KLASS_ITEM a "
                              "inner join 人材机表 b on (a.de_no=b.de_no and a.CL_XIAO_NO=b.xiao_code and "
                              "b.xiao_type='CL') and a.jp_no=? order by a.ORDER_ID"),
               {jp}, items))
        return false;
    qint64 code = 0;
    try {
        // Codes are counted among the project's 'HNT' rows alone. A mix and a material may thus
        // share DE_NO -1 and the same number; xiao_type keeps their keys apart.
        code = TPublicVar::getMaxID(Fadocon, QStringLiteral("人材机代码"), QStringLiteral("XIAO_CODE"),
                                    QStringLiteral(" where project_code=? and xiao_type='HNT' "), {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加混凝土"), e);
        return false;
    }
    pricecalc::Batch batch(Fadocon, QStringLiteral("从定额库取混凝土"));
    for (int r = 0; r < items.rowCount(); ++r) {
        const auto v = [&](const char* c) { return items.value(r, QString::fromUtf8(c)); };
        const QVariant cl = v("CL_XIAO_NO");
        batch.run(kInsertResource, {pc, libNo, cl, QStringLiteral("CL"), textOf(v("ITEM_NO")), textOf(v("ITEM_NAME")),
                                    textOf(v("型号规格")), textOf(v("UNIT")), textOf(v("REMARK")), numberOr0(v("预算价")),
                                    textOf(v("LEIBIE")), textOf(v("材料类别")), pc, libNo, cl, QStringLiteral("CL")});
        // JP_NO holds the project's new code for the mix, not the library's Jp_no. The material is
        // referred to by libNo and cl, the same key its resource row was given just above.
        batch.run(QStringLiteral("Insert Into 混凝土组成(PROJECT_CODE,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) "
                                 "VALUES(?,?,?,?,?,?)"),
                  {pc, code, libNo, cl, numberOr0(v("AMOUNT")), textOf(v("ZCUNIT"))});
    }
    // The mix is stored under -1 with the new code, and ORG_DE_NO and ORG_XIAO_CODE keep the
    // library number and Jp_no it was copied from.
    batch.run(QStringLiteral("insert into 人材机代码(project_code,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,ORG_DE_NO,"
                             "ORG_XIAO_CODE) values(?,-1,?,'HNT',?,?,?,?,?)"),
              {pc, code, textOf(mix.value(0, QStringLiteral("ITEM_NO"))), textOf(mix.value(0, QStringLiteral("ITEM_NAME"))),
               textOf(mix.value(0, QStringLiteral("UNIT"))), libNo, jp});
    batch.commit();
    Result = QString::number(code);
    return true;
}

// Copies machines in two passes: first the components with their composition lines, then the
// machine rows themselves. All rows keep the library's de_no and codes, so a repeated call finds
// them present and adds nothing.
void TMainRCj::ExecDeJxtoPro(db::Connection& DeCon, db::Connection& Procon, const QString& Project_code,
                             const QString& de_no, const QString& Jxxiao_codes)
{
    const QVariantList codes = codeList(Jxxiao_codes);
    if (codes.isEmpty() || !DeCon.isOpen())
        return;
    // Quantities of the first-class costs in VAT-reform mode.
    const double zj = isyinggaizeng ? 0.855 : 1, dx = isyinggaizeng ? 0.884 : 1, jc = isyinggaizeng ? 0.898 : 1;
    const QVariant pc = keyValue(Project_code);
    const QVariant de = keyValue(de_no);
    db::DataSet lines, machines;
    if (!query(DeCon,
               QStringLiteral(" Select a.DE_NO,a.JX_CODE,a.XIAO_NO,a.XIAO_TYPE,a.AMOUNT,a.ORDER_ID,a.UNIT Mxunit,a.PRICE,"
                              "b.item_no,b.item_name,b.型号规格,b.LEIBIE,B.预算价,b.UNIT as Munit,b.REMARK,B.材料类别 "
                              "From STA_JX_ITEM a inner join 人材机表 b on (a.de_no=b.de_no and a.xiao_no=b.xiao_code and "
                              "a.xiao_type=b.xiao_type) where a.de_no=? and a.jx_code in (%1) order by a.JX_CODE,a.ORDER_ID")
                   .arg(markers(codes.size())),
               QVariantList{de} + codes, lines))
        return;
    // Machines are read on their own rather than through the join above, so a machine without any
    // component still gets its row in the project.
    if (!query(DeCon,
               QStringLiteral(" Select XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,预算价,REMARK From 人材机表 where de_no=? "
                              "and xiao_type='JX' and xiao_code in (%1)")
                   .arg(markers(codes.size())),
               QVariantList{de} + codes, machines))
        return;
    pricecalc::Batch batch(Procon, QStringLiteral("从定额库取机械"));
    for (int r = 0; r < lines.rowCount(); ++r) {
        const auto v = [&](const char* c) { return lines.value(r, QString::fromUtf8(c)); };
        const QString type = db::toText(v("XIAO_TYPE"));
        QVariant amount = numberOr0(v("AMOUNT"));
        // The factors apply to shift-cost items of class 一类费; the amounts of other components are
        // copied as read.
        if (type == QLatin1String("JSX") && db::toText(v("LEIBIE")) == QStringLiteral("一类费")) {
            const QString name = db::toText(v("item_name"));
            double a = amount.toDouble();
            // Rounding to 2 decimals happens just when a factor is applied: 12.34 at 0.855 is
            // 10.5507 and becomes 10.55. With a factor of 1 the amount keeps all its decimals.
            const auto scale = [&a](double f) {
                if (f != 1 && f != 0)
                    a = TPublicVar::RoundFloat(a * f, 2);
            };
            // The three name tests are independent, not alternatives. A name holding both 折旧 and
            // 大修 takes both factors with a rounding after each: 100 becomes 85.5, then 75.58.
            if (name.contains(QStringLiteral("折旧")))
                scale(zj);
            if (name.contains(QStringLiteral("大修")))
                scale(dx);
            if (name.contains(QStringLiteral("经常修")))
                scale(jc);
            amount = a;
        }
        const QVariant xiao = v("XIAO_NO");
        batch.run(kInsertResource, {pc, de, xiao, type, textOf(v("item_no")), textOf(v("item_name")), textOf(v("型号规格")),
                                    textOf(v("Munit")), textOf(v("REMARK")), numberOr0(v("预算价")), textOf(v("LEIBIE")),
                                    textOf(v("材料类别")), pc, de, xiao, type});
        // The guard covers the machine and the component but not the amount. A composition line
        // already in the project keeps its 数量, even if isyinggaizeng has changed since it was
        // copied.
        batch.run(QStringLiteral("Insert Into 机械组成(PROJECT_CODE,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,"
                                 "数量,单位) Select ?,?,?,?,?,?,?,? where not exists (select * from 机械组成 where "
                                 "project_code=? and JX_DE_NO=? and JX_XIAO_CODE=? and ZC_DE_NO=? and ZC_XIAO_CODE=? and "
                                 "ZC_XIAO_TYPE=?)"),
                  {pc, de, v("JX_CODE"), de, xiao, type, amount, textOf(v("Mxunit")), pc, de, v("JX_CODE"), de, xiao, type});
    }
    for (int r = 0; r < machines.rowCount(); ++r) {
        const auto v = [&](const char* c) { return machines.value(r, QString::fromUtf8(c)); };
        batch.run(QStringLiteral("insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_TYPE,XIAO_CODE,编号,名称,型号规格,单位,预算价,"
                                 "备注) SELECT ?,?,'JX',?,?,?,?,?,?,? where not exists (select * from 人材机代码 where "
                                 "project_code=? and de_no=? and xiao_code=? and xiao_type='JX')"),
                  {pc, de, v("XIAO_CODE"), textOf(v("ITEM_NO")), textOf(v("ITEM_NAME")), textOf(v("型号规格")),
                   textOf(v("UNIT")), numberOr0(v("预算价")), textOf(v("REMARK")), pc, de, v("XIAO_CODE")});
    }
    batch.commit();
}
