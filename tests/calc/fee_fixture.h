#pragma once
// Shared set-up of the fee-side tests: an in-memory project with the project schema, its
// parameter row and the fee classes 1 to 16, and small fee-rate libraries built in memory.

#include "create_pro_database.h"
#include "update_databse_new.h"
#include "db/database.h"
#include "main_feilv.h"
#include "public_var.h"
#include "test_support.h"
#include "uconst.h"

#include <QSet>
#include <tuple>

#include <QDir>
#include <QFile>

class FeeTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        isyinggaizeng = false;
        for (int k = 0; k <= 13; ++k) {
            工地转移[k] = QStringLiteral("1");
            食品运输[k] = QStringLiteral("1");
        }
        pro = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        pro.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,费率文件) values(1,'测试','部颁费率文件(2007)')"));
        pro.exec(QStringLiteral(
            "insert into 费率参数设定值(project_code,ID,工程所在地,费率标准,冬季施工,LEN_FL,计划利润率,税金综合税率) "
            "values(1,1,'北京','部颁费率标准(2007)','冬二区I',4,7,3.41)"));
        for (int k = 1; k <= 16; ++k)
            pro.exec(QStringLiteral("insert into 费率主表(project_code,费率编号,取费类别) values(1,?,?)"),
                     {k, QStringLiteral("类别%1").arg(k)});
        pro.exec(QStringLiteral("update 费率主表 set 取费类别='费率为0' where 费率编号=16"));
    }
    void TearDown() override
    {
        isyinggaizeng = false;
        TarvoTest::TearDown();
    }

    // Replaces the linked data folder by a real one of our own, with the shipped library copied
    // in, so a test may add or change files there.
    QString ownSysdata()
    {
        const QString sd = programDir() + QStringLiteral("/sysdata");
        QFile::remove(sd);
        QDir().mkpath(sd + QStringLiteral("/费率"));
        QDir().mkpath(sd + QStringLiteral("/车船养路费"));
        QFile::copy(sysdataSource(QStringLiteral("费率/部颁费率文件(2007).GFL")),
                    sd + QStringLiteral("/费率/部颁费率文件(2007).GFL"));
        return sd;
    }

    // A VAT-reform factor file with one row per (class, item, factor text).
    void writeYgz(const QList<std::tuple<int, QString, QString>>& rows)
    {
        const QString path = ownSysdataPath() + QStringLiteral("/费率/营改增费率调整.db");
        QFile::remove(path);
        db::Connection c = db::Connection::open(path, db::OpenMode::Create);
        QStringList cols;
        for (const QString& i : TMainfeilv::VatItems())
            cols << i + QStringLiteral(" varchar(20)");
        c.exec(QStringLiteral("create table 营改增费率调整(费率编号 integer, ") + cols.join(',') + ")");
        QSet<int> classes;
        for (const auto& r : rows)
            classes.insert(std::get<0>(r));
        for (int k : classes)
            c.exec(QStringLiteral("insert into 营改增费率调整(费率编号) values(?)"), {k});
        for (const auto& r : rows)
            c.exec(QStringLiteral("update 营改增费率调整 set ") + std::get<1>(r) + "=? where 费率编号=?",
                   {std::get<2>(r), std::get<0>(r)});
    }
    QString ownSysdataPath()
    {
        const QString sd = programDir() + QStringLiteral("/sysdata");
        if (QFileInfo(sd).isSymLink())
            ownSysdata();
        return sd;
    }

    // A small library: region 北京 and 上海 with one standard each, items with known rates.
    static db::Connection smallLibrary()
    {
        db::Connection lib = db::Connection::memory();
        QStringList cls;
        for (const QString& c : TMainfeilv::ClassColumns())
            cls << c + " float";
        lib.exec("create table 费率地区(地区 text, ORDER_ID integer, 系统项 text)");
        lib.exec("create table 费率文件标准(地区 text, 费率文件名称 text)");
        lib.exec("create table 费率值(地区 text, 费率文件名称 text, 费率项目 text, 参数号 float, 参数名称 text, " +
                 cls.join(',') + ", ORDER_ID integer)");
        lib.exec("create table 规费费率(地区 text, 费率文件名称 text, 养老保险 float, 失业保险 float, 医疗保险 float, "
                 "住房公积金 float, 工伤保险 float)");
        lib.exec("insert into 费率地区 values('北京',2,'Y'),('上海',1,'Y')");
        lib.exec("insert into 费率文件标准 values('北京','标准A'),('北京','标准B'),('上海','标准S')");
        lib.exec("insert into 规费费率 values('北京','标准A',20,1,10,12,1),('北京','标准B',19,2,9,8,0.5),"
                 "('上海','标准S',22,2,12,7,0.5)");
        return lib;
    }
    // One 费率值 row; rates[k-1] is the rate of class k (missing entries are k/10).
    static void addRate(db::Connection& lib, const QString& region, const QString& standard, const QString& item,
                        double no, const QString& name, QList<double> rates, int order = 0)
    {
        while (rates.size() < 15)
            rates << (rates.size() + 1) / 10.0;
        QVariantList v{region, standard, item, no, name};
        for (double r : rates)
            v << r;
        v << order;
        lib.exec("insert into 费率值 values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", v);
    }

    double fee(int cls, const QString& col)
    {
        return pro.scalar("select ifnull(" + col + ",0) from 费率主表 where 费率编号=?", {cls}).toDouble();
    }
    QString param(const QString& col)
    {
        return db::toText(pro.scalar("select " + col + " from 费率参数设定值"));
    }

    db::Connection pro;
};
