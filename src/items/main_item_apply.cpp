// Applying a library quota to a quota row: the row, its resource lines, alternatives,
// conversions and their replacement, increment and interpolation lines are written in one
// batch; the resources come into the project, duplicates are folded, the conversions run and
// the quota, its bill and the tree are recalculated.

#include "bill_edit.h"
#include "dehs_hooks.h"
#include "item_trees.h"
#include "items_sql.h"
#include "main_item.h"

#include "main_rcj.h"
#include "numfmt.h"
#include "public_var.h"

#include <array>
#include <cmath>

namespace {

QVariant key(const QString& s) { return items::key(s); }

// A column the result set lacks reads as an empty string instead of failing, so callers treat "no
// such column" and "no value" alike.
QString text(const db::DataSet& ds, int r, const char* name)
{
    const int i = ds.fieldIndex(QString::fromUtf8(name));
    return i < 0 ? QString() : db::toText(ds.value(r, i));
}

int places(const QString& s) { return TPublicVar::StrToInt(TPublicVar::NUllto0(s.trimmed())); }

// A blank setting becomes "0" through NUllto0, and text that cannot be converted also ends as 0,
// so a bad precision setting cannot stop the application once the batch has been written.
int placesSafe(const QString& s)
{
    try {
        return places(s);
    } catch (...) {
        return 0;
    }
}

// The codes of the resources the quota uses, by kind: machines and everything else.
struct TCodeLists {
    // Each list holds a code once, in the order first met; they are joined with commas later, one
    // call per list.
    QStringList jx, other;
    // The type is compared without regard to case, so "jx" and "JX" land in the same list, and
    // whatever is not a machine goes to the other one.
    void add(const QString& code, const QString& type)
    {
        // "-1" is the code stored when a replacement row names no new resource, so there is
        // nothing to bring into the project for it.
        if (code.isEmpty() || code == QStringLiteral("-1"))
            return;
        QStringList& l = type.compare(QStringLiteral("JX"), Qt::CaseInsensitive) == 0 ? jx : other;
        if (!l.contains(code))
            l << code;
    }
};

// The project's places of quota quantities (LEN_DE_工程量), 3 when it has none.
int quotaQuantityPlaces(db::Connection& c, const QString& project_code)
{
    // A database error is swallowed here on purpose of the fallback: a failed query, an empty
    // setting and an unusable number all end at the default below.
    try {
        const QString t = TPublicVar::GetString(c, QStringLiteral("select LEN_DE_工程量 from 费率参数设定值 where project_code=?"),
                                                {key(project_code)})
                              .trimmed();
        bool ok = false;
        const int n = t.toInt(&ok);
        if (ok && n >= 0 && n <= 15)
            return n;
        // Second attempt for a whole number written as a decimal: "2.0" fails toInt but gives 2
        // here, while "2.5" fails the floor test and falls through to 3.
        const double d = t.toDouble(&ok);
        if (ok && d >= 0 && d <= 15 && d == std::floor(d))
            return int(d);
    } catch (const db::Error&) {
    }
    return 3;
}

// The quota row may sit in trees with different column sets, so a column the tree does not have is
// passed over, as is a null row.
void cellIf(TTreeNode* n, const QString& column, const QString& value)
{
    if (n && n->tree()->columnIndex(column) >= 0)
        n->setText(column, value);
}

// The reading counterpart of cellIf: a null row or an absent column gives an empty string, which
// the callers below treat as "not set".
QString cell(const TTreeNode* n, const QString& column)
{
    return n && n->tree()->columnIndex(column) >= 0 ? n->text(column) : QString();
}

}  // namespace

// Works in a fixed order: decide unit factor and fee class, queue all deletes, updates and inserts
// in one batch, run it, then import resources, fold duplicates, convert and recalculate. AdoDecon
// is the source of library rows and Adocon holds the project. delist is changed on the way, since
// mix lines get project codes, and is given up at the end. With deNode the tree is updated and
// prices are recalculated; with only Id the rows are stored and the resources imported, without
// conversions or recalculation.
void TMainItem::DiaoPRICEDe(db::Connection& AdoDecon, db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                            TDelist& delist, const QString& project_code, const QString& item_code,
                            const QString& MainDe_no, const QString& dece_name, const QString& LEN_GLJ_消耗量,
                            const QString& LEN_DE_各项费用, const QString& LEN_DE_建安单价,
                            const QString& LEN_QD_综合单价, const QString& LEN_QD_金额, const QString& 总造价_LEN,
                            const QString& 清单合价计算方式, double 计划利润率, double 税金综合税率, TTreeNode* deNode,
                            TTreeNode* itemNode, bool F定额UP, const QString& Id)
{
    // The quota row is identified by its tree node or, failing that, by Id; without either there
    // is no row to write to.
    if (!deNode && Id.trimmed().isEmpty())
        return;

    // 2. ID and unit factor. A factor of 0 (units that give none) counts as 1.
    QString ID;
    double xs = 1;
    if (deNode) {
        // Passing through a number normalises the ID text, so " 007" becomes "7"; the same form is
        // used for the SQL key and for the later recalculation and reload.
        ID = QString::number(cell(deNode, QStringLiteral("ID")).trimmed().toLongLong());
        if (itemNode)
            xs = TPublicVar::GetUnitXs(cell(itemNode, QStringLiteral("单位")), delist.DE_UNIT);
    } else {
        ID = QString::number(Id.trimmed().toLongLong());
    }
    // The factor is inverted further down, so zero must not get through. The isfinite test also
    // catches NaN, which the comparison with 0 lets pass.
    if (!(xs != 0) || !std::isfinite(xs))
        xs = 1;

    // 3. Fee class. A quota of another book, one without a class or with class 0 asks; a
    // cancelled picker keeps the class the row has (the row must keep a class of the fee table,
    // or it drops out of the tree).
    QString feeNo = delist.取费编号, feeName = delist.取费名称;
    bool keepFee = false;
    // The order of the tests matters: the blank check comes before StrToFloat, so the number
    // conversion is reached only with text in feeNo.
    if (delist.de_no != MainDe_no || delist.de_no == QStringLiteral("-1") || feeNo.trimmed().isEmpty() ||
        TPublicVar::StrToFloat(feeNo) == 0) {
        feeNo.clear();
        feeName.clear();
        // The picker is a hook that may not be set; having none counts as a cancelled one. A
        // picker that confirms but leaves the number blank is treated the same way.
        const dehs::FeeClassDialog& pick = dehs::Hooks().feeClassDialog;
        if (!pick || !pick(Adocon, feeNo, feeName) || feeNo.trimmed().isEmpty())
            keepFee = true;
    }

    const QVariant pc = key(project_code), ic = key(item_code), id = key(ID);
    // Created before anything is written and asked to refresh only after recalculation, so it
    // spans all the changes made in between.
    TChangedRows changed(Adocon);
    // Statements are only queued until run(), and they run in the order added. Queries made on
    // Adocon before that point still see the row's previous lines.
    TSqlBatch batch(Adocon);

    // 4. The row's earlier lines, conversions and side lines go first.
    for (const char* t : {"清单AM人材机", "清单增运内插人材机", "清单定额人材机", "清单换算", "清单定额多选一人材机",
                          "清单内插AM人材机"})
        batch.add(QStringLiteral("delete from %1 where project_code=? AND ITEM_CODE=? and ID=?").arg(QString::fromUtf8(t)),
                  {pc, ic, id});

    // 5. The row itself.
    QString sql = QStringLiteral("update 清单定额表 set  定额编号=?,定额名称=?,定额单位=?,工作内容=?,工程项目=?");
    // The SQL text and this value list grow side by side through the optional parts below; each
    // added "?" needs its value appended at the same point, or every later column shifts.
    QVariantList v{delist.DE_CODE, delist.DE_NAME, delist.DE_UNIT, delist.DE_NEIRONG, delist.章节名称};
    if (!keepFee) {
        sql += QStringLiteral(",取费编号=?,取费名称=?");
        // feeNo cannot be blank here: either the library quota supplied a usable class or the
        // picker returned one.
        v << key(TPublicVar::NUlltofu1(feeNo)) << feeName;
    }
    sql += QStringLiteral(",单位倍数=1,orgde_code=?,setde_name=?,定额册=?,合并增运=?");
    v << delist.DE_CODE << delist.setde_name << dece_name
      << (delist.hebingzengyun ? QStringLiteral("Y") : QStringLiteral("N"));
    const QString qtyFormulaCol = QStringLiteral("量计算式");
    QString newFormula;
    double newQty = 0;
    bool setQty = false;
    if (deNode) {
        // Only an untouched quantity is replaced. A formula other than "1" stays, and then neither
        // 量计算式 nor 工程量 enters the update.
        const QString cur = cell(deNode, qtyFormulaCol).trimmed();
        if (cur.isEmpty() || cur == QStringLiteral("1")) {
            // The formula is written as a division, so the factor is turned round: xs = 0.1 gives
            // a divisor of 10. The guard above keeps xs from being 0.
            const QString inv = numfmt::FloatToText(1 / xs);
            // With xs = 0.1 and a bill quantity of 50, this branch stores the formula "q/10",
            // keeping the bill quantity symbolic, and the quantity 5. The last branch writes the
            // number itself, "50/10", for the same 5.
            if (F定额UP && itemNode) {
                const double q = TPublicVar::StrToFloat(cell(itemNode, QStringLiteral("工程量")));
                newFormula = QStringLiteral("q/") + inv;
                newQty = q * xs;
            } else if (F定额UP) {
                // Without a bill node xs was never changed from 1, so the divisor is 1 and the
                // quantity 1 agrees with the formula.
                newFormula = QStringLiteral("1/") + inv;
                newQty = 1;
            } else {
                // A missing bill row counts as quantity 1 here, so the formula always has a number
                // to divide.
                const double q = itemNode ? TPublicVar::StrToFloat(cell(itemNode, QStringLiteral("工程量"))) : 1;
                newFormula = numfmt::FloatToText(q) + QStringLiteral("/") + inv;
                newQty = q * xs;
            }
            // The quantity the quota is priced from is the one the full recalculation works out
            // from the formula: rounded to the places of quota quantities.
            newQty = TPublicVar::RoundFloat(newQty, quotaQuantityPlaces(Adocon, project_code));
            setQty = true;
            sql += QStringLiteral(",量计算式=?,工程量=?");
            v << newFormula << newQty;
        }
    }
    // The three key values go last in the list because their placeholders come after every
    // optional column.
    sql += QStringLiteral(" where project_code=? AND ITEM_CODE=? and ID=?");
    v << pc << ic << id;
    batch.add(sql, v);

    // 6. The row's cells.
    if (deNode) {
        // The two layouts name the same data differently: one uses the general columns it shares
        // with the bill, the other the 定额 columns, and only the latter is given work content and
        // chapter.
        if (F定额UP) {
            cellIf(deNode, QStringLiteral("编号"), delist.DE_CODE);
            cellIf(deNode, QStringLiteral("名称"), delist.DE_NAME);
            cellIf(deNode, QStringLiteral("单位"), delist.DE_UNIT);
        } else {
            cellIf(deNode, QStringLiteral("定额编号"), delist.DE_CODE);
            cellIf(deNode, QStringLiteral("定额名称"), delist.DE_NAME);
            cellIf(deNode, QStringLiteral("定额单位"), delist.DE_UNIT);
            cellIf(deNode, QStringLiteral("工作内容"), delist.DE_NEIRONG);
            cellIf(deNode, QStringLiteral("工程项目"), delist.章节名称);
        }
        // When the class is kept, the cells are left alone too, so the display stays in step with
        // the update, which omits these columns.
        if (!keepFee) {
            cellIf(deNode, QStringLiteral("取费编号"), TPublicVar::NUlltofu1(feeNo));
            cellIf(deNode, QStringLiteral("取费类别"), feeName);
        }
        cellIf(deNode, QStringLiteral("定额册"), dece_name);
        // The cells show what was written.
        if (setQty) {
            cellIf(deNode, qtyFormulaCol, newFormula);
            cellIf(deNode, QStringLiteral("工程量"), numfmt::FloatToText(newQty));
        }
    }

    // 7. Mix lines become lines of the project mix made from the library mix: the one the
    // project has, else a copy made now (two lines of one mix share the copy). A mix the
    // library lacks leaves its line out.
    std::vector<bool> skip(delist.RCJlist.size(), false);
    // The library codes of each line, kept for the rows of the library that refer to them.
    std::vector<std::array<QString, 3>> libCodes(delist.RCJlist.size());
    for (size_t i = 0; i < delist.RCJlist.size(); ++i) {
        TDe_GLJ& l = delist.RCJlist[i];
        // Taken before the mix branch overwrites the codes. Interpolation compares library rows
        // with these, since a mix line's own fields no longer hold its library codes by then.
        libCodes[i] = {l.de_no, l.xiao_code, l.xiao_type};
        if (l.xiao_type != QStringLiteral("HNT"))
            continue;
        // The lookup goes by the original library codes, not the project code. That is how a
        // second line of the same mix finds the copy the first one caused.
        QString code = TPublicVar::GetString(Adocon,
                                             QStringLiteral("select xiao_code from 人材机代码 where project_code=? and "
                                                            "ORG_DE_NO=? and ORG_XIAO_CODE=? and xiao_type='HNT' "),
                                             {pc, key(l.de_no), key(l.xiao_code)});
        // DeHNTTopro hands the new code back through its last argument; on failure it is cleared
        // so that a partial result is not taken for a mix.
        if (code.isEmpty() && !TMainRCj::DeHNTTopro(AdoDecon, Adocon, project_code, l.xiao_code, code))
            code.clear();
        if (code.isEmpty()) {
            // The line is marked rather than removed, because skip and libCodes are indexed in
            // parallel with RCJlist.
            skip[i] = true;
            continue;
        }
        // Lines of the project's own mix are stored under quota book "-1", with the project code
        // in place of the library one.
        l.newde_no = QStringLiteral("-1");
        l.newxiao_type = QStringLiteral("HNT");
        l.newxiao_code = code;
        // The plain fields are overwritten as well, so the old_de_no and old_xiao_code columns of
        // this line also point at the project mix.
        l.de_no = l.newde_no;
        l.xiao_code = l.newxiao_code;
        l.xiao_type = l.newxiao_type;
    }
    // 8. Every other line keeps its library codes.
    for (TDe_GLJ& l : delist.RCJlist)
        if (l.newxiao_type.isEmpty()) {
            // An empty newxiao_type marks a line step 7 did not convert. Mix lines left out also
            // pass here, but skip still keeps them from being written.
            l.newde_no = l.de_no;
            l.newxiao_code = l.xiao_code;
            l.newxiao_type = l.xiao_type;
        }

    // 9. Inserts; K numbers every new line of this application.
    qint64 K = 1;
    TCodeLists codes;
    // Points into RCJlist, which is not resized while the pointer is in use. With several mixes in
    // the quota the last one written wins, and increment mix lines take its codes.
    const TDe_GLJ* lastMix = nullptr;
    for (size_t i = 0; i < delist.RCJlist.size(); ++i) {
        if (skip[i])
            continue;
        const TDe_GLJ& l = delist.RCJlist[i];
        // Mixes and lines named 商品砼 are written without 装置, and their codes are not collected for
        // the resource import. In both forms 定额消耗 and 调整结果 start from the same amount.
        if (l.newxiao_type == QStringLiteral("HNT") || l.NewITEM_NAME.contains(QStringLiteral("商品砼"))) {
            batch.add(QStringLiteral("Insert Into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE ,UNIT,"
                                     "自定消耗,调整结果,定额消耗,ORDER_ID,old_de_no,old_xiao_code,定额稳定土配合比,稳定土配合比)  "
                                     "values(?,?,?,?,?,?,?,?,'',?,?,?,?,?,?,?)"),
                      {pc, ic, id, K, key(l.newde_no), key(l.newxiao_code), l.newxiao_type, l.Funit, l.amount, l.amount,
                       l.order_id, key(l.de_no), key(l.xiao_code), l.稳定土配合比, l.稳定土配合比});
            if (l.newxiao_type == QStringLiteral("HNT"))
                lastMix = &l;
        } else {
            batch.add(QStringLiteral("Insert Into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE ,UNIT,"
                                     "自定消耗,调整结果,定额消耗,ORDER_ID,old_de_no,old_xiao_code,装置,定额稳定土配合比,稳定土配合比)  "
                                     "values(?,?,?,?,?,?,?,?,'',?,?,?,?,?,?,?,?)"),
                      {pc, ic, id, K, key(l.newde_no), key(l.newxiao_code), l.newxiao_type, l.Funit, l.amount, l.amount,
                       l.order_id, key(l.newde_no), key(l.newxiao_code), l.装置, l.稳定土配合比, l.稳定土配合比});
            // Only lines of this branch are queued for import; a mix already got its place in the
            // project in step 7.
            codes.add(l.xiao_code, l.newxiao_type);
        }
        ++K;
    }

    // One-of-many conversions: every alternative, and the chosen one as a resource line.
    for (const TSTA_DH_A& h : delist.Hslist) {
        if (h.HS_TYPE.compare(QStringLiteral("B"), Qt::CaseInsensitive) != 0)
            continue;
        for (const TDe_GLJ& a : h.RCJlist) {
            // K is not advanced for an alternative as such, so the chosen alternative and the
            // resource line made from it carry the same KEY_CODE. If K is 5 there, both get 5 and
            // the next line starts at 6.
            batch.add(QStringLiteral("Insert Into 清单定额多选一人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE  ,"
                                     "定额消耗,UNIT,HS_NAME,ORDER_ID)  values(?,?,?,?,?,?,?,?,?,?,?)"),
                      {pc, ic, id, K, key(a.de_no), key(a.xiao_code), a.xiao_type, a.amount, a.Funit, h.HS_NAME,
                       a.order_id});
            // All alternatives are imported, not just the chosen one, so their resources are in
            // the project too.
            codes.add(a.xiao_code, a.xiao_type);
            // The choice is held as a number and a type, so the number is turned into text for the
            // comparison and both must match; the same code under another type is a different
            // resource.
            if (a.xiao_code == QString::number(h.b_xiao_no) && a.xiao_type == h.b_xiao_type) {
                batch.add(QStringLiteral("Insert Into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE ,UNIT,"
                                         "自定消耗,调整结果,定额消耗,ORDER_ID,DXY,HS_NAME,old_de_no,old_xiao_code)  "
                                         "values(?,?,?,?,?,?,?,?,'',?,?,?,'Y',?,?,?)"),
                          {pc, ic, id, K, key(a.de_no), key(a.xiao_code), a.xiao_type, a.Funit, a.amount, a.amount,
                           a.order_id, h.HS_NAME, key(a.de_no), key(a.xiao_code)});
                ++K;
            }
        }
    }

    // The library rows a conversion brings along.
    const QVariant libNo = key(delist.de_no), libZj = key(delist.zj_code);
    // extraCols and joins are pieces of SQL text put into the statement, so they must be fixed
    // strings from this function. The book, chapter and quota code are bound. The resources table
    // has the alias a, which joins rely on.
    auto incrementRows = [&](const QString& deCode, const QString& extraCols, const QString& joins) {
        db::DataSet ds;
        const QString base = QStringLiteral(" Select a.DE_NO,a.DJ_CODE,a.DE_CODE,a.XIAO_CODE,a.XIAO_TYPE,a.AMOUNT,a.ORDER_ID,a.UNIT") +
                             extraCols + QStringLiteral("  From STA_D_XIAO a ") + joins + QStringLiteral(" where a.de_no=?");
        TPublicVar::GetDataSet(AdoDecon, base + QStringLiteral(" and a.dj_code=? and A.de_code=?"), &ds,
                               {libNo, libZj, deCode});
        // The other quota may belong to a different chapter than the one being applied, so when
        // the chapter finds nothing the search is repeated over the whole book.
        if (ds.isEmpty())
            TPublicVar::GetDataSet(AdoDecon, base + QStringLiteral(" and A.de_code=?"), &ds, {libNo, deCode});
        return ds;
    };
    // Adds the STA_DH_B_1 rows of the other quota to the increment lines. Unlike incrementRows it
    // looks only in the current chapter; no rows means nothing is added.
    auto storeB1 = [&](const TSTA_DH_A& h, const QString& deCode) {
        db::DataSet ds;
        TPublicVar::GetDataSet(AdoDecon,
                               QStringLiteral(" Select A.DE_NO,A.ZJ_CODE,A.DE_CODE,A.XIAO_NO,A.DH_BAMOUNT,A.XIAO_TYPE,A.ORDER_ID,A.UNIT  "
                                              "From STA_DH_B_1 a    where a.de_no=? and a.ZJ_code=? and A.de_code=?"),
                               &ds, {libNo, libZj, deCode});
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QString code = text(ds, r, "XIAO_NO"), type = text(ds, r, "XIAO_TYPE");
            const double amount = TPublicVar::StrToFloat(text(ds, r, "DH_BAMOUNT"));
            // KEY_ID continues the numbering begun with the resource lines. K++ sits in a braced
            // list, which is evaluated from left to right, and each insert uses it once.
            batch.add(QStringLiteral("Insert Into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,XIAO_TYPE,"
                                     "UNIT,定额消耗,调整结果,OLD_DE_NO,OLD_XIAO_CODE)  values(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      {pc, ic, id, h.HS_NO, K++, key(text(ds, r, "DE_NO")), key(code), type, text(ds, r, "UNIT"), amount,
                       amount, key(text(ds, r, "DE_NO")), key(code)});
            codes.add(code, type);
        }
    };
    // Stores the replacement rows of one conversion of the applied quota. The inner join drops
    // rows whose old resource is not in 人材机表 for that book and type.
    auto storeAM = [&](const TSTA_DH_A& h) {
        db::DataSet ds;
        TPublicVar::GetDataSet(AdoDecon,
                               QStringLiteral(" Select A.DE_NO,a.HS_OLDNO,a.HS_NEWNO,a.HS_CZF,a.HS_ANMONI,a.XIAO_TYPE,b.材料类别  "
                                              "From STA_DH_A_3 a inner join 人材机表 b  on (a.de_no=b.de_no and "
                                              "a.xiao_type=b.xiao_type and a.HS_OLDNO=b.xiao_code)  where a.de_no=? and "
                                              "a.zj_code=? and a.de_code=? and a.hs_no=?"),
                               &ds, {libNo, libZj, delist.DE_CODE, h.HS_NO});
        for (int r = 0; r < ds.rowCount(); ++r) {
            QString newNo = text(ds, r, "HS_NEWNO"), czf = text(ds, r, "HS_CZF"), h3 = text(ds, r, "HS_ANMONI");
            // An empty or zero new code is stored as "-1", the form TCodeLists passes over, so no
            // import is attempted for it.
            if (newNo.isEmpty() || newNo == QStringLiteral("0"))
                newNo = QStringLiteral("-1");
            if (czf.isEmpty())
                czf = QStringLiteral("+");
            const QString type = text(ds, r, "XIAO_TYPE"), oldNo = text(ds, r, "HS_OLDNO");
            batch.add(QStringLiteral("Insert Into 清单AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,DE_NO ,OLD_XIAO_CODE,XIAO_TYPE ,"
                                     "NEW_XIAO_CODE,CZF,HS_ANMONI)  values(?,?,?,?,?,?,?,?,?,?)"),
                      {pc, ic, id, h.HS_NO, key(text(ds, r, "DE_NO")), key(oldNo), type, key(newNo), czf,
                       TPublicVar::StrToFloat(h3)});
            // Both sides of the replacement are imported, so the old and the new resource are
            // available when the conversions run.
            codes.add(oldNo, type);
            codes.add(newNo, type);
        }
    };

    for (const TSTA_DH_A& h : delist.Hslist) {
        const QString t = h.HS_TYPE;
        // Type B was dealt with in its own loop above. These comparisons are case-sensitive, and a
        // type not listed leaves no row in 清单换算.
        if (t != QStringLiteral("A") && t != QStringLiteral("C") && t != QStringLiteral("D") && t != QStringLiteral("E") &&
            t != QStringLiteral("M") && t != QStringLiteral("G"))
            continue;
        bool ok = false;
        // An order that is blank or not a number is stored as 0.
        const qlonglong order = h.order_id.trimmed().toLongLong(&ok);
        // The values follow the column list position by position, so a column added to one must go
        // to the same place in the other. 浮筒管岸管类型 is filled from JSLX. For types D and G this row
        // is all that is stored; the other types add side lines below.
        batch.add(
            QStringLiteral("Insert Into 清单换算(PROJECT_CODE,ITEM_CODE,ID,HS_NO,HS_NAME  ,HS_GROUPNAME,HS_TYPE,ORDER_ID,HS_MEMO  ,"
                           "A_R_XS,A_C_XS,A_J_XS,A_Q_XS  ,CC_JISHU,CC_BC,CC_DE_CODE,CC_2_JISHU,CC_2_BC,CC_2_XS  ,DD_JISHU,DD_BC,"
                           "DD_XS_JBZ,DD_XS_ZDZ,DD_XS_DJLX,DD_调人工  ,EE_X_S,EE_X_CODE,EE_D_S,EE_D_CODE  ,GG_ZT_JX,GG_PNG_CODE,"
                           "GG_PNG_GC  ,K_运输单位,K_步长,K_定额编号,K_基数,K_提示  ,A_chk,c_Lr,d_lr,e_lr,G_lr,K_Lr,浮筒管岸管类型,"
                           "a类系数更改名称) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                           "?,?,?,?,?,?,?)"),
            {pc, ic, id, h.HS_NO, h.HS_NAME, h.HS_GROUPNAME, h.HS_TYPE, ok ? order : 0, h.HS_MEMO, h.A_R_XS, h.A_C_XS,
             h.A_J_XS, h.A_Q_XS, h.CC_JISHU, h.CC_BC, h.CC_DE_CODE, h.CC_2_JISHU, h.CC_2_BC, h.CC_2_XS, h.DD_JISHU,
             h.DD_BC, h.DD_XS_JBZ, h.DD_XS_ZDZ, h.DD_XS_DJLX, h.DD_调人工, h.EE_X_S, h.EE_X_CODE, h.EE_D_S, h.EE_D_CODE,
             h.GG_ZT_JX, h.GG_PNG_CODE, h.GG_PNG_GC, h.K_运输单位, h.K_步长, h.K_定额编号, h.K_基数, h.K_提示,
             h.A_chk ? QStringLiteral("Y") : QStringLiteral("N"), h.c_Lr, h.d_lr, h.e_lr, h.G_lr, h.K_Lr, h.JSLX,
             h.a类系数更改名称});

        if (t == QStringLiteral("A") || t == QStringLiteral("M")) {
            storeAM(h);
        } else if (t == QStringLiteral("C")) {
            // The resources of the quota named in CC_DE_CODE are stored under this conversion's
            // HS_NO, leaving the quota's own resource lines as they are.
            const db::DataSet ds = incrementRows(h.CC_DE_CODE, {}, {});
            for (int r = 0; r < ds.rowCount(); ++r) {
                QString deNo = text(ds, r, "DE_NO"), code = text(ds, r, "XIAO_CODE"), type = text(ds, r, "XIAO_TYPE");
                if (type == QStringLiteral("HNT")) {
                    // A mix line of the increment quota takes the codes of the quota's own
                    // mix; a quota without one has nothing for it to add to.
                    if (!lastMix)
                        continue;
                    deNo = lastMix->newde_no;
                    code = lastMix->newxiao_code;
                    type = lastMix->newxiao_type;
                }
                const double amount = TPublicVar::StrToFloat(text(ds, r, "AMOUNT"));
                batch.add(QStringLiteral("Insert Into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,"
                                         "XIAO_TYPE,UNIT,定额消耗,调整结果,OLD_DE_NO,OLD_XIAO_CODE)  "
                                         "values(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {pc, ic, id, h.HS_NO, K++, key(deNo), key(code), type, text(ds, r, "UNIT"), amount, amount,
                           key(deNo), key(code)});
                codes.add(code, type);
            }
            storeB1(h, h.CC_DE_CODE);
        } else if (t == QStringLiteral("E")) {
            // Left join: a mix line of the target quota has no row in 人材机表 (mixes are kept
            // apart) and is interpolated all the same.
            const db::DataSet ds = incrementRows(
                h.EE_D_CODE, QStringLiteral(",c.材料类别"),
                QStringLiteral(" left join 人材机表 c  on (a.de_no=c.de_no and a.xiao_type=c.xiao_type and "
                               "a.xiao_code=c.xiao_code) "));
            for (int r = 0; r < ds.rowCount(); ++r) {
                const QString deNo = text(ds, r, "DE_NO"), code = text(ds, r, "XIAO_CODE"), type = text(ds, r, "XIAO_TYPE");
                // Collected before the matching, so a resource of the target quota is queued for
                // import even when the applied quota has no line for it.
                codes.add(code, type);
                // Matched on the library codes: a mix line carries the codes of its project mix
                // by now, and is interpolated as the other lines are.
                for (size_t i = 0; i < delist.RCJlist.size(); ++i) {
                    const TDe_GLJ& l = delist.RCJlist[i];
                    // Book, code and type must all agree. Lines left out in step 7 are passed
                    // over, as they were never written and have nothing to interpolate.
                    if (skip[i] || libCodes[i][0] != deNo || libCodes[i][1] != code || libCodes[i][2] != type)
                        continue;
                    const double amount = TPublicVar::StrToFloat(text(ds, r, "AMOUNT"));
                    // Codes and unit come from the applied quota's line, the amount from the
                    // target quota. A line of 2.0 whose counterpart in the target has 2.6 gets a
                    // row with 2.6 beside its own 2.0.
                    batch.add(QStringLiteral("Insert Into 清单增运内插人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,KEY_ID,DE_NO,XIAO_CODE,"
                                             "XIAO_TYPE,UNIT,定额消耗,调整结果,OLD_DE_NO,OLD_XIAO_CODE)  "
                                             "values(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                              {pc, ic, id, h.HS_NO, K++, key(l.newde_no), key(l.newxiao_code), l.newxiao_type, l.Funit,
                               amount, amount, key(l.de_no), key(l.xiao_code)});
                    // A target row serves the first matching line only; a second line with the
                    // same codes gets no interpolation row from it.
                    break;
                }
            }
            storeB1(h, h.EE_D_CODE);
            // The target quota's own replacements are read for all its conversions at once, each
            // row bringing its number and name from STA_DH_A. They go to a table of their own,
            // apart from the replacements of the applied quota.
            db::DataSet am;
            TPublicVar::GetDataSet(
                AdoDecon,
                QStringLiteral("Select A.DE_NO,c.hs_name,a.hs_no,a.HS_OLDNO,a.HS_NEWNO,a.HS_CZF,a.HS_ANMONI,a.XIAO_TYPE,b.材料类别  "
                               "From STA_DH_A_3 a inner join 人材机表 b  on (a.de_no=b.de_no and a.xiao_type=b.xiao_type and "
                               "a.HS_OLDNO=b.xiao_code)  inner join STA_DH_A C  on (a.de_no=c.de_no and a.zj_code=c.zj_code "
                               "and a.de_code=c.de_code and a.hs_no=c.hs_no)  where a.de_no=? and a.zj_code=? and A.de_code=?"),
                &am, {libNo, libZj, h.EE_D_CODE});
            for (int r = 0; r < am.rowCount(); ++r) {
                QString newNo = text(am, r, "HS_NEWNO");
                if (newNo.isEmpty() || newNo == QStringLiteral("0"))
                    newNo = QStringLiteral("-1");
                const QString type = text(am, r, "XIAO_TYPE"), oldNo = text(am, r, "HS_OLDNO");
                batch.add(QStringLiteral("Insert Into 清单内插AM人材机(PROJECT_CODE,ITEM_CODE,ID,HS_NO,HS_NAME,DE_NO  ,OLD_XIAO_CODE,"
                                         "XIAO_TYPE,NEW_XIAO_CODE,CZF,HS_ANMONI)  values(?,?,?,?,?,?,?,?,?,?,?)"),
                          {pc, ic, id, text(am, r, "hs_no"), text(am, r, "hs_name"), key(text(am, r, "DE_NO")), key(oldNo),
                           type, key(newNo), text(am, r, "HS_CZF"), TPublicVar::StrToFloat(text(am, r, "HS_ANMONI"))});
                codes.add(oldNo, type);
                codes.add(newNo, type);
            }
        }
    }

    // 10. One batch.
    batch.run();

    // 11., 12. The resources into the project, then duplicates folded.
    if (!codes.jx.isEmpty())
        TMainRCj::ExecDeJxtoPro(AdoDecon, Adocon, project_code, delist.de_no, codes.jx.join(QLatin1Char(',')));
    if (!codes.other.isEmpty())
        TMainRCj::ExecDeCLtoPro(AdoDecon, Adocon, project_code, delist.de_no, codes.other.join(QLatin1Char(',')));
    // Folding follows both imports so that it covers the resources they have just brought in, and
    // precedes the conversions, which then work with the folded set.
    TMainRCj::hebingRg(Adocon, project_code, MainDe_no);
    TMainRCj::hebingCL(Adocon, project_code, MainDe_no);
    TMainRCj::hebingJX(Adocon, project_code, MainDe_no);
    TMainRCj::hebingjx13(Adocon, project_code, MainDe_no);

    // 13., 14. Conversions and recalculation; then the rows of the bill tree whose values
    // changed are read again (the quota, its bill and the bill's ancestors, as a rule).
    if (deNode) {
        // Conversions come before pricing, since RecalcQuotaPrices has to work from the amounts
        // they leave behind.
        ExecDehs(Adocon, project_code, item_code, ID, placesSafe(LEN_GLJ_消耗量), QStringLiteral("是"));
        // Filled by position, and several neighbours are strings of the same type, so a swapped
        // pair would compile and round the wrong figures.
        const TRcjCalcArgs a{LEN_GLJ_消耗量, LEN_DE_各项费用, LEN_DE_建安单价, LEN_QD_综合单价, LEN_QD_金额, 总造价_LEN,
                             清单合价计算方式, 计划利润率, 税金综合税率, F定额UP};
        RecalcQuotaPrices(Adocon, project_code, item_code, ID, a);
        changed.refresh(TreeMitem, project_code);
        // A row in the bill tree is reloaded there; a quota shown in a separate tree has only its
        // cells refreshed, after the bill tree was brought up to date just above.
        if (deNode->tree() == &TreeMitem)
            ReloadRows(Adocon, TreeMitem, project_code, {}, {{item_code, ID}});
        else
            RefreshQuotaCells(Adocon, *deNode->tree(), project_code, item_code, ID);
        TreeMitem.postEditor();
        // Focus returns to the quota row after the refresh, in whichever tree it belongs to.
        deNode->tree()->setFocused(deNode);
    }
    (void)TreeQDDE;

    // 15.
    TPublicVar::Freedelist(delist);
}
