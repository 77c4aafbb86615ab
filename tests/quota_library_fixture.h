#pragma once
// A small quota library in the shipped layout, for tests that need one before the sample
// libraries of the data folder exist: de_ce with the book number, and 人材机表 with labour,
// materials (one without a price, one whose name holds a quote), a shift-cost item, a machine,
// a mix and an other-cost item. Keyed with the quota-library key unless asked otherwise.

#include "db/database.h"
#include "uconst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

struct QuotaLibraryRow {
    const char* type;
    int code;
    const char* number;
    const char* name;
    const char* model;
    const char* unit;
    const char* price;  // nullptr: no price
    const char* category;
    const char* leibie;
    const char* remark;
};

// The resources of the fixture, in library order.
inline const QuotaLibraryRow* quotaLibraryFixtureRows(int* count)
{
    static const QuotaLibraryRow rows[] = {
        {"RG", 1, "1", "人工", "", "工日", "49.20", "", "人工", ""},
        {"RG", 2, "2", "机械工", "", "工日", "49.20", "", "人工", ""},
        {"CL", 101, "101", "原木", "", "m3", "1120.00", "木材", "材料", ""},
        {"CL", 182, "182", "光圆钢筋", "HPB235", "t", "3300.00", "钢材", "材料", "直径10～14mm"},
        {"CL", 832, "832", "32.5级水泥", "", "t", "320.00", "水泥", "材料", ""},
        {"CL", 866, "866", "水", "", "m3", nullptr, "", "材料", ""},
        {"CL", 996, "996", "其他材料费", "", "元", "1", "", "材料", ""},
        {"CL", 9001, "9001", "桥'A专用砂", "", "m3", "60.5", "地材", "材料", ""},
        {"JSX", 1998, "1998", "小型机具使用费", "", "元", "1", "", "机械", ""},
        {"JSX", 2001, "J01", "折旧费", "", "元", "1", "", "机械", ""},
        {"JX", 1003, "1003", "75kW以内履带式推土机", "", "台班", "801.49", "", "机械", ""},
        {"HNT", 5001, "5001", "C30水泥混凝土", "", "m3", "0", "", "", ""},
        {"QT", 7001, "7001", "设备摊销费", "", "元", "1", "", "", ""},
    };
    *count = int(sizeof rows / sizeof rows[0]);
    return rows;
}

// Writes the library at path (replacing a file there). keyed=false leaves a plain file, as a
// library looks before the key pass.
inline void makeQuotaLibraryFixture(const QString& path, int deNo = 318, bool keyed = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    db::Connection c =
        db::Connection::open(path, db::OpenMode::Create, keyed ? UConst::DePsw1.toUtf8() : QByteArray());
    db::Transaction t(c);
    c.exec(QStringLiteral("create table de_ce(de_no integer, de_name varchar(200))"));
    c.exec(QStringLiteral("insert into de_ce values(?, ?)"), {deNo, QFileInfo(path).completeBaseName()});
    c.exec(QStringLiteral(
        "create table 人材机表(DE_NO integer, XIAO_TYPE varchar(10), XIAO_CODE integer, ITEM_NO varchar(30), "
        "ITEM_NAME varchar(200), UNIT varchar(60), 型号规格 varchar(200), REMARK varchar(100), ORDER_ID integer, "
        "材料类别 varchar(60), 预算价 float, 市场价 float, GUISHU varchar(20), JISHU varchar(120), LEIBIE varchar(10), "
        "高原不调整 varchar(2), 机械性质 varchar(20), 管长 float, CAT_NO integer)"));
    int n = 0;
    const QuotaLibraryRow* rows = quotaLibraryFixtureRows(&n);
    db::Statement st = c.prepare(QStringLiteral(
        "insert into 人材机表(DE_NO,XIAO_TYPE,XIAO_CODE,ITEM_NO,ITEM_NAME,型号规格,UNIT,REMARK,ORDER_ID,材料类别,预算价,"
        "市场价,LEIBIE) values(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < n; ++i) {
        const QuotaLibraryRow& r = rows[i];
        const QVariant price = r.price ? QVariant(QString::fromUtf8(r.price).toDouble()) : QVariant();
        st.bindAll({deNo, QString::fromUtf8(r.type), r.code, QString::fromUtf8(r.number), QString::fromUtf8(r.name),
                    QString::fromUtf8(r.model), QString::fromUtf8(r.unit), QString::fromUtf8(r.remark), i + 1,
                    QString::fromUtf8(r.category), price, price, QString::fromUtf8(r.leibie)})
            .exec();
    }
    t.commit();
}
