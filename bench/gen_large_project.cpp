#include "large_project.h"

#include "create_pro_database.h"
#include "db/database.h"
#include "update_databse_new.h"
#include "working_copy.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Small deterministic generator, so that a size always gives the same file.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : m_s(seed) {}
    uint32_t next()
    {
        m_s = m_s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(m_s >> 33);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % uint32_t(n)); }
    // A value in [lo, hi) with two decimals.
    double between(double lo, double hi) { return lo + double(below(int((hi - lo) * 100))) / 100.0; }

private:
    uint64_t m_s;
};

struct Bill {
    int code = 0;    // ITEM_CODE
    int parent = -1; // index into bills, -1 for roots
    int level = 1;
    std::vector<int> children;
    QString number;
    QString name;
};

struct Resource {
    int xiaoCode;
    QString type;
    QString number;
    QString name;
    QString model;
    QString unit;
    double price;
};

const QStringList kChapters = {"总则", "路基", "路面", "桥梁、涵洞", "隧道", "安全设施及预埋管线", "绿化及环境保护", "房建工程"};
const QStringList kSections = {"场地清理", "挖方路基", "填方路基", "特殊地区路基处理", "排水设施", "边坡防护",
                               "挡土墙", "垫层", "基层", "沥青混凝土面层", "水泥混凝土面层", "桩基础",
                               "上部构造", "下部构造", "桥面铺装", "洞身开挖", "洞身衬砌", "护栏"};
const QStringList kItems = {"清理与掘除", "挖土方", "挖石方", "利用土方", "借土填方", "结构物台背回填",
                            "浆砌片石", "C20混凝土", "C30混凝土", "C40混凝土", "光圆钢筋", "带肋钢筋",
                            "水泥稳定碎石", "级配碎石", "透层", "粘层", "细粒式沥青混凝土", "中粒式沥青混凝土",
                            "钻孔灌注桩", "预应力钢绞线", "波形梁钢护栏", "防眩板", "种植乔木", "喷播草籽"};
const QStringList kBillUnits = {"m3", "m2", "m", "kg", "t", "个", "处", "km", "棵"};
const QStringList kQuotaNames = {"人工挖运土方", "挖掘机挖装土方", "自卸汽车运土方第一个1km", "压路机压实填方",
                                 "浆砌片石护坡", "现浇混凝土基础", "预制安装混凝土块", "钢筋制作安装",
                                 "稳定土拌和机拌和", "沥青混合料拌和", "沥青混合料摊铺", "回旋钻机钻孔",
                                 "灌注桩混凝土", "预应力钢绞线张拉", "钢护栏安装", "喷播植草"};
const QStringList kQuotaUnits = {"1000m3", "100m3", "10m3", "1000m2", "100m2", "1t", "10m", "100m"};
const QStringList kFeeNames = {"人工土方", "机械土方", "汽车运输", "人工石方", "机械石方", "高级路面",
                               "其他路面", "构造物Ⅰ", "构造物Ⅱ", "构造物Ⅲ", "技术复杂大桥", "隧道",
                               "钢材及钢结构", "设备安装工程", "金属标志牌"};
const QStringList kMaterials = {"原木", "锯材", "光圆钢筋", "带肋钢筋", "钢绞线", "型钢", "钢板", "电焊条",
                                "铁钉", "8～12号铁丝", "32.5级水泥", "42.5级水泥", "石油沥青", "乳化沥青",
                                "汽油", "柴油", "重油", "煤", "电", "水", "中（粗）砂", "砂砾", "片石",
                                "碎石（2cm）", "碎石（4cm）", "块石", "石屑", "矿粉", "生石灰", "粉煤灰"};
const QStringList kMaterialUnits = {"m3", "m3", "t", "t", "t", "t", "t", "kg", "kg", "kg", "t", "t", "t", "t",
                                    "kg", "kg", "kg", "t", "kW·h", "m3", "m3", "m3", "m3", "m3", "m3", "m3", "m3",
                                    "t", "t", "t"};
const QStringList kMachines = {"75kW以内履带式推土机", "1.0m3以内履带式单斗挖掘机", "2.0m3以内轮胎式装载机",
                               "12t以内自卸汽车", "15t以内自卸汽车", "12～15t光轮压路机", "20t以内振动压路机",
                               "300t/h以内稳定土厂拌设备", "160t/h以内沥青混合料拌和设备", "9.5m以内沥青混合料摊铺机",
                               "400L以内混凝土搅拌机", "40t以内汽车式起重机", "φ1500mm以内回旋钻机",
                               "32kV·A以内交流电弧焊机", "6000L以内洒水汽车"};

// Level sizes of a tree of n nodes and the given depth: 8 chapters, five children per node
// down to the last level, which takes whatever remains.
std::vector<int> levelSizes(int n, int levels)
{
    std::vector<int> sizes;
    int used = 0;
    for (int k = 1; k <= levels && used < n; ++k) {
        const int left = n - used;
        int c;
        if (k == levels)
            c = left;
        else if (k == 1)
            c = std::min(8, std::max(1, left - (levels - 1)));
        else
            c = std::min(sizes.back() * 5, std::max(1, left - (levels - k)));
        c = std::min(c, left);
        sizes.push_back(c);
        used += c;
    }
    return sizes;
}

QString letterCode(int i)
{
    QString s;
    do {
        s.prepend(QChar('a' + i % 26));
        i = i / 26 - 1;
    } while (i >= 0);
    return s;
}

void buildTree(std::vector<Bill>& bills, const LargeProjectSize& size, Lcg& rnd)
{
    const std::vector<int> sizes = levelSizes(size.bills, std::max(1, size.levels));
    int first = 0;  // index of the first node of the previous level
    int prevCount = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int start = int(bills.size());
        for (int j = 0; j < sizes[k]; ++j) {
            Bill b;
            b.code = int(bills.size()) + 1;
            b.level = int(k) + 1;
            if (k > 0) {
                b.parent = first + j % prevCount;
                bills[size_t(b.parent)].children.push_back(int(bills.size()));
            }
            bills.push_back(b);
        }
        // Codes and names, now that the sibling positions are known.
        for (int j = start; j < int(bills.size()); ++j) {
            Bill& b = bills[size_t(j)];
            if (b.level == 1) {
                b.number = QString::number((j + 1) * 100);
                b.name = QStringLiteral("第%1章 %2").arg((j + 1) * 100).arg(kChapters[j % kChapters.size()]);
                continue;
            }
            const Bill& p = bills[size_t(b.parent)];
            const int pos = int(std::find(p.children.begin(), p.children.end(), j) - p.children.begin());
            switch (b.level) {
            case 2:
                b.number = QString::number(p.number.toInt() + pos + 1);
                b.name = kSections[rnd.below(kSections.size())];
                break;
            case 3: b.number = p.number + QLatin1Char('-') + QString::number(pos + 1); break;
            case 4: b.number = p.number + QLatin1Char('-') + letterCode(pos); break;
            default: b.number = p.number + QLatin1Char('-') + QString::number(pos + 1); break;
            }
            if (b.level > 2)
                b.name = kItems[rnd.below(kItems.size())];
        }
        first = start;
        prevCount = sizes[k];
    }
}

}  // namespace

QString makeLargeProject(const QString& path, const LargeProjectSize& size, QString* error)
{
    QFile::remove(path);
    Lcg rnd(20150612);
    try {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(f);
        TUpdateDatabseNew::ExecUpdateDataBase(f);
        f.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db::Transaction t(f);

        f.exec(QStringLiteral("insert into 工程基本信息(project_code,PARENT_ID,LEVE,ORDER_ID,FTYPE,项目编号,项目名称,"
                              "标段名称,编制日期,项目类型,建设单位,编制单位,费率文件,定额编号,定额名称) "
                              "values(1,-1,1,1,'造价文件','G2015-01','某高速公路第三合同段','K12+000～K38+500',"
                              "'2015-06-12','预算','某高速公路建设指挥部','某公路设计院','部颁费率文件(2007)',1,"
                              "'公路工程预算定额(2007)')"));
        f.exec(QStringLiteral("insert into 编制说明(project_code,说明1) values(1,'本预算按部颁编制办法编制。')"));
        f.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,工程所在地,费率标准,计划利润率,税金综合税率,"
                              "LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额,LEN_DE_工程量,LEN_DE_建安单价,LEN_DE_各项费用,"
                              "LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL,清单合价计算方式) "
                              "values(1,1,'北京','部颁2007标准',7,3.41,3,2,0,3,2,0,3,2,3,'正算')"));
        f.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE) values(1)"));
        {
            db::Statement fee = f.prepare(QStringLiteral(
                "insert into 费率主表(project_code,费率编号,取费类别,冬季施工,雨季施工,夜间施工,安全施工,临时设施,"
                "施工辅助,工地转移,规费,企业管理费) values(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)"));
            for (int i = 0; i < kFeeNames.size(); ++i)
                fee.bindAll({i + 1, kFeeNames[i], rnd.between(0, 1), rnd.between(0, 1), rnd.between(0, 1),
                             rnd.between(0.5, 1.5), rnd.between(1, 3), rnd.between(0.5, 1.5), rnd.between(0.2, 1),
                             rnd.between(30, 40), rnd.between(2, 6)})
                    .exec();
        }

        // Resources: labour first, then materials, then machines.
        std::vector<Resource> res;
        const int nRes = std::max(3, size.resources);
        res.push_back({1, "RG", "1001001", "人工", "", "工日", 106.28});
        const int nMat = (nRes - 1) * 2 / 3;
        for (int i = 0; i < nMat; ++i) {
            const int m = i % kMaterials.size();
            res.push_back({int(res.size()) + 1, "CL", QString::number(2001001 + i),
                           kMaterials[m] + (i >= kMaterials.size() ? QString::number(i / kMaterials.size()) : QString()),
                           i % 3 == 0 ? QStringLiteral("规格%1").arg(i % 7 + 1) : QString(), kMaterialUnits[m],
                           rnd.between(1, 6000)});
        }
        for (int i = 0; int(res.size()) < nRes; ++i) {
            const int m = i % kMachines.size();
            res.push_back({int(res.size()) + 1, "JX", QString::number(8001001 + i),
                           kMachines[m] + (i >= kMachines.size() ? QString::number(i / kMachines.size()) : QString()),
                           QString(), "台班", rnd.between(200, 3000)});
        }
        std::vector<char> used(res.size(), 0);

        // Bills.
        std::vector<Bill> bills;
        buildTree(bills, size, rnd);
        std::vector<int> leaves;
        {
            db::Statement st = f.prepare(QStringLiteral(
                "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,量计算式,"
                "合价,综合单价,人工费,材料费,机械费,工料机合计) values(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)"));
            // Depth-first order gives the 8-digit ORDER_ID.
            int order = 0;
            std::vector<int> stack;
            for (int i = int(bills.size()) - 1; i >= 0; --i)
                if (bills[size_t(i)].parent < 0)
                    stack.push_back(i);
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                const Bill& b = bills[size_t(i)];
                const bool leaf = b.children.empty();
                if (leaf)
                    leaves.push_back(i);
                const double qty = leaf ? rnd.between(10, 50000) : 0;
                const double price = leaf ? rnd.between(5, 900) : 0;
                const double amount = leaf ? qty * price : rnd.between(100000, 90000000);
                st.bindAll({b.code, b.parent < 0 ? -1 : bills[size_t(b.parent)].code, b.level,
                            QString::asprintf("%08d", ++order), b.number, b.name,
                            leaf ? kBillUnits[rnd.below(kBillUnits.size())] : QString(), qty,
                            leaf ? QString::number(qty, 'g', 15) : QString(), amount, price, amount * 0.18, amount * 0.55,
                            amount * 0.17, amount * 0.9})
                    .exec();
                for (auto c = b.children.rbegin(); c != b.children.rend(); ++c)
                    stack.push_back(*c);
            }
        }

        // Quotas under the leaf bills, and their resource lines.
        db::Statement quota = f.prepare(QStringLiteral(
            "insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,填清单量,定额编号,定额名称,定额单位,单位倍数,"
            "量计算式,工程量,取费编号,取费名称,综合单价,建安单价,建安费,人工费,材料费,机械费,工料机合计,定额册) "
            "values(1,?1,?2,?3,'Y',?4,?5,?6,?7,'Q',?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,'公路工程预算定额')"));
        db::Statement line = f.prepare(QStringLiteral(
            "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,调整结果,"
            "定额消耗,单价,合价,ORDER_ID) values(1,?1,?2,?3,1,?4,?5,?6,?7,?8,?9,?10,?11)"));
        std::vector<int> nextId(bills.size(), 0);
        const int nQuota = leaves.empty() ? 0 : size.quotas;
        const int perQuota = nQuota > 0 ? size.resourceLines / nQuota : 0;
        const int extra = nQuota > 0 ? size.resourceLines % nQuota : 0;
        for (int q = 0; q < nQuota; ++q) {
            const int bi = leaves[size_t(q) % leaves.size()];
            const int id = ++nextId[size_t(bi)];
            const int unitIdx = rnd.below(kQuotaUnits.size());
            const QString unit = kQuotaUnits[unitIdx];
            const double mult = unit.startsWith(QLatin1String("1000")) ? 1000 : unit.startsWith(QLatin1String("100")) ? 100
                                : unit.startsWith(QLatin1String("10")) ? 10 : 1;
            const double qty = rnd.between(0.1, 60);
            const double price = rnd.between(50, 90000);
            const int fee = rnd.below(kFeeNames.size());
            quota.bindAll({bills[size_t(bi)].code, id, QString::asprintf("%04d", id),
                           QStringLiteral("%1-%2-%3-%4").arg(rnd.below(9) + 1).arg(rnd.below(9) + 1).arg(rnd.below(20) + 1).arg(rnd.below(30) + 1),
                           kQuotaNames[rnd.below(kQuotaNames.size())], unit, mult, qty, fee + 1, kFeeNames[fee], price,
                           price, qty * price, qty * price * 0.2, qty * price * 0.5, qty * price * 0.2, qty * price * 0.9})
                .exec();
            const int lines = perQuota + (q < extra ? 1 : 0);
            for (int k = 1; k <= lines; ++k) {
                // Labour on every quota; the other lines walk through the catalogue so that
                // every resource is used somewhere.
                const size_t r = k == 1 ? 0 : 1 + size_t((q * 37 + k * 101) % int(res.size() - 1));
                used[r] = 1;
                const Resource& rr = res[r];
                const double amount = rnd.between(0.01, 150);
                line.bindAll({bills[size_t(bi)].code, id, k, rr.xiaoCode, rr.type, rr.unit, amount, amount, rr.price,
                              amount * rr.price, k})
                    .exec();
            }
        }

        db::Statement rcj = f.prepare(QStringLiteral(
            "insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,型号规格,单位,预算价,定额单价,主材,"
            "ORDER_ID,ORG_DE_NO,ORG_XIAO_CODE) values(1,1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,1,?1)"));
        for (size_t r = 0; r < res.size(); ++r) {
            if (!used[r])
                continue;
            const Resource& rr = res[r];
            rcj.bindAll({rr.xiaoCode, rr.type, rr.number, rr.name, rr.model, rr.unit, rr.price, rr.price,
                         rr.type == QLatin1String("CL") && r % 5 == 0 ? "Y" : "N", int(r) + 1})
                .exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        QFile::remove(path);
        if (error)
            *error = e.message();
        return {};
    }
    return path;
}

namespace {

[[noreturn]] void stopBench(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::abort();
}

} // namespace

const QString& benchLargeProject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QString err;
        const QString p = makeLargeProject(dir.path() + QStringLiteral("/大项目.NGL"), {}, &err);
        if (p.isEmpty())
            stopBench(err);
        return p;
    }();
    return path;
}

void loadBenchLargeProject(db::Connection& mem)
{
    QString err;
    if (!WorkingCopy::loadProject(mem, benchLargeProject(), &err))
        stopBench(err);
}
