/*
 * Builds a synthetic project file of a chosen size from the shipped quota library and hands it to
 * the benchmarks. The library is read into memory first; then the bill tree is grown under the
 * template's chapters, written in depth-first order, filled with quotas and their lines, and
 * completed with the resources those lines refer to. Types refer to each other by index into
 * vectors, so the vectors must not be reordered once indexed. One seeded generator feeds all
 * random choices, so the order of draws decides the content. The file is made once per process and
 * size, and loaded from there.
 */
#include "large_project.h"

#include "app_paths.h"
#include "create_pro_database.h"
#include "db/database.h"
#include "numfmt.h"
#include "public_var.h"
#include "uconst.h"
#include "update_databse_new.h"
#include "working_copy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const QString kLibrary = QStringLiteral("部颁公路工程预算定额(2007).mdb");
// The DE_NO of the quota book: passed as text to the library's queries and as a number to the
// project's rows.
const QString kBook = QStringLiteral("318");

// Small deterministic generator, so that a size always gives the same file.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : m_s(seed) {}
    uint32_t next()
    {
        // The state wraps modulo 2^64. Only the upper 31 bits are handed out, because the low bits
        // of such a generator repeat after short periods.
        m_s = m_s * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(m_s >> 33);
    }
    // Gives 0 to n-1. For n of zero or less it gives 0 and draws nothing, so the sequence does not
    // move on.
    int below(int n) { return n <= 0 ? 0 : int(next() % uint32_t(n)); }
    // A value in [lo, hi) with two decimals.
    double between(double lo, double hi) { return lo + double(below(int((hi - lo) * 100))) / 100.0; }

private:
    uint64_t m_s;
};

// ------------------------------------------------------------------ the library

struct Line {
    // XIAO_CODE in the library. For a mix (type HNT) it is replaced by a project number when the
    // line is written.
    int code;
    QString type;
    double amount;
    // Kept as variants, since they are only passed on to the project's columns and never computed
    // with.
    QVariant order, unit, device, ratio;
};

// A quota of the library with its lines, holding what its project row needs. It is written under
// any bill with the same unit in its chapter, not only under bills named after its own table.
struct Quota {
    int zj;
    QString code, name, unit, content, setde, feeName, table;
    QVariant fee;
    QString billUnit;  // the unit of a bill it goes under: m3 for 1000m3 and 10m3实体
    QString formula;   // q/1000 ...
    // Multiplies a bill quantity into a quota quantity, and must agree with the formula: for
    // 1000m3 the factor is 0.001 and the formula q/1000, so 2500 m3 of a bill make 2.5 units of
    // the quota.
    double factor = 1; // bill unit to quota unit
    int chapter = 0;   // index into Library::chapters
    std::vector<Line> lines;
};

struct Table {
    QString name;                   // without its code: 挖掘机挖装土、石方
    // Indexes into Library::quotas, taken after the quotas without lines are gone. Never empty: a
    // table is only kept when one of its own quotas gives it a unit, and that quota is a candidate
    // too.
    std::vector<int> candidates;    // quotas of the chapter with the bill unit of the table's quotas
    QString billUnit;
};

struct Section {
    QString name;              // 路基土、石方工程
    std::vector<int> tables;   // indexes into Library::tables
};

struct Chapter {
    QString templateCode;  // 第200章 ...
    std::vector<Section> sections;
};

struct Library {
    std::vector<Quota> quotas;
    std::vector<Table> tables;
    std::vector<Chapter> chapters;  // 路基, 路面, 桥涵
    // Stays open after loadLibrary, because the machines, other costs and mixes are read from it
    // once the chosen quotas are known.
    db::Connection conn;
};

QString withoutCode(const QString& name)
{
    // "1-1-9 挖掘机挖装土、石方" -> "挖掘机挖装土、石方"; "第一节 路基土、石方工程" -> "路基土、石方工程"
    const int sp = name.indexOf(QLatin1Char(' '));
    // A name without a space, or with one only at its start, comes back as it is.
    return sp > 0 ? name.mid(sp + 1).trimmed() : name;
}

QString billUnitOf(const QString& deUnit)
{
    // Strips the leading number: 1000m3 becomes m3, and 10m3实体 becomes m3 once the suffix is
    // removed as well.
    static const QRegularExpression lead(QStringLiteral("^[0-9.]+"));
    QString u = deUnit;
    u.remove(lead);
    u.remove(QStringLiteral("实体"));
    // A unit that is nothing but a number would end up empty, so the original is kept.
    return u.isEmpty() ? deUnit : u;
}

// Fills the library and returns an empty string, or returns the message of what failed. The steps
// depend on each other: chapters decide which quotas are read, quotas which lines, and the lines
// which quotas, tables, sections and finally chapters remain.
QString loadLibrary(Library& lib)
{
    const QString path = largeProjectLibraryPath();
    try {
        lib.conn = db::Connection::open(path, db::OpenMode::ReadOnly, UConst::DePsw1.toUtf8());
        db::Connection& c = lib.conn;
        // The chapter tree: quota tables (level 3) under sections (level 2) under chapters.
        struct Zj {
            QString name;
            int parent, level;
        };
        QHash<int, Zj> zj;
        const db::DataSet z = c.query(QStringLiteral("select ZJ_CODE,ITEM_NAME,PARENT_ID,LEVE from STA_D_ZJ where DE_NO=? "
                                                     "order by ORDER_ID"),
                                      {kBook});
        // The hash has no order of its own, so the codes are also listed in ORDER_ID order;
        // chapters, sections and tables are later found by walking this list.
        std::vector<int> zjOrder;
        for (int r = 0; r < z.rowCount(); ++r) {
            const int code = int(z.number(r, QStringLiteral("ZJ_CODE")));
            zj.insert(code, {z.text(r, QStringLiteral("ITEM_NAME")), int(z.number(r, QStringLiteral("PARENT_ID"))),
                             int(z.number(r, QStringLiteral("LEVE")))});
            zjOrder.push_back(code);
        }
        // The library chapters that a bill template chapter takes its quotas from.
        const std::pair<const char*, const char*> map[] = {{"路基", "第200章"}, {"路面", "第300章"}, {"桥", "第400章"}};
        QHash<int, int> chapterOf;     // top ZJ code -> chapter index
        QHash<int, int> sectionOf;     // level-2 ZJ code -> section index within its chapter
        QHash<int, int> tableOf;       // level-3 ZJ code -> table index
        // Each word claims the first level-1 entry that contains it and is not claimed yet. The
        // chapters therefore stand in the order of the map, and a name holding two of the words is
        // used only once.
        for (const auto& [word, tpl] : map) {
            for (int code : zjOrder) {
                const Zj& t = zj[code];
                if (t.level == 1 && t.name.contains(QString::fromUtf8(word)) && !chapterOf.contains(code)) {
                    chapterOf.insert(code, int(lib.chapters.size()));
                    lib.chapters.push_back({QString::fromUtf8(tpl), {}});
                    break;
                }
            }
        }
        // Climbs to the level-1 entry, whose parent is -1. The guard ends the climb after 31 steps
        // should the parents form a loop. If a parent is not in the tree, its code is returned,
        // which is no known chapter, so the caller skips the entry.
        auto topOf = [&](int code) {
            int guard = 0;
            while (zj.contains(code) && zj[code].parent != -1 && ++guard < 32)
                code = zj[code].parent;
            return code;
        };

        const db::DataSet fees = c.query(QStringLiteral("select FE_NO,ITEM_NAME from DE_FE_MAIN where DE_NO=?"), {kBook});
        QHash<QString, QString> feeName;
        for (int r = 0; r < fees.rowCount(); ++r)
            feeName.insert(fees.text(r, QStringLiteral("FE_NO")), fees.text(r, QStringLiteral("ITEM_NAME")));

        // The fixed order matters: the random choices are positions in lists built from these
        // rows, so another order would give another project from the same seed.
        const db::DataSet q = c.query(QStringLiteral(
            "select a.ZJ_CODE,a.DE_CODE,a.DE_NAME,a.DE_UNIT,a.DE_NEIRONG,a.取费编号,a.SETDE_NAME from STA_D_ITEM a "
            "join STA_D_ZJ z on z.DE_NO=a.DE_NO and z.ZJ_CODE=a.ZJ_CODE where a.DE_NO=? order by z.ORDER_ID,a.rowid"),
            {kBook});
        // The resource lines name their quota by table and code together, so the key joins both.
        // The values are positions in lib.quotas before the clean-up below.
        QHash<QString, int> quotaIndex;  // zj|code
        for (int r = 0; r < q.rowCount(); ++r) {
            Quota d;
            d.zj = int(q.number(r, QStringLiteral("ZJ_CODE")));
            const int top = topOf(d.zj);
            // Quotas of other chapters never enter the index, so their resource lines find no
            // quota further down and are dropped as well.
            if (!chapterOf.contains(top))
                continue;
            d.chapter = chapterOf[top];
            d.code = q.text(r, QStringLiteral("DE_CODE"));
            d.name = q.text(r, QStringLiteral("DE_NAME"));
            d.unit = q.text(r, QStringLiteral("DE_UNIT"));
            d.content = q.text(r, QStringLiteral("DE_NEIRONG"));
            // An empty SETDE_NAME falls back to the quota's own name.
            d.setde = q.text(r, QStringLiteral("SETDE_NAME")).isEmpty() ? d.name : q.text(r, QStringLiteral("SETDE_NAME"));
            d.fee = q.value(r, QStringLiteral("取费编号"));
            d.feeName = feeName.value(q.text(r, QStringLiteral("取费编号")));
            d.table = zj.value(d.zj).name;
            d.billUnit = billUnitOf(d.unit);
            d.factor = TPublicVar::GetUnitXs(d.billUnit, d.unit);
            // The divisor is the inverse of the factor: 0.001 gives 1000, hence q/1000.
            d.formula = QStringLiteral("q/") + numfmt::FloatToText(1.0 / d.factor);
            quotaIndex.insert(QString::number(d.zj) + QLatin1Char('|') + d.code, int(lib.quotas.size()));
            lib.quotas.push_back(d);
        }
        const db::DataSet x = c.query(QStringLiteral(
            "select DJ_CODE,DE_CODE,XIAO_CODE,XIAO_TYPE,AMOUNT,ORDER_ID,UNIT,装置,稳定土配合比 from STA_D_XIAO "
            "where DE_NO=? order by DJ_CODE,DE_CODE,ORDER_ID"),
            {kBook});
        for (int r = 0; r < x.rowCount(); ++r) {
            const auto it = quotaIndex.constFind(x.text(r, QStringLiteral("DJ_CODE")) + QLatin1Char('|') +
                                                 x.text(r, QStringLiteral("DE_CODE")));
            if (it == quotaIndex.constEnd())
                continue;
            lib.quotas[size_t(*it)].lines.push_back(
                {int(x.number(r, QStringLiteral("XIAO_CODE"))), x.text(r, QStringLiteral("XIAO_TYPE")),
                 x.number(r, QStringLiteral("AMOUNT")), x.value(r, QStringLiteral("ORDER_ID")),
                 x.value(r, QStringLiteral("UNIT")), x.value(r, QStringLiteral("装置")),
                 x.value(r, QStringLiteral("稳定土配合比"))});
        }
        // Must wait until all lines are assigned, because erasing shifts the positions held in
        // quotaIndex, and must come before the tables, whose candidates index the shortened
        // vector. A quota without lines would add nothing towards the number of resource lines
        // aimed at.
        lib.quotas.erase(std::remove_if(lib.quotas.begin(), lib.quotas.end(), [](const Quota& d) { return d.lines.empty(); }),
                         lib.quotas.end());

        // Sections and tables, in the library's order.
        for (int code : zjOrder) {
            const Zj& t = zj[code];
            if (t.level != 3 || !zj.contains(t.parent) || !chapterOf.contains(topOf(code)))
                continue;
            const int ch = chapterOf[topOf(code)];
            Table tab;
            tab.name = withoutCode(t.name);
            // The first remaining quota of the table decides its unit; the loop ends as soon as
            // the unit is known.
            for (size_t i = 0; i < lib.quotas.size() && tab.billUnit.isEmpty(); ++i)
                if (lib.quotas[i].zj == code)
                    tab.billUnit = lib.quotas[i].billUnit;
            if (tab.billUnit.isEmpty())
                continue;  // a table without quotas
            // Candidates come from the whole chapter, so a table with few quotas of its own still
            // offers a choice of short and long ones.
            for (size_t i = 0; i < lib.quotas.size(); ++i)
                if (lib.quotas[i].chapter == ch && lib.quotas[i].billUnit == tab.billUnit)
                    tab.candidates.push_back(int(i));
            // A section is created when its first usable table turns up, so no section is without
            // tables and tables[0] exists for each.
            if (!sectionOf.contains(t.parent)) {
                sectionOf.insert(t.parent, int(lib.chapters[size_t(ch)].sections.size()));
                lib.chapters[size_t(ch)].sections.push_back({withoutCode(zj[t.parent].name), {}});
            }
            lib.chapters[size_t(ch)].sections[size_t(sectionOf[t.parent])].tables.push_back(int(lib.tables.size()));
            lib.tables.push_back(tab);
        }
        // The chapter and section maps, and Quota::chapter, hold positions from before this step.
        // They have done their work in the candidate lists; do not use them to index lib.chapters
        // from here on.
        lib.chapters.erase(std::remove_if(lib.chapters.begin(), lib.chapters.end(),
                                          [](const Chapter& c) { return c.sections.empty(); }),
                           lib.chapters.end());
        if (lib.chapters.empty())
            return QStringLiteral("定额库中没有路基、路面或桥涵的定额：") + path;
    } catch (const db::Error& e) {
        return QStringLiteral("定额库无法读取：") + path + QLatin1Char('\n') + e.message();
    }
    return {};
}

// ------------------------------------------------------------------ the bill tree

struct Bill {
    // A row of the bill tree, from the template or generated. Links are indexes into the bills
    // vector, because the vector grows while the tree is built and pointers would not survive
    // that.
    int code = 0;      // ITEM_CODE
    int parent = -1;   // index into bills
    int level = 1;
    // Set on the template's chapters and handed down to the generated bills; stays -1 on the other
    // template rows.
    int chapter = -1;  // library chapter
    int section = -1;  // section within the chapter
    int table = -1;    // library table (levels 4 and below)
    std::vector<int> children;
    QString number, name, unit;
    // The row is in the project already, so only its ORDER_ID is rewritten, and it gets neither a
    // quantity nor quotas.
    bool fixed = false;  // a template row
    double qty = 0;      // a leaf's quantity
};

// Level sizes below the roots: five children per node, the last level takes what remains.
std::vector<int> levelSizes(int n, int roots, int levels)
{
    // Example: n = 1000, 3 roots, 4 levels. Level 2 takes 3*5 = 15, level 3 takes 15*5 = 75, and
    // level 4 the remaining 910. The sizes add up to n.
    std::vector<int> sizes;
    int used = 0, prev = roots;
    for (int k = 2; k <= levels && used < n; ++k) {
        const int left = n - used;
        // Holds back one bill for each deeper level, so that a small n still reaches full depth: n
        // = 3 with 3 roots and 4 levels gives 1, 1, 1.
        int c = k == levels ? left : std::min(prev * 5, std::max(1, left - (levels - k)));
        c = std::min(c, left);
        sizes.push_back(c);
        used += c;
        prev = c;
    }
    return sizes;
}

// Counts like spreadsheet columns: 0 is a, 25 is z, 26 is aa, 27 is ab. The -1 is needed because
// there is no letter for zero; without it 26 would give ba.
QString letterCode(int i)
{
    QString s;
    do {
        s.prepend(QChar('a' + i % 26));
        i = i / 26 - 1;
    } while (i >= 0);
    return s;
}

// A leaf bill's quantity in its unit, of the size one item of a contract section has: earthwork
// in thousands of m3, pavement layers in thousands of m2, structures in hundreds of m3.
double quantityOf(const QString& chapter, const QString& unit, Lcg& rnd)
{
    // Every chapter other than 200 and 300 counts as structures. Each call draws exactly one
    // number whichever branch is taken.
    const bool road = chapter == QStringLiteral("第200章"), pavement = chapter == QStringLiteral("第300章");
    if (unit == QLatin1String("m3"))
        return road ? rnd.between(500, 5000) : pavement ? rnd.between(200, 2000) : rnd.between(20, 400);
    if (unit == QLatin1String("m2"))
        return road ? rnd.between(500, 8000) : pavement ? rnd.between(1000, 8000) : rnd.between(100, 1500);
    if (unit == QLatin1String("m"))
        return rnd.between(10, 80);
    if (unit == QLatin1String("t"))
        return rnd.between(5, 80);
    return rnd.between(10, 300);
}

}  // namespace

QString largeProjectLibraryPath() { return AppPaths::sysdata(QStringLiteral("定额/") + kLibrary); }

// Returns the path, or an empty string with the reason in *error. A file already at the path is
// replaced, and after a failure none is left there.
QString makeLargeProject(const QString& path, const LargeProjectSize& size, QString* error)
{
    // A half-written project must not stay behind where a later run could take it for a complete
    // one. The error pointer may be null.
    auto fail = [&](const QString& why) {
        QFile::remove(path);
        if (error)
            *error = why;
        return QString();
    };
    QFile::remove(path);
    // The seed is fixed. An extra draw anywhere shifts all later ones, which changes the generated
    // project and makes timings hard to compare with earlier ones.
    Lcg rnd(20150612);
    Library lib;
    if (const QString why = loadLibrary(lib); !why.isEmpty())
        return fail(why);
    try {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        TCreateProDataBase::CreateProDataBase(f);
        QString why;
        if (!TCreateProDataBase::InitData(f, QStringLiteral("部颁费率文件(2007)"), QStringLiteral("2009清单范本"), kLibrary,
                                          kBook, QStringLiteral("某高速公路第三合同段"), QStringLiteral("G2015-03"), &why))
            return fail(why);
        TUpdateDatabseNew::ExecUpdateDataBase(f);
        // Has to come before the transaction, as SQLite does not change this setting inside one.
        // Commits then do not wait for the disk; a file spoilt by a power cut can simply be
        // generated again.
        f.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        // One transaction around all the inserts; without it each statement would be a commit of
        // its own.
        db::Transaction t(f);
        f.exec(QStringLiteral("update 工程基本信息 set 标段名称=?,编制日期=?,建设单位=?,编制单位=? where project_code=1"),
               {QStringLiteral("K12+000～K38+500"), QStringLiteral("2015-06-12"), QStringLiteral("某高速公路建设指挥部"),
                QStringLiteral("某公路设计院")});

        // The template's fixed rows keep their tree (the top row over the chapters, the day-work
        // rows under their total); sections go under the chapters the library covers.
        std::vector<Bill> bills;
        std::vector<int> roots;  // template chapters that take sections, in chapter order
        {
            const db::DataSet tpl = f.query(QStringLiteral(
                "select ITEM_CODE,PARENT_ID,LEVE,编号,名称 from 项目清单表 order by ORDER_ID"));
            QHash<int, int> indexOf;  // ITEM_CODE -> index into bills
            for (int r = 0; r < tpl.rowCount(); ++r) {
                Bill b;
                b.code = int(tpl.number(r, QStringLiteral("ITEM_CODE")));
                b.level = int(tpl.number(r, QStringLiteral("LEVE")));
                b.number = tpl.text(r, QStringLiteral("编号"));
                b.name = tpl.text(r, QStringLiteral("名称"));
                b.fixed = true;
                const int parent = int(tpl.number(r, QStringLiteral("PARENT_ID")));
                // Parents are looked up among the rows read so far, so ORDER_ID must put a parent
                // before its children. A row whose parent is not found is treated as a top row.
                b.parent = indexOf.value(parent, -1);
                // A chapter is a child of the top row named with its number: 第200章 路基.
                if (b.parent >= 0 && bills[size_t(b.parent)].parent < 0)
                    for (size_t ch = 0; ch < lib.chapters.size(); ++ch)
                        if (b.name.startsWith(lib.chapters[ch].templateCode))
                            b.chapter = int(ch);
                indexOf.insert(b.code, int(bills.size()));
                if (b.parent >= 0)
                    bills[size_t(b.parent)].children.push_back(int(bills.size()));
                bills.push_back(b);
            }
            for (size_t i = 0; i < bills.size(); ++i)
                if (bills[i].chapter >= 0)
                    roots.push_back(int(i));
            if (roots.empty())
                return fail(QStringLiteral("清单范本的顶行下没有第200章、第300章或第400章"));
        }
        // The bills before this index are the template's, those from it on are generated. The
        // template's rows count towards size.bills.
        const int templateRows = int(bills.size());
        // The template's top row and chapters take the first two levels.
        const int levels = std::max(2, size.levels - 1);
        // Leaves at least one bill for each generated level, which levelSizes needs to reach the
        // full depth.
        if (size.bills < templateRows + levels)
            return fail(QStringLiteral("清单数太少：至少%1").arg(templateRows + levels));
        // Generated codes start above the template's highest, so they cannot collide with it.
        int nextCode = int(f.scalar(QStringLiteral("select max(ITEM_CODE) from 项目清单表")).toLongLong()) + 1;
        {
            // Bridges weigh most in a contract section: the 400 chapter takes every other section.
            std::vector<int> rootCycle;
            for (int r : roots)
                rootCycle.push_back(r);
            // Adds the 400 chapter once more for each other root. With roots 200, 300, 400 the
            // cycle is 200, 300, 400, 400, 400, so three of five sections go to bridges.
            for (int r : roots)
                if (lib.chapters[size_t(bills[size_t(r)].chapter)].templateCode == QStringLiteral("第400章"))
                    for (size_t k = 1; k < roots.size(); ++k)
                        rootCycle.push_back(r);
            std::vector<int> prevLevel(roots.begin(), roots.end());
            const std::vector<int> sizes = levelSizes(size.bills - templateRows, int(roots.size()), levels);
            for (size_t k = 0; k < sizes.size(); ++k) {
                // The template has levels 1 and 2, so the first size belongs to level 3.
                const int level = int(k) + 3;
                std::vector<int> thisLevel;
                for (int j = 0; j < sizes[k]; ++j) {
                    Bill b;
                    b.code = nextCode++;
                    b.level = level;
                    // Parents take turns, which keeps siblings even: 910 bills under 75 parents
                    // give 12 each, and the first 10 parents one more.
                    b.parent = level == 3 ? rootCycle[size_t(j) % rootCycle.size()] : prevLevel[size_t(j) % prevLevel.size()];
                    // A reference into the vector that grows at the end of this loop body, so it
                    // must not be used after bills.push_back.
                    const Bill& p = bills[size_t(b.parent)];
                    b.chapter = p.chapter;
                    const Chapter& ch = lib.chapters[size_t(b.chapter)];
                    // The place among the siblings, read before this bill is added to them.
                    // Children the template already gave the chapter are counted too.
                    const int pos = int(p.children.size());
                    if (level == 3) {
                        // Sections take turns. With three sections, positions 0 to 4 get sections
                        // 0, 1, 2, 0, 1 and, without section rows, the numbers 201-1, 202-1,
                        // 203-1, 201-2, 202-2 in the 200 chapter.
                        b.section = pos % int(ch.sections.size());
                        b.name = ch.sections[size_t(b.section)].name;
                        const QString chapterNo = ch.templateCode.mid(1, ch.templateCode.size() - 2);  // 第200章 -> 200
                        const int sectionNo = chapterNo.toInt() + b.section + 1;
                        // The template's shape: items ("201-1") under the chapter; the earlier
                        // shape: a section row ("201") over its items.
                        b.number = size.sectionRows
                                       ? QString::number(chapterNo.toInt() + pos + 1)
                                       : QStringLiteral("%1-%2").arg(sectionNo).arg(pos / int(ch.sections.size()) + 1);
                    } else {
                        b.section = p.section;
                        const Section& s = ch.sections[size_t(b.section)];
                        // The parent's table only shifts the starting point, so that parents with
                        // different tables do not all list the same ones. With 4 tables in the
                        // section and parent table 6, positions 0, 1, 2 take entries 2, 3, 0.
                        b.table = s.tables[size_t(pos + (p.table < 0 ? 0 : p.table)) % s.tables.size()];
                        b.name = lib.tables[size_t(b.table)].name;
                        if (size.sectionRows)
                            b.number = level == 5 ? p.number + QLatin1Char('-') + letterCode(pos)
                                                  : p.number + QLatin1Char('-') + QString::number(pos + 1);
                        else  // sub-items under the item ("-a"), and below them ("-1")
                            b.number = level == 4 ? QLatin1Char('-') + letterCode(pos)
                                                  : QLatin1Char('-') + QString::number(pos + 1);
                    }
                    bills[size_t(b.parent)].children.push_back(int(bills.size()));
                    thisLevel.push_back(int(bills.size()));
                    bills.push_back(b);
                }
                prevLevel = thisLevel;
            }
        }

        // Rows in depth-first order, which gives ORDER_ID; leaves get their unit and quantity.
        std::vector<int> leaves;
        {
            db::Statement ins = f.prepare(QStringLiteral(
                "insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,编号,名称,单位,工程量,量计算式) "
                "values(1,?1,?2,?3,?4,?5,?6,?7,?8,?9)"));
            db::Statement reorder = f.prepare(QStringLiteral("update 项目清单表 set ORDER_ID=?2 where ITEM_CODE=?1"));
            int order = 0;
            // An explicit stack instead of recursion. Top rows and children are pushed in reverse
            // so that they are popped in their own order; only template rows can be top rows.
            std::vector<int> stack;
            for (int i = templateRows - 1; i >= 0; --i)
                if (bills[size_t(i)].parent < 0)
                    stack.push_back(i);
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                Bill& b = bills[size_t(i)];
                // ORDER_ID is text, and the zero padding makes its text order equal the numeric
                // one: 00000012 sorts before 00000100.
                const QString ord = QString::asprintf("%08d", ++order);
                if (b.fixed) {
                    // Generated rows come in between the template's rows, so these need new order
                    // numbers from the same count.
                    reorder.bindAll({b.code, ord}).exec();
                } else {
                    const bool leaf = b.children.empty();
                    double qty = 0;
                    if (leaf) {
                        leaves.push_back(i);
                        // Only a leaf at level 3 has no table yet, which happens when the tree
                        // stops there; it takes the first table of its section.
                        if (b.table < 0)
                            b.table = lib.chapters[size_t(b.chapter)].sections[size_t(b.section)].tables[0];
                        b.unit = lib.tables[size_t(b.table)].billUnit;
                        qty = quantityOf(lib.chapters[size_t(b.chapter)].templateCode, b.unit, rnd);
                    }
                    // Rows with children get null for unit, quantity and formula. A leaf's formula
                    // is its quantity written as text.
                    ins.bindAll({b.code, bills[size_t(b.parent)].code, b.level, ord, b.number, b.name,
                                 leaf ? QVariant(b.unit) : QVariant(), leaf ? QVariant(qty) : QVariant(),
                                 leaf ? QVariant(numfmt::FloatToText(qty)) : QVariant()})
                        .exec();
                    b.qty = qty;
                }
                for (auto c = b.children.rbegin(); c != b.children.rend(); ++c)
                    stack.push_back(*c);
            }
        }

        // Quotas under the leaf bills, chosen among the quotas of the leaf's table unit in its
        // chapter so that their lines come close to the number aimed at.
        db::Statement quota = f.prepare(QStringLiteral(
            "insert into 清单定额表(project_code,ITEM_CODE,ID,ORDER_ID,定额编号,定额名称,定额单位,工作内容,工程项目,取费编号,"
            "取费名称,单位倍数,orgde_code,setde_name,定额册,合并增运,量计算式,工程量) "
            "values(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,1,?4,?11,?12,'N',?13,?14)"));
        // The library's amount (?8) goes into both the adjusted and the quota consumption, so the
        // line starts out unadjusted. The old_ columns keep the library's codes even where a mix
        // is renumbered.
        db::Statement line = f.prepare(QStringLiteral(
            "insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,UNIT,自定消耗,调整结果,"
            "定额消耗,ORDER_ID,old_de_no,old_xiao_code,装置,定额稳定土配合比,稳定土配合比) "
            "values(1,?1,?2,?3,?4,?5,?6,?7,'',?8,?8,?9,?10,?11,?12,?13,?13)"));
        const QString dece = QFileInfo(kLibrary).completeBaseName();
        // Numbers are given from 1 in the order the mixes are first met. Being an ordered map, it
        // is later walked by library code, which keeps the order of the inserted rows fixed.
        std::map<int, int> mixCode;  // library mix -> project mix code
        // Only asked whether they contain a code, never iterated, as the order of a hash set may
        // differ between runs.
        QSet<int> machines, others;
        std::vector<int> nextId(bills.size(), 0);
        // Items with long quotas (concrete, with their mixes, formwork and steel) take more
        // quota rows than earthwork: each leaf gets one, the rest go by the mean number of lines
        // of the leaf's quotas.
        const int nQuota = leaves.empty() ? 0 : size.quotas;
        std::vector<int> perLeaf(leaves.size(), 0);
        {
            std::vector<double> weight(leaves.size(), 0);
            double sum = 0;
            for (size_t i = 0; i < leaves.size(); ++i) {
                const std::vector<int>& cand = lib.tables[size_t(bills[size_t(leaves[i])].table)].candidates;
                double n = 0;
                for (int c : cand)
                    n += double(lib.quotas[size_t(c)].lines.size());
                // The mean number of lines of the quotas the leaf may get. The division holds
                // because a table always has candidates.
                weight[i] = n / double(cand.size());
                sum += weight[i];
            }
            int given = 0;
            // With fewer quotas than leaves nobody is given one up front, and all are shared out
            // by weight.
            const int base = nQuota >= int(leaves.size()) ? 1 : 0;
            for (size_t i = 0; i < leaves.size(); ++i) {
                perLeaf[i] = base;
                given += base;
            }
            const int rest = nQuota - given;
            std::vector<std::pair<double, size_t>> remainders;
            for (size_t i = 0; i < leaves.size() && rest > 0; ++i) {
                // Largest remainder method. With 10 quotas to share and weights 6, 9, 5 the shares
                // are 3, 4.5 and 2.5; the whole parts give 3, 4, 2, and the one left over goes to
                // the largest fraction, here the earlier of two equal ones: 3, 5, 2.
                const double share = double(rest) * weight[i] / sum;
                perLeaf[i] += int(share);
                given += int(share);
                remainders.push_back({share - std::floor(share), i});
            }
            // Stable, so that leaves with equal fractions keep their order and the result does not
            // depend on the sort's implementation.
            std::stable_sort(remainders.begin(), remainders.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (size_t k = 0; given < nQuota; ++k, ++given)
                ++perLeaf[remainders.empty() ? k % leaves.size() : remainders[k % remainders.size()].second];
        }
        // The slotLeaf interleave the leaves, so that the choice below steers over the whole project.
        std::vector<int> slotLeaf;
        slotLeaf.reserve(size_t(nQuota));
        // Each pass gives one slot to every leaf still owed one: counts 3, 1, 2 for leaves A, B, C
        // give A B C A C A. It ends because the counts add up to nQuota.
        for (int pass = 0; int(slotLeaf.size()) < nQuota; ++pass)
            for (size_t i = 0; i < leaves.size(); ++i)
                if (perLeaf[i] > pass)
                    slotLeaf.push_back(leaves[i]);
        qint64 linesLeft = size.resourceLines;
        for (int q = 0; q < nQuota; ++q) {
            const int bi = slotLeaf[size_t(q)];
            const Bill& b = bills[size_t(bi)];
            const std::vector<int>& cand = lib.tables[size_t(b.table)].candidates;
            // The mean length the remaining quotas should have. With 200,000 lines for 20,000
            // quotas it starts at 10; after long picks it falls and shorter quotas win, so errors
            // even out along the way.
            const double want = double(linesLeft) / double(nQuota - q);
            // The best of eight draws, repeats allowed; on a tie the earlier draw stays. Always
            // taking eight keeps some variety, where a full search would return the same quota
            // again and again.
            int pick = cand[size_t(rnd.below(int(cand.size())))];
            for (int k = 0; k < 7; ++k) {
                const int other = cand[size_t(rnd.below(int(cand.size())))];
                if (std::abs(double(lib.quotas[size_t(other)].lines.size()) - want) <
                    std::abs(double(lib.quotas[size_t(pick)].lines.size()) - want))
                    pick = other;
            }
            const Quota& d = lib.quotas[size_t(pick)];
            // Quota IDs count from 1 within each bill, and ORDER_ID is the same number padded to
            // four digits.
            const int id = ++nextId[size_t(bi)];
            const double billQty = b.qty;
            quota.bindAll({b.code, id, QString::asprintf("%04d", id), d.code, d.name, d.unit, d.content, d.table, d.fee,
                           d.feeName, d.setde, dece, d.formula, billQty * d.factor})
                .exec();
            int key = 0;
            for (const Line& l : d.lines) {
                int deNo = kBook.toInt(), code = l.code;
                // A concrete mix becomes the project's own: DE_NO -1 and a project number, which
                // is shared by all lines using the same library mix. The row and materials it
                // refers to are inserted further down.
                if (l.type == QLatin1String("HNT")) {
                    auto it = mixCode.find(l.code);
                    if (it == mixCode.end())
                        it = mixCode.emplace(l.code, int(mixCode.size()) + 1).first;
                    deNo = -1;
                    code = it->second;
                } else if (l.type == QLatin1String("JX")) {
                    // Collected here so that only the machines and other costs in use are copied
                    // from the library afterwards.
                    machines.insert(l.code);
                } else if (l.type == QLatin1String("QT")) {
                    others.insert(l.code);
                }
                line.bindAll({b.code, id, ++key, deNo, code, l.type, l.unit, l.amount, l.order, kBook.toInt(), l.code,
                              l.device, l.ratio})
                    .exec();
            }
            // Subtracts what was really written, not what was wanted; this is what lets the next
            // pick correct the difference.
            linesLeft -= qint64(d.lines.size());
        }

        // Resources the quotas brought: machines with their composition, other costs, and the
        // mixes as project mixes with their materials (labour and materials came with the seeding).
        {
            db::Connection& c = lib.conn;
            db::Statement res = f.prepare(QStringLiteral(
                "insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称,型号规格,单位,材料类别,预算价,定额单价,"
                "原价,LEIBIE,GUISHU,JISHU,备注) values(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?9,?9,?10,?11,?12,?13)"));
            db::Statement comp = f.prepare(QStringLiteral(
                "insert into 机械组成(project_code,JX_DE_NO,JX_XIAO_CODE,ZC_DE_NO,ZC_XIAO_CODE,ZC_XIAO_TYPE,数量,单位) "
                "values(1,?1,?2,?1,?3,?4,?5,?6)"));
            db::Statement mix = f.prepare(QStringLiteral(
                "insert into 人材机代码(project_code,DE_NO,XIAO_CODE,XIAO_TYPE,编号,名称,单位,ORG_DE_NO,ORG_XIAO_CODE) "
                "values(1,-1,?1,'HNT',?2,?3,?4,?5,?6)"));
            db::Statement mixItem = f.prepare(QStringLiteral(
                "insert into 混凝土组成(project_code,JP_NO,CL_DE_NO,CL_XIAO_CODE,数量,单位) values(1,?1,?2,?3,?4,?5)"));
            // Reads all resources of the type and keeps those in use, in XIAO_CODE order. The one
            // library price fills the three price columns through ?9.
            auto addResources = [&](const QString& type, const QSet<int>& codes) {
                const db::DataSet r = c.query(QStringLiteral(
                    "select * from 人材机表 where DE_NO=? and XIAO_TYPE=? order by XIAO_CODE"), {kBook, type});
                for (int i = 0; i < r.rowCount(); ++i) {
                    const int code = int(r.number(i, QStringLiteral("XIAO_CODE")));
                    if (!codes.contains(code))
                        continue;
                    res.bindAll({kBook.toInt(), code, type, r.text(i, QStringLiteral("ITEM_NO")),
                                 r.text(i, QStringLiteral("ITEM_NAME")), r.text(i, QStringLiteral("型号规格")),
                                 r.text(i, QStringLiteral("UNIT")), r.text(i, QStringLiteral("材料类别")),
                                 r.number(i, QStringLiteral("预算价")), r.value(i, QStringLiteral("LEIBIE")),
                                 r.value(i, QStringLiteral("GUISHU")), r.value(i, QStringLiteral("JISHU")),
                                 r.text(i, QStringLiteral("REMARK"))})
                        .exec();
                }
            };
            addResources(QStringLiteral("JX"), machines);
            addResources(QStringLiteral("QT"), others);
            const db::DataSet jx = c.query(QStringLiteral(
                "select JX_CODE,XIAO_NO,XIAO_TYPE,AMOUNT,UNIT from STA_JX_ITEM where DE_NO=? order by JX_CODE,ORDER_ID"),
                {kBook});
            for (int i = 0; i < jx.rowCount(); ++i) {
                const int code = int(jx.number(i, QStringLiteral("JX_CODE")));
                // The composition is copied only for machines that got a line; its parts refer to
                // the same quota book as the machine.
                if (machines.contains(code))
                    comp.bindAll({kBook.toInt(), code, jx.value(i, QStringLiteral("XIAO_NO")),
                                  jx.text(i, QStringLiteral("XIAO_TYPE")), jx.value(i, QStringLiteral("AMOUNT")),
                                  jx.value(i, QStringLiteral("UNIT"))})
                        .exec();
            }
            for (const auto& [jp, code] : mixCode) {
                const db::DataSet h = c.query(QStringLiteral("select ITEM_NO,ITEM_NAME,UNIT from HNT_KLASS where DE_NO=? and JP_NO=?"),
                                              {kBook, jp});
                // Lines already point to this mix, so a missing one ends the generation: the
                // handler below removes the file and returns this message.
                if (h.isEmpty())
                    throw db::Error(QStringLiteral("定额库中没有混凝土%1").arg(jp));
                mix.bindAll({code, h.text(0, QStringLiteral("ITEM_NO")), h.text(0, QStringLiteral("ITEM_NAME")),
                             h.text(0, QStringLiteral("UNIT")), kBook.toInt(), jp})
                    .exec();
                const db::DataSet m = c.query(QStringLiteral(
                    "select CL_XIAO_NO,AMOUNT,UNIT from HNT_KLASS_ITEM where DE_NO=? and JP_NO=? order by ORDER_ID"),
                    {kBook, jp});
                // The mix is identified by its project number, while its materials keep the
                // library's book and code, under which the seeding put them into the project.
                for (int i = 0; i < m.rowCount(); ++i)
                    mixItem.bindAll({code, kBook.toInt(), m.value(i, QStringLiteral("CL_XIAO_NO")),
                                     m.value(i, QStringLiteral("AMOUNT")), m.value(i, QStringLiteral("UNIT"))})
                        .exec();
            }
        }
        // Last step of the writing; an exception before it goes to the handler, which deletes the
        // file.
        t.commit();
    } catch (const db::Error& e) {
        return fail(e.message());
    }
    return path;
}

namespace {

// For callers that return a path or a loaded project and have no way to report failure; a
// benchmark on an incomplete project would only give misleading times.
[[noreturn]] void stopBench(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::abort();
}

} // namespace

const QString& benchLargeProject()
{
    // Declared before the path that is built inside it. Being static, the folder lasts until the
    // program ends and is then removed with the generated file.
    static QTemporaryDir dir;
    // Runs on the first call only; later calls return the same path at once. Without an
    // application object the program folder is taken from the running executable, with the file
    // name cut off by section(0, -2).
    static const QString path = [] {
        // Benchmarks without an application object still read the data folder beside them.
        if (!QCoreApplication::instance())
            AppPaths::setProgramDir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
        QString err;
        const QString p = makeLargeProject(dir.path() + QStringLiteral("/大项目.NGL"), {}, &err);
        if (p.isEmpty())
            stopBench(err);
        return p;
    }();
    return path;
}

const QString& benchLargeProject4x()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        // Bills, quotas and lines grow together while the number of levels stays, so the tree gets
        // wider, not deeper, and the averages per quota remain.
        LargeProjectSize big;
        big.bills *= 4;
        big.quotas *= 4;
        big.resourceLines *= 4;
        QString err;
        const QString p = makeLargeProject(dir.path() + QStringLiteral("/大项目4.NGL"), big, &err);
        if (p.isEmpty())
            stopBench(err);
        return p;
    }();
    return path;
}

// The first call also generates the file, which takes far longer than loading it, so call this
// outside the timed part. A failure ends the program.
void loadBenchLargeProject(db::Connection& mem)
{
    QString err;
    if (!WorkingCopy::loadProject(mem, benchLargeProject(), &err))
        stopBench(err);
}
