/*
 * Turns the bill tree held in 项目清单表 into the tables that the bid forms print from, rebuilding each
 * target from scratch inside a Batch. Chapter numbers come from the two pattern functions
 * ChapterNumberOf and ChapterCodeOf; BillIndex uses them to climb from a row to its chapter and to
 * compose its item number, while ChapterRows uses them to find the rows that forms 1 and 2 list.
 * fillTempD stages the descendants of one row in TEMP工程量清单表D, which forms 2 and 3 copy from
 * straight away, because the next call empties it. Form 2 also copies cost columns from 公共_分组与清单,
 * so Create公共_分组与清单 has to run before it.
 */
#include "create_stardand_report.h"

#include "builder_support.h"
#include "public_var.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

using builders::Batch;
using builders::key;

namespace {

// The eight cost columns the bill-of-quantities tables carry.
const QStringList& boqCostColumns()
{
    // These names are pasted into SQL text, so each must exist as a column in 公共_分组与清单 and in both
    // 标表2 tables; adding one here without the columns makes the update in Create标表2_工程量清单表M fail.
    static const QStringList list = {QStringLiteral("人工费"),  QStringLiteral("材料费"),
                                     QStringLiteral("机械费"),  QStringLiteral("商混费"),
                                     QStringLiteral("其他工程费合计"), QStringLiteral("间接费"),
                                     QStringLiteral("利润"),    QStringLiteral("税金")};
    return list;
}

// The text after the first "章", at most 200 characters, trimmed; the whole name without one.
QString afterChapter(const QString& name)
{
    // For "第100章 总则" the "章" is at index 4, so the cut starts at 5 and gives "总则". The 200
    // characters are counted before trimming, and a name without "章" comes back untrimmed.
    const int p = name.indexOf(QStringLiteral("章"));
    if (p < 0)
        return name;
    return name.mid(p + 1, 200).trimmed();
}

// The text up to and including the first "章", trimmed; the whole name without one.
QString chapterPart(const QString& name)
{
    const int p = name.indexOf(QStringLiteral("章"));
    if (p < 0)
        return name;
    return name.left(p + 1).trimmed();
}

// The descendants of a bill row into TEMP工程量清单表D; the caller holds the transaction.
void fillTempD(db::Connection& conn, const QString& item)
{
    // Cleared before the empty check, so that an empty item leaves an empty staging table rather
    // than the rows of the previous call.
    conn.exec(QStringLiteral("delete from TEMP工程量清单表D "));
    if (item.trimmed().isEmpty())
        return;
    // UNION (not UNION ALL) ends the walk on a parent cycle; the start row is never a member.
    static const QString sql = QStringLiteral(
        "with recursive sub(item_code) as ("
        " select item_code from 项目清单表 where parent_id=?1"
        " union select b.item_code from 项目清单表 b, sub where b.parent_id=sub.item_code) "
        "insert into TEMP工程量清单表D(ITEM_CODE,PARENT_ID,子目号,子目名称,单位,数量,单价,合价,其中设备合价,备注,"
        "ORDER_ID,计算公式) "
        "select a.ITEM_CODE,a.PARENT_ID,a.编号,a.名称,a.单位,a.工程量,a.综合单价,a.合价,a.其中设备合价,a.备注,"
        "a.ORDER_ID,a.计算公式 from 项目清单表 a where a.item_code in (select item_code from sub)"
        " and a.item_code<>?1 order by a.order_id");
    // One bound value serves both the start of the walk and the final filter. The filter matters
    // when a parent cycle leads back to the start row, which the recursion would then list among
    // its own descendants.
    conn.exec(sql, {key(item)});
}

}  // namespace

QString TcreateStardandReport::GetZJ_code(const QString& name)
{
    // Collects the first unbroken run of the digits 0 to 9 and stops at the next other character:
    // "第100章 2" gives "100". Full-width digits do not count, and a name without digits gives an
    // empty string.
    QString out;
    for (const QChar c : name) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
        else if (!out.isEmpty())
            break;
    }
    return out;
}

namespace {

// The bill tree by ITEM_CODE, for the item numbers and the chapter of a row.
class BillIndex {
public:
    explicit BillIndex(db::Connection& conn)
    {
        // Reads the whole tree once, so that later lookups climb in memory instead of querying per
        // level. 编号 is trimmed here because the empty and leading-dash tests look at it directly.
        // If two rows share an ITEM_CODE, the later one replaces the earlier.
        db::Statement st = conn.prepare(QStringLiteral("select ITEM_CODE,PARENT_ID,编号,名称 from 项目清单表"));
        while (st.step())
            m_rows.insert(st.text(0), {st.text(1), st.text(2).trimmed(), st.text(3)});
    }

    const auto& rows() const { return m_rows; }

    // The row's item number (see TcreateStardandReport::ItemNumbers).
    QString number(const QString& code)
    {
        // A sub-item is printed with the numbers above it: with "202-1" over "-a" over "-1", the
        // last row gives prefix "202-1-a" plus "-1", so "202-1-a-1". A chapter, a row with an
        // empty 编号 and an unknown code all give an empty string.
        const auto it = m_rows.constFind(code);
        if (it == m_rows.constEnd() || it->no.isEmpty() || isChapter(code))
            return {};
        return isSubItem(it->no) ? prefix(it->parent) + subItemMark(it->no) : it->no;
    }

    // The chapter number of the nearest chapter at or above the row, empty when none.
    QString chapter(const QString& code)
    {
        // The climb tests the row itself first and then its parents. It ends at a row missing from
        // the tree or at a code already seen, so neither a row that is its own parent nor a longer
        // cycle can loop forever.
        QSet<QString> seen;
        for (QString c = code; !seen.contains(c);) {
            seen.insert(c);
            const auto it = m_rows.constFind(c);
            if (it == m_rows.constEnd())
                break;
            const QString n = chapterOf(c);
            if (!n.isEmpty())
                return n;
            c = it->parent;
        }
        return {};
    }

private:
    // The member order is the order of the braces in the constructor, which fills this as an
    // aggregate; all three are strings, so a swap would compile unnoticed.
    struct Row {
        QString parent, no, name;
    };
    // A sub-item code: "-a", also typed with a full-width or long dash ("－ａ", "—a", "–a").
    static bool isSubItem(const QString& no)
    {
        static const QString dashes = QStringLiteral("-\uFF0D\u2014\u2013\u2015\u2010\u2011\u2212\uFE63");
        return !no.isEmpty() && dashes.contains(no.front());
    }
    // The sub-item code as printed: "-" and the rest in half-width characters ("－ａ" -> "-a").
    static QString subItemMark(const QString& no)
    {
        return QLatin1Char('-') + no.mid(1).normalized(QString::NormalizationForm_KC);
    }
    // Whether the row stands at the level of the chapters: at the top, or under a top row.
    bool chapterLevel(const QString& code) const
    {
        // A row counts as top when its parent is not in the tree or is the row itself. With a
        // total row T at the top, a row "200" under T is at chapter level, but a row "200" two
        // steps below T is not, so a deep item that happens to carry such a number is not taken
        // for a chapter.
        const auto it = m_rows.constFind(code);
        if (it == m_rows.constEnd())
            return false;
        const auto parent = m_rows.constFind(it->parent);
        if (parent == m_rows.constEnd() || it->parent == code)
            return true;
        return !m_rows.contains(parent->parent) || parent->parent == it->parent;
    }
    QString chapterOf(const QString& code) const
    {
        // The sources are tried in order of strength. A "第N章" in 编号 settles it; next the name, but
        // only if 编号 is empty or gives the same chapter. So "第200章 路基" with 编号 "200" is chapter
        // 200, while the same name with 编号 "202-1" is an ordinary item and gives an empty string.
        const auto it = m_rows.constFind(code);
        if (it == m_rows.constEnd())
            return {};
        const Row& r = *it;
        const QString byNo = TcreateStardandReport::ChapterNumberOf(r.no);
        if (!byNo.isEmpty())
            return byNo;
        const QString byName = TcreateStardandReport::ChapterNumberOf(r.name);
        if (!byName.isEmpty() && (r.no.isEmpty() || TcreateStardandReport::ChapterCodeOf(r.no) == byName))
            return byName;
        // A chapter named without "第N章" ("路基") is known by its 编号 at the chapters' level.
        if (r.no.isEmpty() || !byName.isEmpty() || !chapterLevel(code))
            return {};
        return TcreateStardandReport::ChapterCodeOf(r.no);
    }
    bool isChapter(const QString& code) const { return !chapterOf(code).isEmpty(); }

    // What a row hands to the sub-items below it: its full number, or its parent's followed by
    // its own sub-item code; a chapter hands nothing on, a row without a number its parent's.
    QString prefix(const QString& code)
    {
        // Results are kept per code because siblings share the same chain of parents; without this
        // ItemNumbers would climb the same branches again for each row.
        if (const auto done = m_prefix.constFind(code); done != m_prefix.constEnd())
            return done.value();
        QString out;
        const auto it = m_rows.constFind(code);
        // Both an unknown code and a chapter leave the result empty, so an item "-1" directly
        // under chapter 200 prints as "-1" and not "200-1". The busy test catches a code whose own
        // prefix is still being worked out further up the call chain.
        if (it != m_rows.constEnd() && !isChapter(code) && !m_busy.contains(code)) {
            m_busy.insert(code);  // a parent cycle ends the climb
            if (it->no.isEmpty())
                out = prefix(it->parent);
            else
                out = isSubItem(it->no) ? prefix(it->parent) + subItemMark(it->no) : it->no;
            m_busy.remove(code);
        }
        // The empty result is stored too. In a parent cycle the inner call stores an empty prefix
        // for the busy code, and the outer call then overwrites it: with "-a" and "-b" as each
        // other's parent, starting at "-a" gives "" inside, "-b" for the other row and "-b-a" for
        // the first.
        m_prefix.insert(code, out);
        return out;
    }

    // Filled in the constructor and not changed afterwards. The cached prefixes depend on that,
    // and so do the iterators that prefix() holds across its recursion and that ItemNumbers holds
    // while calling number().
    QHash<QString, Row> m_rows;
    QHash<QString, QString> m_prefix;
    // Codes whose prefix() call is still running; empty again once the outermost call returns.
    QSet<QString> m_busy;
};

}  // namespace

QString TcreateStardandReport::ChapterNumberOf(const QString& text)
{
    // The dot has to match line breaks as well, since a name typed over two lines would otherwise
    // fail the whole pattern. The digits are the ASCII ones only.
    static const QRegularExpression re(QStringLiteral("^\\s*第\\s*(\\d+)\\s*章(.*)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString number = m.captured(1);
    const QString rest = m.captured(2);
    // With nothing or a space after "章" any number is accepted, so "第1章 说明" gives "1".
    if (rest.isEmpty() || rest.front().isSpace())
        return number;
    // "第100章至700章…", "第100章～第700章…": a range of chapters (their total), not a chapter.
    static const QString range = QStringLiteral("至～~-—到");
    // This has to come before the punctuation test, because "-" and "—" are punctuation
    // themselves: "第100章-第700章" would otherwise pass as chapter 100 instead of giving an empty
    // string. A colon, as in "第100章：总则", goes on to the next test and gives "100".
    if (range.contains(rest.front()))
        return {};
    if (rest.front().isPunct())
        return number;
    // Words right after "章": a chapter of the bill ("第200章路基"), but not a heading such as
    // "第1章节说明", whose "章" begins a word.
    static const QRegularExpression hundred(QStringLiteral("^[1-9]00$"));
    // Here the text runs straight on after "章", so the number has to be a round hundred from 100
    // to 900: "第200章路基" gives "200", "第1章节说明" gives an empty string.
    return hundred.match(number).hasMatch() ? number : QString();
}

QString TcreateStardandReport::ChapterCodeOf(const QString& no)
{
    // The "第N章" form is tried first and may carry numbers that the bare form does not allow. A
    // bare number must stand alone and be 100 to 700 in whole hundreds: " 200 " gives "200", while
    // "202-1", "250" and "800" give an empty string.
    if (const QString n = ChapterNumberOf(no); !n.isEmpty())
        return n;
    static const QRegularExpression hundred(QStringLiteral("^\\s*([1-7]00)\\s*$"));
    const QRegularExpressionMatch m = hundred.match(no);
    return m.hasMatch() ? m.captured(1) : QString();
}

std::pair<QString, QString> TcreateStardandReport::GetzjAndXmbh(db::Connection& conn, const QString& item)
{
    // Each call reads the whole bill tree to answer for one row. For many rows, build one
    // BillIndex and reuse it, as Create标表1_1专项暂定表 does. The pair holds the chapter first and the
    // item number second.
    BillIndex index(conn);
    return {index.chapter(item), index.number(item)};
}

QHash<QString, QString> TcreateStardandReport::ItemNumbers(db::Connection& conn)
{
    // Every row of the tree gets an entry, with an empty string for chapters and unnumbered rows,
    // so a caller cannot tell those from missing codes by value() alone.
    BillIndex index(conn);
    QHash<QString, QString> out;
    out.reserve(index.rows().size());
    for (auto it = index.rows().constBegin(); it != index.rows().constEnd(); ++it)
        out.insert(it.key(), index.number(it.key()));
    return out;
}

void TcreateStardandReport::SetItemNumbers(db::Connection& conn, const QString& table, const QString& column)
{
    // The numbers are worked out once for the tree and then written per distinct code, overwriting
    // what the column held; a code that is not in the bill gets an empty number. Table and column
    // names cannot be bound as parameters and are pasted into the SQL, so they must be fixed names
    // from the program. No Batch is opened here, which leaves the transaction to the caller.
    const QHash<QString, QString> numbers = ItemNumbers(conn);
    db::DataSet codes = conn.query(QStringLiteral("select distinct ITEM_CODE from %1").arg(table));
    db::Statement upd = conn.prepare(QStringLiteral("update %1 set %2=? where ITEM_CODE=?").arg(table, column));
    for (int r = 0; r < codes.rowCount(); ++r) {
        upd.bindAll({numbers.value(db::toText(codes.value(r, 0))), codes.value(r, 0)});
        upd.exec();
    }
}

const QStringList& TcreateStardandReport::ProvisionalSumCodes()
{
    // ProvisionalSumRow compares these without regard to case and after trimming the row's 代号.
    static const QStringList codes = {QStringLiteral("E"), QStringLiteral("ZLJE"), QStringLiteral("BKYJ")};
    return codes;
}

QString TcreateStardandReport::ProvisionalSumRow(db::Connection& conn)
{
    db::DataSet tops = conn.query(QStringLiteral(
        "select ITEM_CODE,代号,名称,计算公式 from 项目清单表 a where not exists (select 1 from 项目清单表 p "
        "where p.item_code=a.parent_id and p.item_code<>a.item_code) order by order_id"));
    // The codes are checked over all top rows before any name is looked at, so a row with a
    // matching 代号 wins even if an earlier row has a matching name.
    for (int r = 0; r < tops.rowCount(); ++r)
        if (ProvisionalSumCodes().contains(tops.text(r, QStringLiteral("代号")).trimmed(), Qt::CaseInsensitive))
            return tops.text(r, QStringLiteral("ITEM_CODE"));
    for (int r = 0; r < tops.rowCount(); ++r) {
        const QString name = tops.text(r, QStringLiteral("名称"));
        // Names are a weaker sign than codes: a row with the formula ZD or the code TOTAL is
        // passed over even when its name contains one of the two terms. With no match in either
        // pass the result is empty.
        if (tops.text(r, QStringLiteral("计算公式")).trimmed().compare(QLatin1String("ZD"), Qt::CaseInsensitive) == 0 ||
            tops.text(r, QStringLiteral("代号")).trimmed().compare(QLatin1String("TOTAL"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.contains(QStringLiteral("暂列金额")) || name.contains(QStringLiteral("不可预见费")))
            return tops.text(r, QStringLiteral("ITEM_CODE"));
    }
    return {};
}

QString TcreateStardandReport::NoChapterText()
{
    // Shown in the name column of forms 1 and 2 when ChapterRows finds no row with a chapter
    // number.
    return QStringLiteral("未找到第100章至第700章：清单的顶层或顶行（合计行）下应是各章，名称如“第100章 总则”。");
}

std::vector<TcreateStardandReport::ChapterRow> TcreateStardandReport::ChapterRows(db::Connection& conn)
{
    db::DataSet ds = conn.query(QStringLiteral(
        "select ITEM_CODE,PARENT_ID,编号,名称,ORDER_ID,LEVE,合价 from 项目清单表 order by order_id"));
    // All codes are gathered before any row is placed, because a parent may sort after its child
    // and would otherwise look missing, turning the child into a top row.
    QSet<QString> codes;
    for (int r = 0; r < ds.rowCount(); ++r)
        codes.insert(db::toText(ds.value(r, 0)));
    auto rowAt = [&](int r) {
        ChapterRow c;
        c.item_code = db::toText(ds.value(r, 0));
        c.编号 = db::toText(ds.value(r, 2));
        c.名称 = db::toText(ds.value(r, 3));
        c.order_id = db::toText(ds.value(r, 4));
        c.leve = db::toText(ds.value(r, 5));
        c.合价 = ds.value(r, 6);
        c.chapter = ChapterNumberOf(c.名称);
        c.title = c.名称;
        // The name decides first and 编号 is asked only when the name gives no chapter. The title is
        // then completed so that it always contains "章" for a known chapter: 编号 "200" with name
        // "路基" gives chapter "200" and title "第200章 路基", which afterChapter and chapterPart can
        // split again.
        if (c.chapter.isEmpty() && !c.编号.trimmed().isEmpty()) {
            // The chapter in 编号: "第200章" as the earlier shape has it, or only "200".
            c.chapter = ChapterCodeOf(c.编号);
            if (!ChapterNumberOf(c.编号).isEmpty())
                c.title = (c.编号.trimmed() + QLatin1Char(' ') + c.名称.trimmed()).trimmed();
            else if (!c.chapter.isEmpty())
                c.title = (QStringLiteral("第%1章 ").arg(c.chapter) + c.名称.trimmed()).trimmed();
        }
        return c;
    };
    // Top-level rows (no parent in the tree) and the children of each.
    std::vector<int> tops;
    QHash<QString, std::vector<int>> childrenOf;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QString parent = db::toText(ds.value(r, 1));
        if (!codes.contains(parent) || parent == db::toText(ds.value(r, 0)))
            tops.push_back(r);
        else
            childrenOf[parent].push_back(r);
    }
    std::vector<ChapterRow> out;
    for (const int t : tops) {
        ChapterRow top = rowAt(t);
        // A top row that is a chapter is listed itself, and its children are not looked at.
        if (!top.chapter.isEmpty()) {
            out.push_back(top);
            continue;
        }
        const std::vector<int> kids = childrenOf.value(top.item_code);
        std::vector<ChapterRow> level;
        bool holdsChapters = false;
        for (const int k : kids) {
            level.push_back(rowAt(k));
            holdsChapters = holdsChapters || !level.back().chapter.isEmpty();
        }
        // One chapter among the children is enough to take all of them, so rows without a chapter
        // number can be in the result. Callers must test the chapter field rather than assume it
        // is filled.
        if (holdsChapters)
            out.insert(out.end(), level.begin(), level.end());
    }
    if (out.empty()) {
        // No chapter anywhere (an estimate, or chapters named otherwise): the rows under the
        // first row stand at that level, as they always have.
        for (int r = 0; r < ds.rowCount(); ++r)
            if (db::toText(ds.value(r, 4)) == QLatin1String("00000001"))
                for (const int k : childrenOf.value(db::toText(ds.value(r, 0))))
                    out.push_back(rowAt(k));
    }
    // The rows were appended parent by parent, so they need merging into one sequence. ORDER_ID is
    // compared as text, which follows the numeric order only for zero-filled values of equal width
    // such as "00000001"; equal values keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChapterRow& a, const ChapterRow& b) { return a.order_id < b.order_id; });
    return out;
}

void TcreateStardandReport::SetTEMP工程量清单表D(db::Connection& conn, const QString& item)
{
    // fillTempD opens no transaction of its own, so this entry point supplies one. The form
    // builders call fillTempD directly inside their own Batch.
    Batch batch(conn);
    fillTempD(conn, item);
    batch.commit();
}

void TcreateStardandReport::Create公共_分组与清单(db::Connection& conn)
{
    // The same joined list is pasted into the insert's target columns and its select, which keeps
    // the two in step.
    const QStringList& cost = builders::costColumns();
    const QString costList = cost.join(QLatin1Char(','));
    Batch batch(conn);
    // The step order matters. The sums of step 2 update the rows that step 1 inserts, and the
    // roll-up reads those sums back. It selects without a filter on 清单类别, so the quota rows must
    // come after it: they carry their bill's ITEM_CODE and would take the bill's place when
    // parents are looked up.
    conn.exec(QStringLiteral("delete from 公共_分组与清单  "));
    // 1. Every bill row as a '清' row.
    conn.exec(QStringLiteral("insert into 公共_分组与清单(ITEM_CODE,ID,PARENT_ID,LEVE,ORDER_ID,清单类别,编号,名称,单位,代号,"
                             "计算公式,量计算式,工程量,单价,限价单价,合价,工程量2,工作内容,取费编号,取费名称,%1,备注) "
                             "select ITEM_CODE,-1,PARENT_ID,LEVE,ORDER_ID,'清',编号,名称,单位,代号,计算公式,量计算式,工程量,"
                             "综合单价,限价单价,合价,工程量2,'',-1,'',%1,备注 from 项目清单表")
                  .arg(costList));

    // 2. Machine cost sums of each bill over its quotas' machine lines.
    static const QString sums = QStringLiteral(
        "sum(b.工程量*c.调整结果*d.不变费合计),sum(b.工程量*c.调整结果*d.机械工合计),"
        "sum(b.工程量*c.调整结果*d.动力燃料合计),sum(b.工程量*c.调整结果*d.养路费)");
    // The where clause is part of this text, so users append just their group by. One machine line
    // with quantity 10, 调整结果 0.5 and 不变费合计 200 adds 10 * 0.5 * 200 = 1000 to the first sum.
    static const QString joins = QStringLiteral(
        " from 清单定额表 b inner join 清单定额人材机 c on c.project_code=b.project_code and c.item_code=b.item_code"
        " and c.id=b.id inner join 人材机代码 d on d.project_code=c.project_code and d.de_no=c.de_no"
        " and d.xiao_code=c.xiao_code and d.xiao_type=c.xiao_type where c.xiao_type='JX' ");
    {
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 公共_分组与清单 set 机上_不变费=?,机上_机械工=?,机上_动力燃料费=?,机上_养路费=? "
            "where ITEM_CODE=? and 清单类别='清'"));
        db::DataSet rows = conn.query(QStringLiteral("select b.item_code,") + sums + joins +
                                      QStringLiteral("group by b.item_code"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            upd.bindAll({rows.value(r, 1), rows.value(r, 2), rows.value(r, 3), rows.value(r, 4), rows.value(r, 0)});
            upd.exec();
        }
    }

    // 3-5. Roll-up: a parent's sums are the sums of its children (its own are discarded).
    {
        // One row of the tree during the roll-up. The four values keep the column order of the
        // select, and the code stays a QVariant so that it is bound back just as it was read.
        // Parent and children are indexes into ary, because pointers would not survive the vector
        // growing.
        struct ToneItem {
            QVariant item_code;
            double v[4] = {0, 0, 0, 0};
            int parentIndex = -1;
            std::vector<int> childlist;
        };
        std::vector<ToneItem> ary;
        db::Statement sel = conn.prepare(QStringLiteral(
            "select ITEM_CODE,PARENT_ID,机上_不变费,机上_机械工,机上_动力燃料费,机上_养路费 from 公共_分组与清单 "
            "order by order_id"));
        QHash<QString, int> lastIndex;  // the nearest earlier entry with that item code
        while (sel.step()) {
            ToneItem t;
            t.item_code = sel.value(0);
            const QString parent = sel.text(1);
            for (int k = 0; k < 4; ++k)
                t.v[k] = sel.real(2 + k);
            // "-1" marks a row without a parent. Others attach to a parent already read, so the
            // roll-up depends on ORDER_ID putting parents before children; a row whose parent has
            // not appeared yet stays a root and adds to nothing.
            if (parent != QLatin1String("-1")) {
                const auto it = lastIndex.constFind(parent);
                if (it != lastIndex.constEnd())
                    t.parentIndex = it.value();
            }
            const int idx = int(ary.size());
            if (t.parentIndex >= 0)
                ary[size_t(t.parentIndex)].childlist.push_back(idx);
            // Entered after the parent lookup, so a row that names itself as parent does not find
            // itself and become its own child.
            lastIndex.insert(sel.text(0), idx);
            ary.push_back(std::move(t));
        }
        // Children have higher indexes than their parent, so going backwards finishes them first
        // and one pass covers any depth. A parent holding 5 over children with 3 and 4 ends up
        // with 7, and that 7 then goes into its own parent. Rows without children keep their
        // value.
        for (int i = int(ary.size()) - 1; i >= 0; --i) {
            ToneItem& t = ary[size_t(i)];
            if (t.childlist.empty())
                continue;
            for (double& x : t.v)
                x = 0;
            for (const int c : t.childlist)
                for (int k = 0; k < 4; ++k)
                    t.v[k] += ary[size_t(c)].v[k];
        }
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 公共_分组与清单 set 机上_不变费=?,机上_机械工=?,机上_动力燃料费=?,机上_养路费=? where ITEM_CODE=? "
            "and 清单类别='清'"));
        for (const ToneItem& t : ary) {
            upd.bindAll({t.v[0], t.v[1], t.v[2], t.v[3], t.item_code});
            upd.exec();
        }
    }

    // 6. Every quota as a '定' row, sorting right after its bill.
    conn.exec(QStringLiteral("insert into 公共_分组与清单(ITEM_CODE,ID,PARENT_ID,LEVE,ORDER_ID,清单类别,编号,名称,单位,代号,"
                             "计算公式,量计算式,工程量,单价,限价单价,合价,工程量2,工作内容,取费编号,取费名称,%1) "
                             "select b.ITEM_CODE,b.ID,-1,99,a.ORDER_ID||'b'||b.ORDER_ID,'定',b.定额编号,b.定额名称,b.定额单位,"
                             "'','',b.量计算式,b.工程量,b.综合单价,0,b.建安费,0,b.工作内容,b.取费编号,b.取费名称,%2 "
                             "from 清单定额表 b inner join 项目清单表 a on a.project_code=b.project_code "
                             "and a.item_code=b.item_code")
                  .arg(costList, builders::prefixed(cost, QStringLiteral("b"))));

    // 7. Machine cost sums of each quota.
    {
        // One bill can hold several quotas that all share its ITEM_CODE, so the quota's Id is
        // needed to pick the row. The sums start at column 2 here, since the query has two key
        // columns in front.
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 公共_分组与清单 set 机上_不变费=?,机上_机械工=?,机上_动力燃料费=?,机上_养路费=? "
            "where ITEM_CODE=? and Id=? and 清单类别='定'"));
        db::DataSet rows = conn.query(QStringLiteral("select b.item_code,b.id,") + sums + joins +
                                      QStringLiteral("group by b.item_code,b.id"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            upd.bindAll({rows.value(r, 2), rows.value(r, 3), rows.value(r, 4), rows.value(r, 5), rows.value(r, 0),
                         rows.value(r, 1)});
            upd.exec();
        }
    }
    batch.commit();
}

void TcreateStardandReport::Create标表1投标报价汇总表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from  标表1投标报价汇总表"));
    db::Statement ins = conn.prepare(QStringLiteral(
        "insert into 标表1投标报价汇总表(序号,编号,章次,科目名称,金额,Order_id,LEVE,ITEM_CODE) values(?,?,?,?,?,?,?,?)"));
    // A sum that is not worked out yet prints as 0, as every amount of a bid form.
    auto amount = [](const QVariant& v) { return v.isNull() ? QVariant(0.0) : v; };
    const std::vector<ChapterRow> level = ChapterRows(conn);
    const bool found = std::any_of(level.begin(), level.end(), [](const ChapterRow& c) { return !c.chapter.isEmpty(); });
    if (!found) {
        // The first line of the form says why it lists no chapters.
        ins.bindAll({QString(), QString(), QString(), NoChapterText(), QVariant(), QString(), QVariant(), QVariant()});
        ins.exec();
    }
    int n = 0;
    QSet<QString> listed;
    for (const ChapterRow& c : level) {
        // The title rather than the name is cut for a known chapter, because the "章" may have come
        // from 编号. The sequence counter runs on into the summary rows: after seven chapters the
        // first summary row is number 8.
        ins.bindAll({QString::number(++n), c.编号, c.chapter, c.chapter.isEmpty() ? afterChapter(c.名称) : afterChapter(c.title),
                     amount(c.合价), c.order_id, c.leve, key(c.item_code)});
        ins.exec();
        listed.insert(c.item_code);
    }
    // The summary rows: the other rows of the top level.
    db::DataSet sums = conn.query(QStringLiteral(
        "select ITEM_CODE,编号,名称,合价,ORDER_ID,LEVE from 项目清单表 a where not exists (select 1 from 项目清单表 p "
        "where p.item_code=a.parent_id and p.item_code<>a.item_code) order by order_id"));
    for (int r = 0; r < sums.rowCount(); ++r) {
        // A chapter that stands at the top level is also returned by this query and would be
        // printed a second time.
        if (listed.contains(db::toText(sums.value(r, 0))))
            continue;
        ins.bindAll({QString::number(++n), sums.value(r, 1), QString(), sums.value(r, 2), amount(sums.value(r, 3)),
                     sums.value(r, 4), sums.value(r, 5), sums.value(r, 0)});
        ins.exec();
    }
    batch.commit();
}

void TcreateStardandReport::Create标表1_1专项暂定表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表1_1专项暂定表 "));
    // Only rows without children are taken, so a marked group does not repeat the amounts of the
    // marked rows below it.
    db::DataSet rows = conn.query(QStringLiteral(
        "select a.ITEM_CODE,a.PARENT_ID,a.暂定类别,a.编号,a.名称,a.单位,a.工程量,a.综合单价,a.合价,a.备注 "
        "from 项目清单表 a where a.暂定类别 in ('材料','工程设备','专业工程') and not exists "
        "(select 1 from 项目清单表 c where c.parent_id=a.item_code) order by a.order_id"));
    db::Statement ins = conn.prepare(QStringLiteral(
        "insert into 标表1_1专项暂定表(ITEM_CODE,PARENT_ID,暂定类别,章节,细目号,名称,单位,数量,单价,合价,备注) "
        "values(?,?,?,?,?,?,?,?,?,?,?)"));
    // The index reads the whole tree, so it is built just when there is something to number. It
    // supplies the full item number for 细目号, for example "202-1-a" where the row's own 编号 is "-a".
    if (rows.rowCount() > 0) {
        BillIndex index(conn);
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString code = db::toText(rows.value(r, 0));
            ins.bindAll({rows.value(r, 0), rows.value(r, 1), rows.value(r, 2), index.chapter(code), index.number(code),
                         rows.value(r, 4), rows.value(r, 5), rows.value(r, 6), rows.value(r, 7), rows.value(r, 8),
                         rows.value(r, 9)});
            ins.exec();
        }
    }
    batch.commit();
}

void TcreateStardandReport::Create标表2_工程量清单表M(db::Connection& conn)
{
    Batch batch(conn);
    // "Y" selects the layout by road section; any other value takes the chapters from ChapterRows.
    // In both cases M gets one row per chapter and D the rows below it, linked by MITEM_CODE.
    const QString multi = db::toText(conn.scalar(QStringLiteral("select 多路段 from 报表设置")));
    conn.exec(QStringLiteral("delete from 标表2_工程量清单表M"));
    conn.exec(QStringLiteral("delete from 标表2_工程量清单表D"));
    db::Statement insM = conn.prepare(QStringLiteral(
        "insert into 标表2_工程量清单表M(ITEM_CODE,名称,合价,其中设备合价,ORDER_ID) values(?,?,?,?,?)"));
    db::Statement insD = conn.prepare(QStringLiteral(
        "insert into 标表2_工程量清单表D(MITEM_CODE,ITEM_CODE,子目号,子目名称,单位,数量,单价,合价,其中设备合价,备注,"
        "ORDER_ID) select ?,ITEM_CODE,子目号,子目名称,单位,数量,单价,合价,其中设备合价,备注,ORDER_ID "
        "from TEMP工程量清单表D order by ORDER_ID"));
    // An empty chapter keeps one blank row, so that it prints its table and its total of 0
    // like every other chapter.
    db::Statement blankD = conn.prepare(QStringLiteral(
        "insert into 标表2_工程量清单表D(MITEM_CODE,ITEM_CODE,ORDER_ID) select ?1,-1,ORDER_ID from 项目清单表 "
        "where item_code=?1 and not exists (select 1 from 标表2_工程量清单表D where MITEM_CODE=?1)"));
    // The order is fixed: stage the descendants, copy them under this chapter, then add the blank
    // row, whose insert looks at D to see whether the copy brought anything.
    auto fillD = [&](const QVariant& chapter) {
        fillTempD(conn, db::toText(chapter));
        insD.bind(1, chapter);
        insD.exec();
        blankD.bind(1, chapter);
        blankD.exec();
    };
    auto amount = [](const QVariant& v) { return v.isNull() ? QVariant(0.0) : v; };
    static const QString children = QStringLiteral(
        "select ITEM_CODE,名称,合价,其中设备合价,ORDER_ID from 项目清单表 where parent_id=? order by order_id");
    if (multi == QLatin1String("Y")) {
        // Several road sections: the chapters two levels below the top row, named after their
        // section.
        db::DataSet xs = conn.query(QStringLiteral(
            "select a.ITEM_CODE,b.名称 from 项目清单表 a inner join 项目清单表 b on b.project_code=a.project_code "
            "and b.item_code=a.parent_id where b.parent_id in (select item_code from 项目清单表 where "
            "order_id='00000001') order by a.order_id"));
        // Each row found two levels below the top supplies its children as M rows, and its
        // parent's name is appended to theirs: "第200章 路基" in section "A段" becomes "第200章 路基A段".
        for (int x = 0; x < xs.rowCount(); ++x) {
            const QString section = xs.text(x, QStringLiteral("名称"));
            db::DataSet cs = conn.query(children, {xs.value(x, 0)});
            for (int r = 0; r < cs.rowCount(); ++r) {
                insM.bindAll({cs.value(r, 0), cs.text(r, QStringLiteral("名称")) + section, amount(cs.value(r, 2)),
                              cs.value(r, 3), cs.value(r, 4)});
                insM.exec();
            }
            for (int r = 0; r < cs.rowCount(); ++r)
                fillD(cs.value(r, 0));
        }
    } else {
        const std::vector<ChapterRow> level = ChapterRows(conn);
        if (std::none_of(level.begin(), level.end(), [](const ChapterRow& c) { return !c.chapter.isEmpty(); })) {
            // The first line of the form says why it lists no chapters.
            insM.bindAll({-1, NoChapterText(), QVariant(), QVariant(), QString()});
            insM.exec();
        }
        // ChapterRow does not carry the equipment amount, so it is fetched per chapter. The
        // statement is reused and must be reset before a new code is bound.
        db::Statement equipment = conn.prepare(QStringLiteral("select 其中设备合价 from 项目清单表 where item_code=?"));
        for (const ChapterRow& c : level) {
            equipment.reset();
            equipment.bind(1, key(c.item_code));
            const QVariant eq = equipment.step() ? equipment.value(0) : QVariant();
            insM.bindAll({key(c.item_code), c.title, amount(c.合价), eq, c.order_id});
            insM.exec();
        }
        for (const ChapterRow& c : level)
            fillD(key(c.item_code));
    }
    // 名称1: the chapter part of the name.
    {
        // Runs over both layouts once M is filled: "第200章 路基" gives "第200章", and a name without
        // "章" is copied whole.
        db::DataSet ms = conn.query(QStringLiteral("select ITEM_CODE,名称 from 标表2_工程量清单表M"));
        db::Statement upd = conn.prepare(QStringLiteral("update 标表2_工程量清单表M set 名称1=? where ITEM_CODE=?"));
        for (int r = 0; r < ms.rowCount(); ++r) {
            upd.bindAll({chapterPart(ms.text(r, QStringLiteral("名称"))), ms.value(r, 0)});
            upd.exec();
        }
    }
    // Equipment unit price of the bills that have equipment.
    {
        db::DataSet ds = conn.query(QStringLiteral(
            "select d.MITEM_CODE,d.ITEM_CODE,d.数量,(select sum(e.合价) from 清单设备表 e where e.item_code=d.item_code) "
            "from 标表2_工程量清单表D d where exists (select 1 from 清单设备表 e where e.item_code=d.item_code)"));
        db::Statement upd = conn.prepare(QStringLiteral(
            "update 标表2_工程量清单表D set 其中设备单价=? where MITEM_CODE=? and ITEM_CODE=?"));
        for (int r = 0; r < ds.rowCount(); ++r) {
            const double qty = db::toNumber(ds.value(r, 2));
            // The equipment total of a bill is spread over its quantity: 1000 over 3 gives
            // 333.333. A quantity of zero gives a price of 0 instead of a division by zero.
            const double price = qty == 0 ? 0.0 : TPublicVar::RoundFloat(db::toNumber(ds.value(r, 3)) / qty, 3);
            upd.bindAll({price, ds.value(r, 0), ds.value(r, 1)});
            upd.exec();
        }
    }
    // Cost columns from the grouped table's bill rows.
    for (const QString& table : {QStringLiteral("标表2_工程量清单表D"), QStringLiteral("标表2_工程量清单表M")}) {
        QStringList sets;
        for (const QString& c : boqCostColumns())
            sets << QStringLiteral("%1=(select g.%1 from 公共_分组与清单 g where g.ITEM_CODE=%2.ITEM_CODE and "
                                   "g.清单类别='清')")
                        .arg(c, table);
        // The where clause limits the update to codes that have a '清' row; without it the
        // subselects would find nothing for the others and set their cost columns to null.
        conn.exec(QStringLiteral("update %1 set %2 where ITEM_CODE in (select ITEM_CODE from 公共_分组与清单 where "
                                 "清单类别='清')")
                      .arg(table, sets.join(QLatin1Char(','))));
    }
    batch.commit();
}

void TcreateStardandReport::Create标表3_计日工表(db::Connection& conn)
{
    Batch batch(conn);
    conn.exec(QStringLiteral("delete from 标表3_计日工表M"));
    conn.exec(QStringLiteral("delete from 标表3_计日工表D"));
    conn.exec(QStringLiteral("insert into 标表3_计日工表M(ITEM_CODE,名称,合价,代号,ORDER_ID,备注) "
                             "select ITEM_CODE,名称,合价,代号,ORDER_ID,备注 from 项目清单表 where 代号 in "
                             "('JRGRG','JRGCL','JRGJX')"));
    db::DataSet rs = conn.query(QStringLiteral("select ITEM_CODE,代号 from 标表3_计日工表M order by ORDER_ID"));
    db::Statement insD = conn.prepare(QStringLiteral(
        "insert into 标表3_计日工表D(ITEM_CODE,PARENT_ID,编号,名称,单位,工程量,综合单价,合价,代号,ORDER_ID,备注) "
        "select ITEM_CODE,PARENT_ID,子目号,子目名称,单位,数量,单价,合价,?,ORDER_ID,备注 from TEMP工程量清单表D "
        "order by ORDER_ID"));
    db::Statement tosum = conn.prepare(QStringLiteral("update 标表3_计日工表D set TOSUM='Y' where parent_id=?"));
    // For each group the staging table is refilled and copied at once, with the group's 代号 stamped
    // on all its rows. TOSUM is set just on the direct children, so adding up the marked rows
    // counts each branch once even though deeper rows are listed too.
    for (int r = 0; r < rs.rowCount(); ++r) {
        fillTempD(conn, rs.text(r, QStringLiteral("ITEM_CODE")));
        insD.bind(1, rs.value(r, 1));
        insD.exec();
        tosum.bind(1, rs.value(r, 0));
        tosum.exec();
    }
    // Day work the total counts outside the labour, material and machine rows (typed directly
    // under 计日工合计, or under a row of the estimator's own there): one more group, under the
    // total's code, so that the form lists every day-work row the bid summary adds.
    db::DataSet jrg = conn.query(QStringLiteral("select ITEM_CODE,代号 from 项目清单表 where 代号='JRG' order by order_id"));
    if (jrg.rowCount() > 0) {
        const QVariant total = jrg.value(0, 0);
        db::DataSet others = conn.query(QStringLiteral(
            "select ITEM_CODE,ORDER_ID,合价 from 项目清单表 where parent_id=?1 and item_code<>?1 and "
            "ifnull(代号,'') not in ('JRGRG','JRGCL','JRGJX') order by order_id"), {total});
        if (others.rowCount() > 0) {
            // Adds the rows directly under the total and not their descendants, which are listed
            // below but already belong to those amounts. Rounding to 9 places drops binary
            // residue, so that 0.1 + 0.2 is stored as 0.3 and not 0.30000000000000004.
            double sum = 0;
            for (int r = 0; r < others.rowCount(); ++r)
                sum += db::toNumber(others.value(r, 2));
            conn.exec(QStringLiteral("insert into 标表3_计日工表M(ITEM_CODE,名称,合价,代号,ORDER_ID,备注) values(?,?,?,?,?,'')"),
                      {total, QStringLiteral("其他计日工"), TPublicVar::RoundFloat(sum, 9), jrg.value(0, 1), others.value(0, 1)});
            // Those rows and every row below them, in tree order.
            conn.exec(QStringLiteral(
                          "with recursive sub(item_code) as (select item_code from 项目清单表 where parent_id=?1 and "
                          "item_code<>?1 and ifnull(代号,'') not in ('JRGRG','JRGCL','JRGJX') union select b.item_code "
                          "from 项目清单表 b, sub where b.parent_id=sub.item_code) "
                          "insert into 标表3_计日工表D(ITEM_CODE,PARENT_ID,编号,名称,单位,工程量,综合单价,合价,代号,ORDER_ID,备注) "
                          "select ITEM_CODE,PARENT_ID,编号,名称,单位,工程量,综合单价,合价,?2,ORDER_ID,备注 from 项目清单表 "
                          "where item_code in (select item_code from sub) and item_code<>?1 order by order_id"),
                      {total, jrg.value(0, 1)});
            // The extra group uses the total's own code in M, so its direct rows are found by the
            // same parent_id test as in the other groups.
            tosum.bind(1, total);
            tosum.exec();
        }
    }
    batch.commit();
}
