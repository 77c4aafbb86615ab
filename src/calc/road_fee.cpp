#include "road_fee.h"

#include "db/data_file.h"

#include "library_copy.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QFileInfo>

const QStringList& TRoadFee::Columns()
{
    static const QStringList l = {QStringLiteral("编号"),     QStringLiteral("名称"),     QStringLiteral("合计"),
                                  QStringLiteral("养路费月"), QStringLiteral("使用税年"), QStringLiteral("养路费吨"),
                                  QStringLiteral("使用税吨"), QStringLiteral("年工作月"), QStringLiteral("年工作台班"),
                                  QStringLiteral("ORDER_ID")};
    return l;
}

const QStringList& TRoadFee::SavedTables()
{
    static const QStringList l = {QStringLiteral("养路费车船税")};
    return l;
}

db::Connection TRoadFee::Open(const QString& path)
{
    db::Connection mem = TLibraryCopy::load(path);
    // A view in place of the table is never copied: such a file is no road-fee table.
    for (const QString& t : SavedTables())
        if (!mem.tableExists(t))
            throw db::Error(QStringLiteral("不是有效的养路费车船税文件（没有表 %1）：").arg(t) + path);
    mem.exec(QStringLiteral("PRAGMA cache_size =60000"));
    return mem;
}

std::vector<QStringList> TRoadFee::Rows(db::Connection& mem)
{
    std::vector<QStringList> out;
    if (!mem.isOpen())
        return out;
    db::DataSet q;
    if (!TPublicVar::GetDataSet(mem,
                                QStringLiteral("  Select 编号,名称,合计,养路费月,使用税年,养路费吨,使用税吨,年工作月,"
                                               "年工作台班,ORDER_ID  From 养路费车船税 order by ORDER_ID "),
                                &q))
        return out;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (const QString& c : Columns())
            cells << q.text(r, c);
        out.push_back(cells);
    }
    return out;
}

int TRoadFee::PasteText(db::Connection& mem, const QString& text)
{
    if (!mem.isOpen())
        return 0;
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = all.split(QLatin1Char('\n'));
    int added = 0;
    QStringList refused;
    db::Statement ins;
    try {
        ins = mem.prepare(QStringLiteral("Insert Into 养路费车船税(编号,名称,合计,养路费月,使用税年,养路费吨,使用税吨,年工作月,"
                                         "年工作台班,ORDER_ID ) VALUES(?,?,?,?,?,?,?,?,?,?)"));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e));
        return 0;
    }
    for (const QString& line : lines) {
        // Nine fields; the ninth is the rest of the line.
        QStringList f = line.split(QLatin1Char('\t'));
        while (f.size() > 9) {
            f[8] += QLatin1Char('\t') + f.takeAt(9);
        }
        while (f.size() < 9)
            f << QString();
        const QString no = f[0].trimmed();
        if (no.isEmpty())
            continue;
        bool ok = false;
        const double order = numfmt::TextToFloat(no, &ok);
        QVariantList v{no, f[1]};
        for (int i = 2; i < 9 && ok; ++i) {
            const QString t = f[i].trimmed();
            const double d = t.isEmpty() ? 0 : numfmt::TextToFloat(t, &ok);
            v << d;
        }
        if (!ok) {
            refused << line.left(60);
            continue;
        }
        v << order;
        try {
            ins.bindAll(v);
            ins.exec();
            ++added;
        } catch (const db::Error& e) {
            refused << line.left(60) + QStringLiteral("（") + db::plainText(e) + QStringLiteral("）");
        }
    }
    if (!refused.isEmpty())
        TMessageBox::ShowMessage(QStringLiteral("以下行不是有效的数据，未粘贴：\n") + refused.join(QLatin1Char('\n')));
    return added;
}

void TRoadFee::Clear(db::Connection& mem)
{
    if (mem.isOpen())
        TPublicVar::ExeCuteSQL(mem, QStringLiteral("delete from 养路费车船税 "));
}

bool TRoadFee::Save(db::Connection& mem, const QString& path)
{
    if (!mem.isOpen() || path.isEmpty())
        return false;
    try {
        TLibraryCopy::save(mem, path, SavedTables());
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("保存失败：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
}

bool TRoadFee::SetYLFCCS(db::Connection& Adocon, const QString& project_code, const QString& Fpath)
{
    db::DataSet rows;
    try {
        db::Connection f = db::openChecked(
            Fpath, {{QStringLiteral("养路费车船税"), {QStringLiteral("编号"), QStringLiteral("合计")}}});
        rows = f.query(QStringLiteral("select 编号,合计 from 养路费车船税"));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法读取养路费车船税文件：") + Fpath + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
    try {
        db::Transaction t(Adocon);
        qint64 deNo = -1, xiaoCode = 0;
        const db::DataSet item = Adocon.query(
            QStringLiteral("select de_no,xiao_code  from 人材机代码  where  project_code=? and  xiao_type='JSX' and 名称 "
                           "like '%养%' and leibie='三类费' "),
            {project_code});
        if (!item.isEmpty()) {
            deNo = numfmt::ToIntClamped(item.number(0, QStringLiteral("de_no")));
            xiaoCode = numfmt::ToIntClamped(item.number(0, QStringLiteral("xiao_code")));
        } else {
            xiaoCode = TPublicVar::getMaxID(Adocon, QStringLiteral("人材机代码"), QStringLiteral("xiao_code"));
            Adocon.exec(QStringLiteral("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,单位,leibie) "
                                       "values(?,-1,?,'JSX','9905','养路费','元','三类费' )"),
                        {project_code, xiaoCode});
        }
        db::Statement del = Adocon.prepare(QStringLiteral(
            "delete  from  机械组成  where project_code=? and zc_de_no=? and zc_xiao_code=? and zc_xiao_type='JSX'  "
            "and exists  (  select *  from 人材机代码 a  where a.project_code=? and a.xiao_type='JX'  "
            "and a.de_no=机械组成.jx_de_no and a.xiao_code=机械组成.jx_xiao_code  and 编号=? ) "));
        db::Statement ins = Adocon.prepare(QStringLiteral(
            "Insert Into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位)  "
            "select project_code,de_no,xiao_code,?,?,'JSX',?,'元'  from 人材机代码 a  where a.project_code=? "
            "and a.xiao_type='JX' and 编号=?"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString no = rows.text(r, QStringLiteral("编号"));
            const double amount = TPublicVar::StrToFloat(rows.text(r, QStringLiteral("合计")));
            del.bindAll({project_code, deNo, xiaoCode, project_code, no});
            del.exec();
            ins.bindAll({deNo, xiaoCode, amount, project_code, no});
            ins.exec();
        }
        t.commit();
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("养路费车船税写入失败：") + db::plainText(e));
        return false;
    }
}

void TRoadFee::StoreProjectFile(db::Connection& Adocon, const QString& project_code, const QString& name)
{
    TPublicVar::ExeCuteSQL(Adocon, QStringLiteral("update 费率参数设定值 set 养路费文件=? where project_code=?"),
                           {name, project_code});
}
