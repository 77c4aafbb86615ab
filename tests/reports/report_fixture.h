#pragma once
// A project and a small report library in memory for the report commands, the clipboard and the
// packages; the test gets its own data folder with an empty template null.rmf.

#include "app_paths.h"
#include "create_pro_database.h"
#include "report_tree.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

class ReportStoreTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        QFile::remove(AppPaths::sysdata());
        QDir().mkpath(AppPaths::sysdata(QStringLiteral("其他")));
        writeTextFile(AppPaths::sysdata(QStringLiteral("其他/null.rmf")), QStringLiteral("NULL-TEMPLATE"));
        TCreateProDataBase::CreateProDataBase(pro);
        TCreateProDataBase::CreateProDataBase(pro2);
        lib.exec(QStringLiteral(
            "create table REPORT_DIR(ID integer,报表名称 varchar(400),ORDER_ID integer,LEVE integer,PARENT_ID integer,"
            "CAT varchar(40),输出页脚 varchar(2),输出页眉 varchar(2),双面打印 varchar(2),分类ID integer,Primary Key(ID));"
            "create table REPORT_FILE(ID integer,报表 blob,Primary Key(ID));"
            "create table 报表分类(分类ID integer,分类名称 varchar(300),ORDER_ID integer,Primary Key(分类ID));"
            "insert into 报表分类 values(1,'默认报表',1);insert into 报表分类 values(2,'清单',2);"));
        // Library, category 1:  1 目录A ( 2 表一, 3 表二 ), 4 表三;  category 2: 5 表四
        libNode(1, -1, QStringLiteral("目录A"), QStringLiteral("文件夹"), 1, 1);
        libNode(2, 1, QStringLiteral("表一"), QStringLiteral("报表"), 2, 1);
        libNode(3, 1, QStringLiteral("表二"), QStringLiteral("报表"), 3, 1);
        libNode(4, -1, QStringLiteral("表三"), QStringLiteral("报表"), 4, 1);
        libNode(5, -1, QStringLiteral("表四"), QStringLiteral("报表"), 1, 2);
        Treport::AddTreeSysReport(lib, *sys, QStringLiteral("1"));
        // Project: 1 工程甲 ( 2 工程表 )
        proNode(pro, 1, -1, QStringLiteral("工程甲"), QStringLiteral("文件夹"), 1);
        proNode(pro, 2, 1, QStringLiteral("工程表"), QStringLiteral("报表"), 2);
        Treport::AddTreeProReport(pro, *proTree, pc);
        Treport::AddTreeProReport(pro2, *proTree2, pc);
    }
    void TearDown() override
    {
        Treport::FreeFAryPRepoert();
        TarvoTest::TearDown();
    }
    void libNode(int id, int parent, const QString& name, const QString& cat, int order, int catId)
    {
        lib.exec(QStringLiteral("insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,输出页脚,输出页眉,双面打印,分类ID) "
                                "values(?,?,?,0,?,?,'Y','N','N',?)"),
                 {id, name, order, parent, cat, catId});
        if (cat == QStringLiteral("报表"))
            lib.exec(QStringLiteral("insert into REPORT_FILE(ID,报表) values(?,?)"), {id, QByteArray("L") + QByteArray::number(id)});
    }
    void proNode(db::Connection& c, int id, int parent, const QString& name, const QString& cat, int order)
    {
        c.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,CHK) "
                              "values(1,?,?,?,0,?,?,'N')"),
               {id, name, order, parent, cat});
        if (cat == QStringLiteral("报表"))
            c.exec(QStringLiteral("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,?,?)"),
                   {id, QByteArray("P") + QByteArray::number(id)});
    }
    static TTreeNode* find(TTreeList& t, const QString& id) { return Treport::FindNodebyID(t, id); }
    static void select(TTreeList& t, const QStringList& ids)
    {
        t.clearSelection();
        for (const QString& id : ids)
            find(t, id)->setSelected(true);
        if (!ids.isEmpty())
            t.setFocused(find(t, ids.front()));
    }
    // "name:level" in depth-first order, as the database gives the tree back.
    static QString shapeOf(db::Connection& c, const QString& code, const QString& cat = {})
    {
        auto t = code.isEmpty() ? Treport::MakeTreeSysReport() : Treport::MakeTreeProReport();
        if (code.isEmpty())
            Treport::AddTreeSysReport(c, *t, cat);
        else
            Treport::AddTreeProReport(c, *t, code);
        QStringList out;
        for (TTreeNode* n : t->rows())
            out << n->text(QStringLiteral("报表名称")) + QLatin1Char(':') + QString::number(n->level());
        return out.join(QLatin1Char(' '));
    }
    static QString shape(TTreeList& t)
    {
        QStringList out;
        for (TTreeNode* n : t.rows())
            out << n->text(QStringLiteral("报表名称")) + QLatin1Char(':') + QString::number(n->level());
        return out.join(QLatin1Char(' '));
    }
    static QByteArray blobOf(db::Connection& c, const QString& name)
    {
        return c.scalar(QStringLiteral("select f.报表 from REPORT_FILE f join REPORT_DIR d on d.ID=f.ID where d.报表名称=?"),
                        {name})
            .toByteArray();
    }

    db::Connection pro = db::Connection::memory();
    db::Connection pro2 = db::Connection::memory();
    db::Connection lib = db::Connection::memory();
    const QString pc = QStringLiteral("1");
    std::unique_ptr<TTreeList> sys = Treport::MakeTreeSysReport();
    std::unique_ptr<TTreeList> proTree = Treport::MakeTreeProReport();
    std::unique_ptr<TTreeList> proTree2 = Treport::MakeTreeProReport();
};
