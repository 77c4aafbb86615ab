#include "load_de_and_qd.h"

#include "db/data_file.h"
#include "tree_depth.h"

#include "items_sql.h"
#include "quota_library.h"

#include "app_paths.h"
#include "message_box.h"
#include "public_var.h"
#include "uconst.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

using items::txt;

namespace {

const QString kJX = QStringLiteral("JX");
const QString kHNT = QStringLiteral("HNT");

// Column indexes of a browser list, looked up once per fill.
struct DeCols {
    explicit DeCols(const TTreeList& t)
        : de_no(t.col(QStringLiteral("DE_NO"))),
          zj_code(t.col(QStringLiteral("ZJ_CODE"))),
          de_code(t.col(QStringLiteral("DE_CODE"))),
          name(t.col(QStringLiteral("ZJ_NAME_DE_NAME"))),
          unit(t.col(QStringLiteral("DE_UNIT"))),
          gznr(t.col(QStringLiteral("GZNR"))),
          dyfw(t.col(QStringLiteral("DYFW"))),
          fz(t.col(QStringLiteral("FZ"))),
          kind(t.col(QStringLiteral("cxTreeListIsJX"))),
          caption(t.col(QStringLiteral("CAPTION")))
    {
    }
    int de_no, zj_code, de_code, name, unit, gznr, dyfw, fz, kind, caption;
};

// A group (chapter, machine class or mix class): no item code, children loaded when opened.
void setGroup(TTreeNode* n, const DeCols& c, const QString& de_no, const QString& code, const QString& name,
              const QString& kind)
{
    n->setText(c.de_no, de_no);
    n->setText(c.zj_code, code);
    n->setText(c.name, name);
    n->setText(c.kind, kind);
    n->setText(c.caption, name);
    n->setChildrenPending(true);
}

// An item that can be applied: a quota, a machine or a mix. no is the code shown in brackets.
void setItem(TTreeNode* n, const DeCols& c, const Tde_code& d, const QString& no, const QString& kind)
{
    n->setText(c.de_no, d.DE_NO);
    n->setText(c.zj_code, d.ZJ_CODE);
    n->setText(c.de_code, d.DE_CODE);
    n->setText(c.name, d.DE_NAME);
    n->setText(c.unit, d.DE_UNIT);
    n->setText(c.gznr, d.DE_NEIRONG);
    n->setText(c.dyfw, d.DE_FANWEI);
    n->setText(c.fz, d.Fuzhu);
    n->setText(c.kind, kind);
    n->setText(c.caption, QStringLiteral("[") + no + QStringLiteral("] ") + d.DE_NAME + QStringLiteral("--") + d.DE_UNIT);
}

// Quota rows (DE_NO, ZJ_CODE, DE_CODE, DE_NAME, DE_UNIT, DE_FANWEI, DE_NEIRONG, 附注) sorted by
// their code key; rows with equal keys keep the query's order.
AryPde_code sortedQuotas(const db::DataSet& ds)
{
    AryPde_code out;
    out.reserve(size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto& row = ds.row(r);
        Tde_code d;
        d.DE_NO = txt(row[0]);
        d.ZJ_CODE = txt(row[1]);
        d.DE_CODE = txt(row[2]);
        d.DE_NAME = txt(row[3]);
        d.DE_UNIT = txt(row[4]);
        d.DE_FANWEI = txt(row[5]);
        d.DE_NEIRONG = txt(row[6]);
        d.Fuzhu = txt(row[7]);
        d.ORDER_CODE = TloadDeAndQD::Formatde_code(d.DE_CODE);
        out.push_back(std::move(d));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Tde_code& a, const Tde_code& b) { return a.ORDER_CODE < b.ORDER_CODE; });
    return out;
}

// Adds the rows of a class table (DE_NO, code, name, PARENT_ID first) as groups of one kind
// under the group of that kind whose code PARENT_ID names; a row whose parent is "-1" or not
// found becomes a root. lastWins: with two groups of one code, the later one is the parent.
void addClasses(TTreeList& tree, const db::DataSet& ds, const QString& kind, bool lastWins)
{
    const DeCols c(tree);
    QHash<QString, TTreeNode*> byCode;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto& row = ds.row(r);
        const QString code = txt(row[1]);
        const QString parentId = txt(row[3]);
        TTreeNode* parent = parentId == QLatin1String("-1") ? nullptr : byCode.value(parentId);
        TTreeNode* n = tree.add(parent);
        setGroup(n, c, txt(row[0]), code, txt(row[2]), kind);
        if (lastWins || !byCode.contains(code))
            byCode.insert(code, n);
    }
}

QString escapeLike(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return s;
}

QString consumption(const QVariant& v) { return QString::number(db::toNumber(v), 'f', 5); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lists

std::unique_ptr<TTreeList> TloadDeAndQD::MakeTreeDe(const QString& name)
{
    auto t = std::make_unique<TTreeList>(
        name, QStringList{QStringLiteral("CAPTION"), QStringLiteral("DE_NO"), QStringLiteral("ZJ_CODE"),
                          QStringLiteral("DE_CODE"), QStringLiteral("ZJ_NAME_DE_NAME"), QStringLiteral("DE_UNIT"),
                          QStringLiteral("GZNR"), QStringLiteral("DYFW"), QStringLiteral("cxTreeListIsJX"),
                          QStringLiteral("FZ")});
    for (int i = 1; i < t->columnCount(); ++i)
        t->setColumnVisible(t->columnAt(i).name, false);
    t->setColumnCaption(QStringLiteral("CAPTION"), QStringLiteral("定额"));
    return t;
}

std::unique_ptr<TTreeList> TloadDeAndQD::MakeTreeDeRCJ()
{
    auto t = std::make_unique<TTreeList>(
        QStringLiteral("TreeDeRCJ"),
        QStringList{QStringLiteral("数量"), QStringLiteral("单位"), QStringLiteral("编号"), QStringLiteral("名称"),
                    QStringLiteral("DE_NO"), QStringLiteral("ZJ_CODE"), QStringLiteral("DE_CODE"),
                    QStringLiteral("XIAO_CODE"), QStringLiteral("XIAO_TYPE"), QStringLiteral("ORDER_ID"),
                    QStringLiteral("装置"), QStringLiteral("型号规格")});
    for (int i = 4; i < t->columnCount(); ++i)
        t->setColumnVisible(t->columnAt(i).name, false);
    t->setColumnCaption(QStringLiteral("数量"), QStringLiteral("消耗量"));
    return t;
}

QString TloadDeAndQD::LibraryPath(const QString& dece_name)
{
    return AppPaths::sysdata(QStringLiteral("定额/") + dece_name);
}

QStringList TloadDeAndQD::LibraryNames()
{
    QStringList files;
    const QDir dir(AppPaths::sysdata(QStringLiteral("定额")));
    if (!dir.exists())
        return files;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files))
        if (fi.fileName().endsWith(UConst::DeExt, Qt::CaseInsensitive))
            files << fi.fileName();
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

QString TloadDeAndQD::Formatde_code(const QString& code)
{
    int start = int(code.size());
    while (start > 0 && code.at(start - 1).isDigit() && code.at(start - 1).unicode() < 128)
        --start;
    if (start == code.size())
        return code;
    const QString digits = code.mid(start);
    return code.left(start) + (digits.size() >= 10 ? digits : QString(10 - digits.size(), QLatin1Char('0')) + digits);
}

// ---------------------------------------------------------------------------------------------
// Loading a library

QString TloadDeAndQD::CheckLibrary(const QString& path)
{
    try {
        db::Connection c = TQuotaLibrary::Open(path, db::OpenMode::ReadOnly);
        for (const QString& t : {QStringLiteral("STA_D_ZJ"), QStringLiteral("STA_D_ITEM")})
            if (!c.tableExists(t))
                return QStringLiteral("不是定额库（缺少数据表 %1）").arg(t);
        // The groups are measured as AddDeZJAndDe, OpenDeJX and OpenDeHNT build them.
        struct Groups {
            const char* table;
            const char* sql;
            bool lastWins;
        };
        for (const Groups& g : {Groups{"STA_D_ZJ", "select ZJ_CODE,PARENT_ID from sta_d_zj order by leve,order_id", true},
                                Groups{"STA_JX_FL", "select CAT_ID,PARENT_ID from STA_JX_FL order by order_id", true},
                                Groups{"HNT_CAT", "select HNT_CAT_ID,PARENT_ID from HNT_CAT order by leve,order_id", false}}) {
            if (!c.tableExists(QString::fromUtf8(g.table)))
                continue;
            TreeDepth::InOrder tree(g.lastWins);
            db::Statement st = c.prepare(QString::fromUtf8(g.sql));
            while (st.step()) {
                tree.add(st.shownText(0), st.shownText(1));
                if (tree.tooDeep())
                    return QStringLiteral("章节层次超过%1级，文件已损坏").arg(TreeDepth::kMaxLevels);
            }
        }
    } catch (const db::Error& e) {
        return db::plainText(e);
    }
    return {};
}

bool TloadDeAndQD::AddDeZJAndDe(db::Connection& AdoDeCon, TTreeList& TreeDe, const QString& dece_name, bool AddJXHNT)
{
    // Only a file of the library folder: a name from a project file may hold anything.
    const QString path = LibraryPath(dece_name);
    if (dece_name.isEmpty() || dece_name.contains(QLatin1Char('/')) || dece_name.contains(QLatin1Char('\\')) ||
        !QFileInfo(path).isFile())
        return false;

    if (!AdoDeCon.isOpen() || AdoDeCon.userName() != path) {
        // The new copy replaces the loaded one only once it is complete.
        QString why;
        db::Connection fresh = LoadLibrary(path, &why);
        if (!fresh.isOpen()) {
            TMessageBox::ShowMessage(QStringLiteral("无法打开定额库 ") + dece_name + QStringLiteral("：") + why);
            return false;
        }
        AdoDeCon = std::move(fresh);
    }

    TTreeUpdate update(TreeDe);
    TreeDe.clear();
    db::DataSet ds;
    if (TPublicVar::GetDataSet(AdoDeCon,
                               QStringLiteral("select DE_NO,ZJ_CODE,ITEM_NAME,PARENT_ID,ORDER_ID,LEVE from sta_d_zj  "
                                              "order by leve,order_id "),
                               &ds))
        // Rows come by level, so every parent is there before its children. Chapter codes
        // are unique within a book; should two share one, the later is taken, as a search
        // backwards from the end of the tree would find it.
        addClasses(TreeDe, ds, QString(), true);
    if (AddJXHNT) {
        OpenDeJX(AdoDeCon, TreeDe);
        OpenDeHNT(AdoDeCon, TreeDe);
    }
    TreeDe.fullCollapse();
    if (TTreeNode* first = TreeDe.first()) {
        TreedeExpland(AdoDeCon, TreeDe, first);
        first->expand();
    }
    return true;
}

db::Connection TloadDeAndQD::LoadLibrary(const QString& path, QString* why)
{
    if (const QString problem = CheckLibrary(path); !problem.isEmpty()) {
        if (why)
            *why = problem;
        return {};
    }
    try {
        db::Connection fresh = db::Connection::memory();
        for (const char* sql : {"PRAGMA synchronous=off ", "PRAGMA auto_VACUUM =0 ", "PRAGMA synchronous = OFF",
                                "PRAGMA page_size =3000 ", "PRAGMA temp_store = MEMORY "})
            fresh.exec(QString::fromUtf8(sql));
        if (!TPublicVar::loadDetomem(fresh, path, UConst::DePsw1, why))
            return {};
        // The file is only read (users and programs share one program folder): an older
        // library's missing columns and tables are added to the copy.
        TQuotaLibrary::Upgrade(fresh, TQuotaLibrary::LibraryNumber(fresh));
        fresh.setUserName(path);
        return fresh;
    } catch (const db::Error& e) {
        if (why)
            *why = db::plainText(e);
        return {};
    }
}

void TloadDeAndQD::OpenDeJX(db::Connection& AdoDeCon, TTreeList& TreeDe)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(AdoDeCon,
                                QStringLiteral("Select DE_NO,CAT_ID,CAT_NAME,PARENT_ID,ORDER_ID,LEVE,REPORT_ORDER From "
                                               "STA_JX_FL order by order_id "),
                                &ds))
        return;
    TTreeUpdate update(TreeDe);
    addClasses(TreeDe, ds, kJX, true);
    if (TTreeNode* first = TreeDe.first())
        first->expand();
}

void TloadDeAndQD::OpenDeHNT(db::Connection& AdoDeCon, TTreeList& TreeDe)
{
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(AdoDeCon,
                                QStringLiteral("Select DE_NO,HNT_CAT_ID,CAT_NAME,PARENT_ID,LEVE,ORDER_ID From HNT_CAT "
                                               "order by leve,order_id "),
                                &ds))
        return;
    TTreeUpdate update(TreeDe);
    // The parent is searched from the top here: of two classes with one code, the first.
    addClasses(TreeDe, ds, kHNT, false);
}

void TloadDeAndQD::BindExpand(db::Connection& AdoDeCon, TTreeList& TreeDe)
{
    TreeDe.onFetchChildren = [&AdoDeCon, &TreeDe](TTreeNode* n) { TreedeExpland(AdoDeCon, TreeDe, n); };
}

// ---------------------------------------------------------------------------------------------
// Filling a group

void TloadDeAndQD::TreedeExpland(db::Connection& AdoDeCon, TTreeList& TreeDe, TTreeNode* ANode)
{
    if (!ANode)
        return;
    ANode->setChildrenPending(false);
    const DeCols c(TreeDe);
    if (ANode->hasChildren() || !ANode->text(c.de_code).isEmpty() || !AdoDeCon.isOpen())
        return;
    const QString kind = ANode->text(c.kind);
    const QVariantList params{items::key(ANode->text(c.de_no)), items::key(ANode->text(c.zj_code))};
    TTreeUpdate update(TreeDe);
    db::DataSet ds;
    if (kind.isEmpty()) {
        if (!TPublicVar::GetDataSet(AdoDeCon,
                                    QStringLiteral("select DE_NO,ZJ_CODE,DE_CODE,DE_NAME,DE_UNIT,DE_FANWEI,DE_NEIRONG,附注  "
                                                   "from sta_d_item a where de_no=?1 and zj_code=?2 order by zj_code,de_code "),
                                    &ds, params))
            return;
        for (const Tde_code& d : sortedQuotas(ds))
            setItem(TreeDe.add(ANode), c, d, d.DE_CODE, QString());
        return;
    }
    const bool jx = kind == kJX;
    if (!jx && kind != kHNT)
        return;
    const QString sql = jx ? QStringLiteral("select  DE_NO,XIAO_CODE,CAT_NO,ITEM_NO,ITEM_NAME,UNIT FROM 人材机表 where "
                                            "xiao_type='JX'  and cat_no=?1 order by ITEM_NO")
                           : QStringLiteral(" Select DE_NO,JP_NO,SORT_ID,ITEM_NO,ITEM_NAME,UNIT From HNT_KLASS  where "
                                            "SORT_ID=?1 order by ITEM_NO");
    if (!TPublicVar::GetDataSet(AdoDeCon, sql, &ds, {params[1]}))
        return;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const auto& row = ds.row(r);
        Tde_code d;
        d.DE_NO = txt(row[0]);
        d.DE_CODE = txt(row[1]);
        d.ZJ_CODE = txt(row[2]);
        d.item_no = txt(row[3]);
        d.DE_NAME = txt(row[4]);
        d.DE_UNIT = txt(row[5]);
        setItem(TreeDe.add(ANode), c, d, d.item_no, kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Search

void TloadDeAndQD::FindDe(db::Connection& AdoDeCon, TTreeList& TreeFindDe, const QString& FindTxt)
{
    const QString text = FindTxt.trimmed();
    if (text.isEmpty())
        return;
    TTreeUpdate update(TreeFindDe);
    TreeFindDe.clear();
    if (!AdoDeCon.isOpen())
        return;
    const QString p = QStringLiteral("%") + escapeLike(text) + QStringLiteral("%");
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(
            AdoDeCon,
            QStringLiteral("select a.DE_NO,a.ZJ_CODE,a.DE_CODE,a.DE_NAME,a.DE_UNIT,a.DE_FANWEI,a.DE_NEIRONG,a.附注  "
                           "from sta_d_item a inner join STA_D_ZJ B  ON (A.DE_NO=B.DE_NO AND A.ZJ_CODE=B.ZJ_CODE)  "
                           "WHERE  (A.DE_CODE LIKE ?1 escape '\\' or A.DE_NAME LIKE ?1 escape '\\' or "
                           "B.ITEM_NAME LIKE ?1 escape '\\') "),
            &ds, {p}))
        return;
    const DeCols c(TreeFindDe);
    for (const Tde_code& d : sortedQuotas(ds))
        setItem(TreeFindDe.add(nullptr), c, d, d.DE_CODE, QString());
    if (TTreeNode* first = TreeFindDe.first())
        first->focus();
}

// ---------------------------------------------------------------------------------------------
// Resource panel

void TloadDeAndQD::AddDeRCJ(db::Connection& AdoDeCon, TTreeList& TreeDeRCJ, const QString& DE_NO,
                            const QString& ZJ_CODE, const QString& DE_CODE, const QString& ISJXHNT)
{
    TTreeUpdate update(TreeDeRCJ);
    TreeDeRCJ.clear();
    if (!AdoDeCon.isOpen())
        return;
    const int cDeNo = TreeDeRCJ.col(QStringLiteral("DE_NO")), cZj = TreeDeRCJ.col(QStringLiteral("ZJ_CODE")),
              cDe = TreeDeRCJ.col(QStringLiteral("DE_CODE")), cXiao = TreeDeRCJ.col(QStringLiteral("XIAO_CODE")),
              cType = TreeDeRCJ.col(QStringLiteral("XIAO_TYPE")), cQty = TreeDeRCJ.col(QStringLiteral("数量")),
              cOrder = TreeDeRCJ.col(QStringLiteral("ORDER_ID")), cUnit = TreeDeRCJ.col(QStringLiteral("单位")),
              cZz = TreeDeRCJ.col(QStringLiteral("装置")), cNo = TreeDeRCJ.col(QStringLiteral("编号")),
              cName = TreeDeRCJ.col(QStringLiteral("名称")), cModel = TreeDeRCJ.col(QStringLiteral("型号规格"));
    // One row per line: book, chapter, item, resource, kind, consumption, order, unit,
    // installation flag, printed number, name, model (an absent field stays empty).
    const auto addRow = [&](const QVariantList& v) {
        TTreeNode* n = TreeDeRCJ.add(nullptr);
        const int cols[] = {cDeNo, cZj, cDe, cXiao, cType, cQty, cOrder, cUnit, cZz, cNo, cName, cModel};
        for (int i = 0; i < 12; ++i)
            n->setText(cols[i], i == 5 ? consumption(v[i]) : txt(v[i]));
    };
    const QVariant de_no = items::key(DE_NO);
    db::DataSet ds;
    if (ISJXHNT.isEmpty()) {
        const QVariantList params{de_no, items::key(ZJ_CODE), DE_CODE};
        // A mix line names a mix of HNT_KLASS, not a resource of 人材机表; it is listed too.
        if (!TPublicVar::GetDataSet(
                AdoDeCon,
                QStringLiteral(" Select A.DE_NO,A.DJ_CODE,A.DE_CODE,A.XIAO_CODE,A.XIAO_TYPE,A.AMOUNT,A.ORDER_ID,A.UNIT,A.装置   "
                               ",ifnull(B.ITEM_NO,H.ITEM_NO),ifnull(B.ITEM_NAME,H.ITEM_NAME),B.型号规格  From  STA_D_XIAO a "
                               "left join 人材机表 b   on (a.de_no=b.de_no and a.xiao_type=b.xiao_type and "
                               "a.xiao_code=b.xiao_code) left join HNT_KLASS h on (a.xiao_type='HNT' and "
                               "a.de_no=h.de_no and a.xiao_code=h.jp_no)  where a.de_no=?1 and a.dj_code=?2 and "
                               "a.de_code=?3 and (b.xiao_code is not null or h.jp_no is not null) ORDER BY A.ORDER_ID "),
                &ds, params))
            return;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const auto& row = ds.row(r);
            addRow({row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9], row[10], row[11]});
        }
        // One-of-many alternatives, after a header row.
        db::DataSet alt;
        if (!TPublicVar::GetDataSet(
                AdoDeCon,
                QStringLiteral(" Select B.DE_NO,B.ZJ_CODE,B.DE_CODE,B.XIAO_NO,B.DH_BAMOUNT,B.XIAO_TYPE,B.ORDER_ID,B.UNIT   "
                               ",C.ITEM_NO,C.ITEM_NAME,C.型号规格  From  STA_DH_A A INNER JOIN  STA_DH_B_1 B   ON "
                               "(A.DE_NO=B.DE_NO AND A.ZJ_CODE=B.ZJ_CODE AND A.DE_CODE=B.DE_CODE AND A.HS_NO=B.HS_NO)  "
                               "INNER JOIN 人材机表 C   ON (B.DE_NO=C.DE_NO AND B.XIAO_NO=C.XIAO_CODE AND "
                               "B.XIAO_TYPE=C.XIAO_TYPE)  WHERE A.DE_NO=?1 AND A.ZJ_CODE=?2 AND A.DE_CODE=?3 "
                               "ORDER BY A.ORDER_ID,B.ORDER_ID "),
                &alt, params))
            return;
        if (alt.rowCount() > 0) {
            TTreeNode* h = TreeDeRCJ.add(nullptr);
            h->setText(cName, QStringLiteral("以下为多选一"));
        }
        for (int r = 0; r < alt.rowCount(); ++r) {
            const auto& row = alt.row(r);
            addRow({row[0], row[1], row[2], row[3], row[5], row[4], row[6], row[7], QVariant(), row[8], row[9], row[10]});
        }
        return;
    }
    if (ISJXHNT == kJX) {
        if (!TPublicVar::GetDataSet(
                AdoDeCon,
                QStringLiteral(" Select a.DE_NO,a.JX_CODE,a.XIAO_NO,a.XIAO_TYPE,a.AMOUNT,a.ORDER_ID,a.UNIT  ,B.ITEM_NO,"
                               "B.ITEM_NAME,B.型号规格  From STA_JX_ITEM a inner join 人材机表 b  on (a.de_no=b.de_no and "
                               "a.xiao_no=b.xiao_code and a.xiao_type=b.xiao_type)  where a.de_no=?1 and a.jx_code=?2 "
                               "order by a.order_id "),
                &ds, {de_no, items::key(DE_CODE)}))
            return;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const auto& row = ds.row(r);
            addRow({row[0], ZJ_CODE, row[1], row[2], row[3], row[4], row[5], row[6], QVariant(), row[7], row[8], row[9]});
        }
        return;
    }
    if (ISJXHNT == kHNT) {
        if (!TPublicVar::GetDataSet(
                AdoDeCon,
                QStringLiteral(" Select a.DE_NO,a.JP_NO,a.CL_XIAO_NO,a.AMOUNT,a.ORDER_ID,a.UNIT   ,b.ITEM_NO,B.ITEM_NAME,"
                               "B.型号规格  From HNT_KLASS_ITEM A inner join 人材机表 b  on (a.de_no=b.de_no and "
                               "a.cl_xiao_no=b.xiao_code and b.xiao_type='CL')  where a.de_no=?1 and a.jp_no=?2 "
                               "order by a.order_id "),
                &ds, {de_no, items::key(DE_CODE)}))
            return;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const auto& row = ds.row(r);
            addRow({row[0], ZJ_CODE, row[1], row[2], QStringLiteral("CL"), row[3], row[4], row[5], QVariant(), row[6],
                    row[7], row[8]});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Locating a quota

TTreeNode* TloadDeAndQD::LocatDe(db::Connection& AdoDeCon, TTreeList& TreeDe, const QString& DE_CODE)
{
    if (DE_CODE.isEmpty() || !AdoDeCon.isOpen())
        return nullptr;
    db::DataSet ds;
    if (!TPublicVar::GetDataSet(AdoDeCon, QStringLiteral("select zj_code from sta_d_item where de_code=?1"), &ds,
                                {DE_CODE}) ||
        ds.rowCount() == 0)
        return nullptr;
    const QString chapter = txt(ds.value(0, 0));
    const DeCols c(TreeDe);
    // Only a chapter: a machine or mix class may carry the same code.
    TTreeNode* found = nullptr;
    for (TTreeNode* n : TreeDe.rows())
        if (n->text(c.zj_code) == chapter && n->text(c.de_code).isEmpty() && n->text(c.kind).isEmpty()) {
            found = n;
            break;
        }
    if (!found)
        return nullptr;
    TTreeUpdate update(TreeDe);
    found->expand();
    for (TTreeNode* p = found->parent(); p; p = p->parent())
        p->expand();
    if (!found->hasChildren())
        TreedeExpland(AdoDeCon, TreeDe, found);  // no fetch handler installed
    for (int i = 0; i < found->childCount(); ++i)
        if (found->child(i)->text(c.de_code) == DE_CODE) {
            found->child(i)->focus();
            break;
        }
    return found;
}
