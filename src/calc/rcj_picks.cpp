#include "rcj_picks.h"

#include "app_paths.h"
#include "message_box.h"
#include "price_sql.h"
#include "public_var.h"
#include "uconst.h"
#include "working_copy.h"

#include <QFileInfo>

using pricecalc::keyValue;

db::DataSet TRcjPicks::rows(db::Connection& conn, const QString& sql, const QVariantList& params)
{
    if (!conn.isOpen())
        return {};
    try {
        return conn.query(sql, params);
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("读取人材机"), e, sql, params);
        return {};
    }
}

bool TRcjPicks::OpenLibraryCopy(db::Connection& AdoDeCon, const QString& Mde_name)
{
    AdoDeCon.close();
    if (Mde_name.trimmed().isEmpty())
        return false;
    const QString path = AppPaths::sysdata(QStringLiteral("定额/") + Mde_name);
    if (!QFileInfo(path).isFile())
        return false;
    db::Connection mem = db::Connection::memory();
    WorkingCopy::preparePragmas(mem);
    QString error;
    if (!TPublicVar::loadDetomem(mem, path, UConst::DePsw1, &error)) {
        TMessageBox::ShowMessage(error);
        return false;
    }
    AdoDeCon = std::move(mem);
    return true;
}

namespace {
const QString kSameMaterial = QStringLiteral(
    " where project_code=? and xiao_type='CL' and 名称=? AND 单位=? AND ifnull(型号规格,'')=?");
}

int TRcjPicks::CountMaterial(db::Connection& conn, const QString& project_code, const QString& name,
                             const QString& unit, const QString& spec)
{
    const db::DataSet ds = rows(conn, QStringLiteral("select count(*) from 人材机代码") + kSameMaterial,
                                {keyValue(project_code), name, unit, spec});
    return ds.isEmpty() ? -1 : int(db::toNumber(ds.value(0, 0)));
}

bool TRcjPicks::FindMaterial(db::Connection& conn, const QString& project_code, const QString& name,
                             const QString& unit, const QString& spec, QString& de_no, QString& xiao_code,
                             QString& funit)
{
    const db::DataSet ds = rows(conn, QStringLiteral("select de_no,xiao_code,单位 from 人材机代码") + kSameMaterial,
                                {keyValue(project_code), name, unit, spec});
    if (ds.isEmpty())
        return false;
    de_no = ds.text(0, QStringLiteral("de_no"));
    xiao_code = ds.text(0, QStringLiteral("xiao_code"));
    funit = ds.text(0, QStringLiteral("单位"));
    return true;
}

bool TRcjPicks::AddMaterial(db::Connection& conn, const QString& project_code, const QString& 编号,
                            const QString& 名称, const QString& 单位, const QString& 型号规格, double 预算价,
                            QString& xiao_code)
{
    const QVariant pc = keyValue(project_code);
    qint64 next = 0;
    try {
        next = TPublicVar::getMaxID(conn, QStringLiteral("人材机代码"), QStringLiteral("xiao_code"),
                                    QStringLiteral(" where project_code=? and xiao_type='CL' "), {pc});
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加材料"), e);
        return false;
    }
    if (!TPublicVar::ExeCuteSQL(conn,
                                QStringLiteral("insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,"
                                               "型号规格,预算价) values(?,-1,?,'CL',?,?,?,?,?)"),
                                {pc, next, 编号, 名称, 单位, 型号规格, 预算价}))
        return false;
    xiao_code = QString::number(next);
    return true;
}

db::DataSet TRcjPicks::ProjectOtherCosts(db::Connection& conn, const QString& project_code)
{
    return rows(conn,
                QStringLiteral(" Select project_code,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,JISHU,GUISHU From 人材机代码 "
                               "where PROJECT_CODE=? AND xiao_type='QT' order by order_id "),
                {keyValue(project_code)});
}

db::DataSet TRcjPicks::LibraryOtherCosts(db::Connection& AdoDeCon)
{
    return rows(AdoDeCon, QStringLiteral(" Select DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,UNIT,GUISHU,JISHU From 人材机表 "
                                         "where xiao_type='QT' order by ORDER_ID,XIAO_CODE"));
}

db::DataSet TRcjPicks::MixClasses(db::Connection& AdoDeCon)
{
    return rows(AdoDeCon,
                QStringLiteral(" Select DE_NO,HNT_CAT_ID,CAT_NAME,PARENT_ID,LEVE,ORDER_ID From HNT_CAT order by leve,order_id "));
}

db::DataSet TRcjPicks::LibraryMixes(db::Connection& AdoDeCon, const QString& classId)
{
    return rows(AdoDeCon,
                QStringLiteral(" Select DE_NO,JP_NO,ITEM_NO,ITEM_NAME,UNIT From HNT_KLASS WHERE SORT_ID=? ORDER BY ITEM_NO"),
                {keyValue(classId)});
}

db::DataSet TRcjPicks::LibraryMixItems(db::Connection& AdoDeCon, const QString& Jp_no)
{
    return rows(AdoDeCon,
                QStringLiteral("Select a.de_no, a.Jp_no, a.CL_XIAO_NO, a.AMOUNT*1.00 as AMOUNT, a.ORDER_ID, a.UNIT, "
                               "b.item_no, b.item_name, b.型号规格 From HNT_KLASS_ITEM a inner join 人材机表 b "
                               "on(a.de_no = b.de_no and a.CL_XIAO_NO = b.xiao_code and b.xiao_type = 'CL') "
                               "where a.Jp_no =? order by a.ORDER_ID "),
                {keyValue(Jp_no)});
}

std::vector<TRcjPicks::TReadyMix> TRcjPicks::ReadyMixes(db::Connection& conn, const QString& project_code)
{
    std::vector<TReadyMix> out;
    for (int grade = 10; grade <= 60; grade += 5) {
        TReadyMix m;
        m.名称 = QStringLiteral("商品砼 C%1").arg(grade);
        m.单位 = QStringLiteral("m3");
        const db::DataSet ds =
            rows(conn,
                 QStringLiteral("select de_no,xiao_code,预算价 from 人材机代码 where project_code=? and xiao_type='CL' "
                                "and upper(名称)=upper(?) order by de_no,xiao_code"),
                 {keyValue(project_code), m.名称});
        if (!ds.isEmpty()) {
            m.De_no = ds.text(0, QStringLiteral("de_no"));
            m.xiao_code = ds.text(0, QStringLiteral("xiao_code"));
            m.预算价 = ds.text(0, QStringLiteral("预算价"));
        }
        out.push_back(m);
    }
    return out;
}

bool TRcjPicks::AddReadyMix(db::Connection& conn, const QString& project_code, const TReadyMix& row,
                            QString& de_no, QString& xiao_code)
{
    qint64 next = 0;
    try {
        next = TPublicVar::getMaxID(conn, QStringLiteral("人材机代码"), QStringLiteral("XIAO_CODE"),
                                    QStringLiteral(" where  xiao_type='CL'"));
    } catch (const db::Error& e) {
        TPublicVar::ShowFailed(QStringLiteral("添加材料"), e);
        return false;
    }
    if (!TPublicVar::ExeCuteSQL(conn,
                                QStringLiteral("insert into 人材机代码(PROJECT_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位) "
                                               "VALUES(?,-1,?,'CL',?,?,?)"),
                                {keyValue(project_code), next, row.编号, row.名称, row.单位}))
        return false;
    de_no = QStringLiteral("-1");
    xiao_code = QString::number(next);
    return true;
}

db::DataSet TRcjPicks::LibraryMachines(db::Connection& AdoDeCon, const QString& findtxt)
{
    const QString t = findtxt.trimmed();
    QString sql = QStringLiteral(" Select DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,UNIT,型号规格 From 人材机表 "
                                 "where xiao_type='JX' ");
    QVariantList p;
    if (!t.isEmpty()) {
        sql += QStringLiteral(" and item_name like ? ");
        p << QLatin1Char('%') + t + QLatin1Char('%');
    }
    return rows(AdoDeCon, sql + QStringLiteral(" order by ITEM_NO "), p);
}

db::DataSet TRcjPicks::ProjectMachines(db::Connection& conn, const QString& project_code)
{
    return rows(conn,
                QStringLiteral(" Select DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,型号规格,单位 From 人材机代码 where "
                               "project_code=? and xiao_type='JX' order by 编号 "),
                {keyValue(project_code)});
}
