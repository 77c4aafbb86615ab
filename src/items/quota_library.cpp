#include "quota_library.h"

#include "app_paths.h"
#include "db/data_file.h"
#include "uconst.h"

#include <QFileInfo>

namespace {

QString libraryName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

QString TQuotaLibrary::LibraryPath(const QString& fileName)
{
    return AppPaths::sysdata(QStringLiteral("定额/") + fileName);
}

namespace {

db::Error inUse(const QString& path, int code)
{
    return db::Error(QStringLiteral("定额库“%1”正被其他程序使用，请关闭该程序后再试").arg(libraryName(path)), code);
}

}  // namespace

db::Connection TQuotaLibrary::Open(const QString& path, db::OpenMode mode)
{
    if (mode == db::OpenMode::Create)
        throw db::Error(QStringLiteral("定额库不能新建：%1").arg(path));
    if (!QFileInfo(path).isFile())
        throw db::Error(QStringLiteral("定额库“%1”不存在").arg(libraryName(path)));
    db::Connection c;
    try {
        c = db::Connection::open(path, mode, UConst::DePsw1.toUtf8());
    } catch (const db::Error& e) {
        if (e.code() == db::damagedCode())
            throw;
        // A library another program is writing is no wrong key.
        if (db::isInUse(e))
            throw inUse(path, e.code());
        throw db::Error(QStringLiteral("无法打开定额库“%1”：不是有效的定额库或密钥不正确").arg(libraryName(path)),
                        e.code());
    }
    try {
        // A damaged library is refused before anything reads it.
        db::checkIntact(c, path);
        // The library is queried in place, table by table.
        db::requireNoViews(c, path);
        // A keyed database without its book record is no quota library (an empty file opens as
        // an empty database with any key).
        if (!c.tableExists(QStringLiteral("de_ce")))
            throw db::Error(QStringLiteral("“%1”不是定额库").arg(libraryName(path)));
    } catch (const db::Error& e) {
        if (db::isInUse(e))
            throw inUse(path, e.code());
        throw;
    }
    return c;
}

QString TQuotaLibrary::LibraryNumber(db::Connection& lib)
{
    try {
        db::DataSet ds = lib.query(QStringLiteral("select de_no from de_ce "));
        return ds.isEmpty() ? QString() : db::toText(ds.value(0, 0));
    } catch (const db::Error& e) {
        throw db::Error(QStringLiteral("“%1”不是定额库：%2").arg(libraryName(lib.path()), db::plainText(e)), e.code());
    }
}

QString TQuotaLibrary::NameTemplate(const QString& setdeName, const QString& deName)
{
    return setdeName.isEmpty() ? deName : setdeName;
}

QList<TQuotaLibrary::UpgradeStatement> TQuotaLibrary::UpgradeStatements()
{
    QList<UpgradeStatement> l;
    const auto add = [&l](const char* sql) { l.append({QString::fromUtf8(sql), false}); };
    const auto seed = [&l](const char* sql) { l.append({QString::fromUtf8(sql), true}); };
    add("alter table 项目划分_item add column   不打印 varchar(20) ");
    add("alter table DE_FE_ITEM add column   不打印 varchar(20) ");
    add("alter table 项目划分_item add column   引用号 varchar(60) ");
    add("Create  TABLE 项目划分_ITEM_JSGS(  DE_NO integer,XZ_NO integer,GROUP_ID integer,ITEM_CODE integer  ,SEQ_NO "
        "integer,ORDER_ID integer,ITEM_NAME varchar(300),JSGS varchar(1000),REMARK varchar(600)  , Primary "
        "Key(DE_NO,XZ_NO,GROUP_ID,ITEM_CODE,SEQ_NO) ) ");
    add("alter table 项目划分_ITEM_JSGS add column   FeiLv float ");
    add("alter table 人材机表 add column 机械性质 varchar(30)");
    add("alter table 人材机表 add column 管长 float");
    add("alter table STA_DH_A add column DD_调人工 varchar(4)");
    add("alter table 人材机表 add column REMARK varchar(400)");
    add("alter table 人材机表 add column 型号规格 varchar(120)");
    add(" alter table STA_D_ITEM add column SETDE_NAME   varchar(800) ");
    add(" alter table STA_DH_A add column a类系数更改名称   varchar(2) ");
    add(" Create  TABLE 独立费明细(DE_NO integer,XZ_NO integer,GROUP_ID  integer,ITEM_CODE integer,KEY_CODE integer  "
        ",PARENT_ID integer,LEVE   integer,ORDER_ID integer,REPORT_ORDER varchar(80),代号 varchar(80)  ,编号 "
        "varchar(100),名称 varchar(240),单位 varchar(40),工程量 float  ,备注  varchar(400),IS费率 "
        "varchar(2),独立费上不打印 varchar(2),计算基础 varchar(600),计入结果 varchar(2) ,Primary "
        "Key(DE_NO,XZ_NO,GROUP_ID,ITEM_CODE,KEY_CODE)) ");
    add(" alter table 独立费明细 add column 费率名称   varchar(100) ");
    add("alter table 项目划分 add column 简称 varchar(200) ");
    add("alter table 项目划分 add column 默认显示 varchar(2) ");
    add(" alter table STA_D_ITEM add column 预算定额编号   varchar(20) ");
    add("alter table 项目划分 add column 不打印 varchar(20) ");
    add("alter table 项目划分 add column 不打印要算 varchar(20) ");
    add("alter table 项目划分 add column 工程概算总表层次 integer ");
    add("alter table 项目划分 add column 总概算表层次 integer ");
    add("alter table STA_MAN_ITEM add column 编号 varchar(40) ");
    add("alter table STA_MAN_ITEM add column 不打印 varchar(2) ");
    add("Create  TABLE STA_MAN_ITEM1(DE_NO integer NOT NULL,XZ_NO integer NOT NULL  ,XIAO_CODE integer NOT "
        "NULL,ITEM_CODE integer NOT NULL,PARENT_ID integer  ,ORDER_ID integer,LEVE integer,REPORT_ORDER varchar(200) "
        "COLLATE NOCASE  ,ITEM_NO varchar(50) COLLATE NOCASE,ITEM_NAME varchar(200) COLLATE NOCASE  ,计算基础 "
        "varchar(300) COLLATE NOCASE,费率 float,合计 float,备注 varchar(400) COLLATE NOCASE  ,变量 varchar(50) COLLATE "
        "NOCASE, Primary Key(DE_NO,XZ_NO,XIAO_CODE,ITEM_CODE)) ");
    add("alter table STA_MAN_ITEM1 add column 编号 varchar(40) ");
    add("alter table STA_MAN_ITEM1 add column 不打印 varchar(2) ");
    add(" alter table STA_D_ITEM add column 定额页码   varchar(40) ");
    add(" alter table 自动设置分类 add column 解释  text ");
    add("Create  TABLE 主要设备运杂费率标准M(DE_NO integer  ,铁路基本运距 float DEFAULT 1000,铁路每增运 float DEFAULT 500  "
        ",公路基本运距 float DEFAULT 50,公路每增运 float DEFAULT 10  , Primary Key(DE_NO)) ");
    add("Create  TABLE 主要设备运杂费率标准D(DE_NO integer,ID integer  ,设备分类 varchar(100),铁路基本费率 float,铁路每增运费率 "
        "float  ,公路基本费率 float,公路每增运费率 float,公路直达费率 float  , Primary Key(DE_NO,ID)) ");
    seed("insert into 主要设备运杂费率标准M(DE_NO) values(?1)");
    const char* d = "insert into "
                    "主要设备运杂费率标准D(DE_NO,ID,设备分类,铁路基本费率,铁路每增运费率,公路基本费率,公路每增运费率,公路直达费率) "
                    "values(?1";
    for (const char* row : {",1,'水轮发电机组',2.21,0.4,1.06,0.1,1.01)", ",2,'主阀、桥机',2.99,0.7,1.85,0.18,1.33)",
                            ",3,'主变压器120000kVA及以上',3.5,0.56,2.8,0.25,1.2)",
                            ",4,'主变压器120000kVA以下',2.97,0.56,0.92,0.1,1.2)"})
        l.append({QString::fromUtf8(d) + QString::fromUtf8(row), true});
    add("alter table STA_D_XIAO add column 稳定土配合比 integer");
    return l;
}

void TQuotaLibrary::Upgrade(db::Connection& c, const QString& number)
{
    // The file carries no version mark: every statement is tried each time and the ones whose
    // column, table or seed row is already there fail and are skipped. Without a book number
    // the seed rows would carry none, so they are left out.
    db::Transaction t(c);
    for (const UpgradeStatement& s : UpgradeStatements()) {
        if (s.withNumber && number.isEmpty())
            continue;
        try {
            if (s.withNumber)
                c.exec(s.sql, {number});
            else
                c.exec(s.sql);
        } catch (const db::Error&) {
            // A failure that ended the transaction itself (a full disk) has rolled back
            // what ran before; the rest would then run outside it, one write at a time.
            if (!c.inTransaction())
                return;
        }
    }
    t.commit();
}

void TQuotaLibrary::UpdateDe(const QString& path)
{
    // Everything that can refuse the file comes before the first write.
    db::Connection c = Open(path, db::OpenMode::ReadWrite);
    const QString number = LibraryNumber(c);
    try {
        Upgrade(c, number);
    } catch (const db::Error&) {
        // A library that cannot be written (a read-only file) stays as it was; it is still
        // read as it stands.
    }
}
