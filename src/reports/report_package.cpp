/*
 * Moves report templates between a report store and a standalone package database. Exporting
 * writes the ticked tree rows, their template blobs and, if asked, one row of page settings into a
 * new file. Importing runs in steps: Load copies a file into a memory connection and checks it,
 * LoadTree shows its rows for ticking, SelReportToFAryPRepoert collects the ticked ones, and
 * Import pastes the shared list FAryPRepoert into the target and then frees it. The `old` flag
 * selects between two table layouts and must be the same in each of these steps for one file.
 */
#include "report_package.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "db/data_file.h"
#include "message_box.h"
#include "numfmt.h"
#include "progress.h"
#include "public_var.h"
#include "report_commands.h"
#include "report_settings.h"
#include "report_template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// The CAT value of a row that owns template content. Rows with another CAT get no REPORT_FILE
// entry on export and no blob lookup when the ticked rows are collected.
const QString kReport = QStringLiteral("报表");

// The order is fixed: the first eight are the margins, which Write and ReadSettings handle by
// index 0 to 7, and the last four are handled by name. The placeholders in Write and the value
// list in ImportSettings follow the same order, so a change here must be repeated in those places.
const char* const kSettingsColumns[] = {"纵_左", "纵_右", "纵_上", "纵_下", "横_左", "横_右",
                                        "横_上", "横_下", "水平居中", "页码设置", "连续页码", "开始页码"};

const QString kCreateDir = QStringLiteral(
    "Create  TABLE REPORT_DIR(ID integer,报表名称 varchar(400),ORDER_ID integer ,LEVE integer,PARENT_ID integer,"
    "CAT varchar(40),输出页脚 varchar(2),输出页眉 varchar(2),双面打印 varchar(2),Primary Key(ID) ) ");
const QString kCreateFile = QStringLiteral("Create  TABLE REPORT_FILE(ID integer,报表 blob,Primary Key(ID) ) ");
// An export fills only the twelve columns of kSettingsColumns; the others take the defaults
// declared here, or NULL where none is declared.
const QString kCreateSettings = QStringLiteral(
    "Create  TABLE 报表设置(报表汇总表层次 integer DEFAULT 1,分组汇总表层次 integer DEFAULT 1,"
    "FXB输出位置 varchar(30) DEFAULT '被使用的分析表',FXB含价差明细 varchar(2) DEFAULT '是',"
    "FXB输出顺序 varchar(30) DEFAULT '按清单顺序输出',FXB合并重复 varchar(2) DEFAULT '是',"
    "FXB输出套用分析 varchar(2) DEFAULT '否',FXB编号含系数 varchar(2) DEFAULT '是',FXB编号个数 integer DEFAULT 4,"
    "FXB编号分隔符 varchar(4) DEFAULT '/',FXB第1层编号 varchar(12) DEFAULT '一',FXB第2层编号 varchar(12) DEFAULT '(一)',"
    "FXB第3层编号 varchar(12) DEFAULT '1',FXB第4层编号 varchar(12) DEFAULT '',FXB人工编号 varchar(12) DEFAULT '',"
    "FXB材料编号 varchar(12) DEFAULT '',FXB机械编号 varchar(12) DEFAULT '',FXB价差编号 varchar(12) DEFAULT '',"
    "FXB合并其他费 varchar(12) DEFAULT '是',FXB小计不编号 varchar(6) DEFAULT '是',FXB合计不编号 varchar(6) DEFAULT '是',"
    "FXB按清单单位输出 varchar(6) DEFAULT '否',FXB工作内容 varchar(30) DEFAULT '根据定额生成',"
    "FXB输出编号 varchar(30) DEFAULT '编码列',FXB编号含父级 varchar(30) DEFAULT '否',清单含定额 varchar(6) DEFAULT '否',"
    "DJHZ显示范围 varchar(20) DEFAULT '套定额的',DJHZ合并重复单价 varchar(2) DEFAULT '是',"
    "DJHZ以取费顺序排序 varchar(2) DEFAULT '否',DJHZ显示定额 varchar(2) DEFAULT '否',"
    "DJHZ输出不打印清单 varchar(2) DEFAULT '否',分组清单按层分组 integer DEFAULT 1,分组清单含分组 varchar(2) DEFAULT '否',"
    "纵_左 float DEFAULT 20,纵_右 float DEFAULT 15,纵_上 float DEFAULT 15,纵_下 float DEFAULT 15,"
    "横_左 float DEFAULT 20,横_右 float DEFAULT 15,横_上 float DEFAULT 15,横_下 float DEFAULT 15,"
    "水平居中 varchar(2) DEFAULT '否',末尾显示单价行 varchar(2) DEFAULT '否',清单含量计算式 varchar(2) DEFAULT '否',"
    "材料价差输出层级 integer DEFAULT 1,页码设置 varchar(100),连续页码 varchar(2) DEFAULT '是',开始页码 integer DEFAULT 1,"
    "单价行文字 varchar(60) DEFAULT '单  价',水保显种子 varchar(2) DEFAULT '是',ZJGCFYSB varchar(2),ZJGCFYSBHB varchar(2),"
    "GCSGFYSB varchar(2))");

// There is no where clause, so the callers test for an empty result and then read row 0 only.
QString settingsSelect()
{
    QStringList cols;
    for (const char* c : kSettingsColumns)
        cols << QString::fromUtf8(c);
    return QStringLiteral(" Select ") + cols.join(QLatin1Char(',')) + QStringLiteral("  From 报表设置 ");
}

// True when the table exists and has every needed column; extra columns are ignored. Names are
// compared case-folded, so a column stored as "id" satisfies "ID".
bool hasColumns(db::Connection& c, const QString& table, const QStringList& need)
{
    if (!c.tableExists(table))
        return false;
    QSet<QString> have;
    for (const QString& col : c.columns(table))
        have.insert(col.toCaseFolded());
    for (const QString& col : need)
        if (!have.contains(col.toCaseFolded()))
            return false;
    return true;
}

// NUllto0 of a stored number: empty is 0; text that is no finite number is refused.
bool numberOf(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    // On refusal *out keeps its earlier value, so a caller that ignores the result must initialise
    // it first, as Write does with 0. Blank text, in contrast, succeeds and stores 0.
    const double v = numfmt::TextToFloat(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace

// Creates the folder on each call if it is missing, so a file dialog can open there at once;
// mkpath does nothing harmful when the folder already exists.
QString TReportPackage::DefaultFolder()
{
    const QString dir = AppPaths::userFile(QStringLiteral("用户文件/报表模版"));
    QDir().mkpath(dir);
    return dir;
}

// Exports the rows whose CHK is Y. A null settingsConn leaves the settings table out of the
// package altogether, which is how HasSettings later tells the two kinds of package apart.
bool TReportPackage::Write(const QString& path, const TReportStore& src, TTreeList& tree, db::Connection* settingsConn,
                           QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("导出报表模板失败：") + why;
        return false;
    };
    // Collected before the file is built, because the progress bar needs the total; it then
    // advances once per ticked row, folders included.
    std::vector<TTreeNode*> ticked;
    for (TTreeNode* n : tree.rows())
        if (n->text(QStringLiteral("CHK")) == QLatin1String("Y"))
            ticked.push_back(n);

    QString why;
    // The lambda builds the whole package at tmpPath, not at the final path. It turns database
    // exceptions into a false result with a text, so none of them leaves the callback.
    const bool ok = TAtomicFile::Replace(
        path,
        [&](const QString& tmpPath, QString* buildError) {
            try {
                db::Connection pkg = db::Connection::open(tmpPath, db::OpenMode::Create);
                // One transaction covers the table creation and all inserts, so nothing is
                // committed until the last row and the settings are in. The commit has to come
                // before pkg.close().
                db::Transaction t(pkg);
                pkg.exec(kCreateDir);
                pkg.exec(kCreateFile);
                if (settingsConn)
                    pkg.exec(kCreateSettings);
                db::Statement dir = pkg.prepare(QStringLiteral(
                    "insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,输出页脚,输出页眉,双面打印) values(?,?,?,?,?,?,?,?,?)"));
                db::Statement file = pkg.prepare(QStringLiteral("insert into REPORT_FILE(ID,报表) values(?,?)"));
                // A system store finds a template by ID alone, while a project store also needs
                // its project_code. The bindAll below must make the same choice, because the
                // statement has one placeholder in the first case and two in the second.
                db::Statement read =
                    src.system ? src.conn->prepare(QStringLiteral("select Id,报表 from REPORT_FILE where ID=?"))
                               : src.conn->prepare(QStringLiteral("select Id,报表 from REPORT_FILE where project_code=? and ID=?"));
                ProgressScope progress(QStringLiteral("正在导出报表文件"), int(ticked.size()));
                for (TTreeNode* n : ticked) {
                    // Blank cells become 0 before the conversion, so a missing number is stored as
                    // 0 rather than NULL.
                    auto num = [&](const char* col) { return TPublicVar::NUllto0(n->text(QString::fromUtf8(col))).toLongLong(); };
                    const qint64 id = num("ID");
                    dir.reset();
                    dir.bindAll({id, n->text(QStringLiteral("报表名称")), num("ORDER_ID"), num("LEVE"), num("PARENT_ID"),
                                 n->text(QStringLiteral("CAT")), n->text(QStringLiteral("输出页脚")),
                                 n->text(QStringLiteral("输出页眉")), n->text(QStringLiteral("双面打印"))});
                    dir.exec();
                    if (n->text(QStringLiteral("CAT")) == kReport) {
                        read.reset();
                        read.bindAll(src.system ? QVariantList{id} : QVariantList{src.key, id});
                        // Stays an invalid QVariant when the source has no row or a NULL blob. The
                        // REPORT_FILE row is still written then, so each ticked report has an
                        // entry in the package.
                        QVariant blob;
                        if (read.step() && !read.isNull(1))
                            blob = read.value(1).toByteArray();
                        file.reset();
                        file.bindAll({id, blob});
                        file.exec();
                    }
                    Progress::step();
                }
                if (settingsConn) {
                    db::DataSet ds = settingsConn->query(settingsSelect());
                    // With no source row the table stays empty: HasSettings then answers true, but
                    // ReadSettings refuses with its own message.
                    if (!ds.isEmpty()) {
                        QVariantList v;
                        for (int i = 0; i < 8; ++i) {
                            double d = 0;
                            numberOf(ds.text(0, QString::fromUtf8(kSettingsColumns[i])), &d);
                            v << d;
                        }
                        v << ds.text(0, QStringLiteral("水平居中")) << ds.text(0, QStringLiteral("页码设置"))
                          << ds.text(0, QStringLiteral("连续页码"))
                          << TReportSettingsData::ParseStartPage(ds.text(0, QStringLiteral("开始页码")));
                        QStringList cols;
                        for (const char* c : kSettingsColumns)
                            cols << QString::fromUtf8(c);
                        pkg.exec(QStringLiteral(" Insert Into 报表设置(") + cols.join(QLatin1Char(',')) +
                                     QStringLiteral(")  values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                                 v);
                    }
                }
                t.commit();
                pkg.close();
            } catch (const db::Error& e) {
                *buildError = db::plainText(e);
                return false;
            }
            return true;
        },
        &why);
    // A package in place of a write-protected file is refused, never made writable.
    return ok || fail(why);
}

// Leaves the package in mem on success. On each refusal mem is replaced by a fresh memory
// connection, so statements or references taken from the earlier connection must not be used after
// a failed call.
bool TReportPackage::Load(db::Connection& mem, const QString& path, bool old, QString* error)
{
    // The checked copy routine under TPublicVar::loadDetomem, without its going on past a table
    // whose rows cannot be copied: a package is taken whole or refused with one message.
    try {
        // The copy may stop partway with an exception, which is why the handler discards the whole
        // connection instead of cleaning up single tables.
        db::copyFileInto(mem, path);
    } catch (const db::Error& e) {
        mem = db::Connection::memory();
        if (error)
            *error = QStringLiteral("无法导入报表模板文件：") + db::plainText(e, path);
        return false;
    }
    // The old layout uses R_DIR and R_FILE with ISREPORT and A4, the other REPORT_DIR and
    // REPORT_FILE with CAT and 报表. Checking the columns here lets the later queries name them
    // without testing again.
    const bool ok = old ? hasColumns(mem, QStringLiteral("R_DIR"),
                                     {QStringLiteral("ID"), QStringLiteral("REPORT_NAME"), QStringLiteral("ORDER_ID"),
                                      QStringLiteral("LEVE"), QStringLiteral("PARENT_ID"), QStringLiteral("ISREPORT")}) &&
                              hasColumns(mem, QStringLiteral("R_FILE"), {QStringLiteral("ID"), QStringLiteral("A4")})
                        : hasColumns(mem, QStringLiteral("REPORT_DIR"),
                                     {QStringLiteral("ID"), QStringLiteral("报表名称"), QStringLiteral("ORDER_ID"),
                                      QStringLiteral("LEVE"), QStringLiteral("PARENT_ID"), QStringLiteral("CAT"),
                                      QStringLiteral("输出页脚"), QStringLiteral("输出页眉"), QStringLiteral("双面打印")}) &&
                              hasColumns(mem, QStringLiteral("REPORT_FILE"), {QStringLiteral("ID"), QStringLiteral("报表")});
    if (!ok) {
        // Nothing of a refused file stays in the copy.
        mem = db::Connection::memory();
        if (error)
            *error = QStringLiteral("不是报表模板文件：") + path;
        return false;
    }
    QString tree;
    try {
        // A non-empty text is the reason for refusal. A query error during the check also ends in
        // refusal, so the tree is built only from a table that could be read.
        tree = Treport::DamagedTree(mem, old ? QStringLiteral("R_DIR") : QStringLiteral("REPORT_DIR"), path);
    } catch (const db::Error&) {
        tree = QStringLiteral("不是报表模板文件：") + path;
    }
    if (!tree.isEmpty()) {
        mem = db::Connection::memory();
        if (error)
            *error = tree;
        return false;
    }
    return true;
}

// Both branches fill the same tree columns, so the code that collects ticked rows needs no second
// version for old files.
void TReportPackage::LoadTree(db::Connection& mem, TTreeList& tree, bool old)
{
    if (!old) {
        Treport::AddTreeSysReport(mem, tree, QString());
        return;
    }
    Treport::AddTreeSysReportO(mem, tree);
}

// All twelve columns must be there, because settingsSelect names each of them and one missing
// column would make its query fail. A database error counts as no settings.
bool TReportPackage::HasSettings(db::Connection& mem)
{
    QStringList cols;
    for (const char* c : kSettingsColumns)
        cols << QString::fromUtf8(c);
    try {
        return hasColumns(mem, QStringLiteral("报表设置"), cols);
    } catch (const db::Error&) {
        return false;
    }
}

bool TReportPackage::HasFooter(db::Connection& mem)
{
    try {
        return mem.tableExists(QStringLiteral("报表页脚"));
    } catch (const db::Error&) {
        return false;
    }
}

// Fills *out column by column while checking, so after a false result it may hold a mix of new and
// earlier values and must not be used.
bool TReportPackage::ReadSettings(db::Connection& mem, TPackageSettings* out, QString* error)
{
    db::DataSet ds;
    try {
        ds = mem.query(settingsSelect());
    } catch (const db::Error& e) {
        if (error)
            *error = db::plainText(e);
        return false;
    }
    if (ds.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表模板文件中没有报表设置");
        return false;
    }
    // Pointers in the same order as the first eight names of kSettingsColumns; the loop pairs them
    // by index.
    double* margins[8] = {&out->纵_左, &out->纵_右, &out->纵_上, &out->纵_下,
                          &out->横_左, &out->横_右, &out->横_上, &out->横_下};
    for (int i = 0; i < 8; ++i) {
        const QString col = QString::fromUtf8(kSettingsColumns[i]);
        // Margins from 0 to 1000 inclusive are accepted. Blank text reads as 0 and passes; "-1",
        // "1000.5" or a word is refused, with the column and its text in the message.
        if (!numberOf(ds.text(0, col), margins[i]) || *margins[i] < 0 || *margins[i] > 1000) {
            if (error)
                *error = QStringLiteral("报表模板文件中的报表设置有误：%1 = %2").arg(col, ds.text(0, col));
            return false;
        }
    }
    out->水平居中 = ds.text(0, QStringLiteral("水平居中"));
    out->页码设置 = ds.text(0, QStringLiteral("页码设置"));
    out->连续页码 = ds.text(0, QStringLiteral("连续页码"));
    // The start page is forced into range instead of being refused: a parsed 0 becomes 1, and a
    // parsed 12000 becomes 9999.
    out->开始页码 = std::clamp(TReportSettingsData::ParseStartPage(ds.text(0, QStringLiteral("开始页码"))), 1, 9999);
    return true;
}

// Builds the list in a local and moves it into clip only at the end, so after a failed read clip
// is empty rather than half filled.
bool TReportPackage::SelReportToFAryPRepoert(db::Connection& mem, TTreeList& tree, bool old, AryPRepoert& clip)
{
    clip.clear();
    AryPRepoert out;
    for (TTreeNode* n : tree.rows()) {
        if (n->text(QStringLiteral("CHK")) != QLatin1String("Y"))
            continue;
        TRepoert e;
        e.ID = n->text(QStringLiteral("ID")).toLongLong();
        e.报表名称 = n->text(QStringLiteral("报表名称"));
        e.ORDER_ID = n->text(QStringLiteral("ORDER_ID")).toLongLong();
        e.PARENT_ID = n->text(QStringLiteral("PARENT_ID")).toLongLong();
        e.CAT = n->text(QStringLiteral("CAT"));
        out.push_back(std::move(e));
    }
    try {
        // The old layout keeps the template in A4, yet both queries return it as column 1, so the
        // loop below serves both.
        db::Statement st = mem.prepare(old ? QStringLiteral("select ID,A4 from R_FILE where ID=?")
                                           : QStringLiteral("select ID,报表 from REPORT_FILE where ID=?"));
        for (TRepoert& e : out) {
            if (e.CAT != kReport)
                continue;
            st.reset();
            st.bindAll({e.ID});
            // Two cases are kept apart: a report with no file row leaves 报表 unset, while a row
            // with a NULL blob sets it to an empty array. Import tests for the unset case before
            // it reads the content.
            if (st.step())
                e.报表 = st.isNull(1) ? QByteArray() : st.value(1).toByteArray();
        }
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e));
        return false;
    }
    clip = std::move(out);
    return true;
}

bool TReportPackage::ImportSettings(db::Connection& proConn, const QString& project_code, const TPackageSettings& s)
{
    try {
        db::Transaction t(proConn);
        // Has to run before the update, which would change nothing if the project had no settings
        // row. Both sit in one transaction, so they are committed together.
        TExpSelData::EnsureRow(proConn, project_code);
        QStringList sets;
        for (const char* c : kSettingsColumns)
            sets << QString::fromUtf8(c) + QStringLiteral("=?");
        // The twelve values follow kSettingsColumns and project_code comes last, for the where
        // clause. Columns outside that list keep the project's own values.
        proConn.exec(QStringLiteral("update 报表设置 set ") + sets.join(QLatin1Char(',')) +
                         QStringLiteral(" where project_code=?"),
                     {s.纵_左, s.纵_右, s.纵_上, s.纵_下, s.横_左, s.横_右, s.横_上, s.横_下, s.水平居中, s.页码设置, s.连续页码,
                      s.开始页码, project_code});
        t.commit();
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e));
        return false;
    }
    return true;
}

// Expects FAryPRepoert to be filled beforehand and frees it whether or not the paste works, so
// another import must collect the rows again. Settings are applied only after a successful paste
// into a project store. Their failure shows its own message and does not change the result, which
// reports the paste alone.
bool TReportPackage::Import(const TReportStore& target, TTreeList& tree, db::Connection* proConn,
                            const TPackageSettings* settings, QStringList* unsupported)
{
    // Only gathers names for the caller; these reports are still pasted. It must run before the
    // list is freed at the end, and reports without content are passed over.
    if (unsupported) {
        unsupported->clear();
        for (const TRepoert& e : FAryPRepoert)
            if (e.CAT == kReport && e.报表 && rpt::LoadTemplate(*e.报表).status == rpt::TLoadStatus::Unsupported)
                *unsupported << e.报表名称;
    }
    const bool ok = Treport::Paste(target, tree, FAryPRepoert);
    if (ok && !target.system && proConn && settings)
        ImportSettings(*proConn, target.key, *settings);
    Treport::FreeFAryPRepoert();
    return ok;
}

// Shows an old-layout package under the column names of the current one: REPORT_NAME becomes 报表名称,
// and ISREPORT 'Y' becomes CAT 报表, with anything else, NULL included, becoming 目录. The query runs
// before the tree is cleared, so a failed read leaves the displayed rows as they were.
void Treport::AddTreeSysReportO(db::Connection& conn, TTreeList& tree)
{
    if (!conn.isOpen())
        return;
    db::DataSet ds;
    try {
        ds = conn.query(QStringLiteral(" Select ID,REPORT_NAME,ORDER_ID,LEVE,PARENT_ID,(CASE WHEN ISREPORT='Y' then '报表' "
                                       "else '目录' end) CAT  From R_DIR  Order by  ORDER_ID "));
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(db::plainText(e));
        return;
    }
    TTreeUpdate upd(tree);
    tree.clear();
    QHash<QString, TTreeNode*> byId;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString parent = ds.text(r, QStringLiteral("PARENT_ID"));
        // Parents are looked up among the rows already added, so a parent must come earlier in
        // ORDER_ID. With row 1 (parent -1) and then row 2 (parent 1), row 2 goes under row 1; a
        // parent not yet seen gives nullptr, the same as -1.
        TTreeNode* p = parent == QLatin1String("-1") ? nullptr : byId.value(parent);
        TTreeNode* n = tree.add(p);
        n->setText(QStringLiteral("ID"), ds.text(r, QStringLiteral("ID")));
        n->setText(QStringLiteral("报表名称"), ds.text(r, QStringLiteral("REPORT_NAME")));
        n->setText(QStringLiteral("ORDER_ID"), ds.text(r, QStringLiteral("ORDER_ID")));
        n->setText(QStringLiteral("LEVE"), ds.text(r, QStringLiteral("LEVE")));
        n->setText(QStringLiteral("PARENT_ID"), ds.text(r, QStringLiteral("PARENT_ID")));
        n->setText(QStringLiteral("CAT"), ds.text(r, QStringLiteral("CAT")));
        // Rows start unticked, so nothing is collected until CHK is set to Y.
        n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
        const QString id = n->text(QStringLiteral("ID"));
        // With duplicate IDs the first row stays the parent for later children; the duplicate is
        // still shown as a row of its own.
        if (!byId.contains(id))
            byId.insert(id, n);
    }
}
