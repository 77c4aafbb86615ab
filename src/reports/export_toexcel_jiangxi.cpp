// The bid-evaluation workbook (see the header).

#include "export_toexcel_jiangxi.h"

#include "create_biangui_report.h"
#include "create_stardand_report.h"
#include "db/data_file.h"
#include "error_out.h"
#include "numfmt.h"
#include "public_var.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sheet rows and columns here are counted from 1 as in the spreadsheet (A1 is row 1, column 1);
// the workbook model counts from 0.
constexpr int A = 1, B = 2, C = 3, D = 4, E = 5, F = 6;

// The fixed texts of the notes sheet, with their row heights (twentieths of a point).
struct NoteRow {
    int row;
    QString text;
    int height;
};

const std::vector<NoteRow>& noteRows()
{
    static const QString clauses1[] = {
        QStringLiteral("1.1 本工程量清单是根据招标文件中包括的、有合同约束力的图纸以及有关工程量清单的国家标准、行业标准、合同条款中约定的工程量计算规则编制。约定计量规则中没有的子目，其工程量按照有合同约束力的图纸所标示尺寸的理论净量计算。计量采用中华人民共和国法定计量单位。"),
        QStringLiteral("1.2 本工程量清单应与招标文件中的投标人须知、通用合同条款、专用合同条款、技术规范及图纸等一起阅读和理解。"),
        QStringLiteral("1.3 本工程量清单仅是投标报价的共同基础，竣工结算的工程量按合同约定的计量规则，以承包人实际完成并符合技术规范及图纸要求的工程量为准。清单中所列工程数量为估算数量，不能作为最终结算与支付的依据。实际支付应按合同约定，以监理人核实的实际完成工程量乘以工程量清单中相应子目的单价计算；未列入清单的零星工程，按合同约定的变更程序确定其价格。"),
        QStringLiteral("1.4 工程量清单各章是按照技术规范相应章次编号的，因此，工程量清单中各章的工程子目的范围与计量等应与技术规范相应章节的范围、计量与支付条款结合起来理解或解释，不应孤立地理解。"),
        QStringLiteral("1.5 对作业和材料的一般说明或规定，未重复写入工程量清单内，在给工程量清单各子目标价前，应参阅招标文件中技术规范的有关内容。"),
        QStringLiteral("1.6 工程量清单中所列工程量的变动，丝毫不会降低或影响合同条款的效力，也不免除承包人按规定的标准进行施工和修复缺陷的责任。"),
        QStringLiteral("1.7 图纸中所列的工程数量表及数量汇总表仅是提供资料，不是工程量清单的外延。当图纸与工程量清单所列数量不一致时，以工程量清单所列数量作为报价的依据。"),
    };
    static const QString clauses2[] = {
        QStringLiteral("2.2 除非合同另有规定，工程量清单中有标价的单价和总额价均已包括了为实施和完成合同工程所需的劳务、材料、机械、质检（自检）、安装、缺陷修复、管理、保险、税费、利润等费用，以及合同明示或暗示的所有责任、义务和一般风险。"),
        QStringLiteral("2.3 工程量清单中投标人没有填入单价或价格的子目，其费用视为已分摊在工程量清单中其他相关子目的单价或价格之中。承包人必须按监理人指令完成工程量清单中未填入单价或价格的子目，但不能得到结算与支付。"),
        QStringLiteral("2.4 符合合同条款规定的全部费用应认为已被计入有标价的工程量清单所列各子目之中，未列子目不予计量的工作，其费用应视为已分摊在本合同工程的有关子目的单价或总额价之中。"),
        QStringLiteral("2.5 承包人用于本合同工程的各类装备的提供、运输、维护、拆卸、拼装等支付的费用，已包括在工程量清单的单价与总额价之中。"),
    };
    static const std::vector<NoteRow> rows = [] {
        std::vector<NoteRow> r;
        r.push_back({2, QStringLiteral("1.工程量清单说明"), 390});
        const int h1[] = {920, 600, 1200, 600, 600, 600, 600};
        for (int i = 0; i < 7; ++i)
            r.push_back({3 + i, clauses1[i], h1[i]});
        r.push_back({10, QStringLiteral("2.投标报价说明"), 345});
        r.push_back({11, QStringLiteral("2.1 工程量清单中的每一子目须填入单价或价格，且只允许有一个报价。"), 345});
        const int h2[] = {930, 930, 600, 600};
        for (int i = 0; i < 4; ++i)
            r.push_back({12 + i, clauses2[i], h2[i]});
        r.push_back({16, QStringLiteral("2.6 工程量清单中各项金额均以人民币（元）结算。"), 400});
        r.push_back({17, QStringLiteral("2.7 暂列金额"), 400});
        r.push_back({18, QStringLiteral("暂列金额由发包人掌握使用，用于签订协议书时尚未确定或者不可预见的所需材料、工程设备、服务的采购，以及施工中可能发生的工程变更、价格调整、索赔和现场签证等费用。"), 620});
        r.push_back({19, QStringLiteral("3.计日工说明"), 400});
        r.push_back({20, QStringLiteral("本项目不设计日工。"), 400});  // replaced where the bid holds day work
        r.push_back({21, QStringLiteral("4.其他说明"), 400});
        r.push_back({22, QStringLiteral("承包人应以承包人和发包人的共同名义投保建筑工程一切险，投保内容为本合同工程的全部工程，包括永久工程、临时工程和运至施工场地的材料、工程设备及施工设备；保险金额为工程量清单第100章至700章合计金额，保险费率按投标人与保险人商定的费率计算，保险费列入第100章保险费子目。第三者责任险的保险金额按专用合同条款约定，保险费由承包人支付。承包人不得以投保为由免除其合同责任。"), 1785});
        return r;
    }();
    return rows;
}

// The workbook under construction: formats by their properties, cells by spreadsheet address.
class Builder {
public:
    XlsxBook book;

    // A format: font, size, bold, horizontal and vertical alignment, wrap, thin frame.
    int fmt(const QString& font, double size, bool bold, const QString& h, const QString& v, bool wrap, bool frame)
    {
        XlsxFormat f;
        f.fontName = font;
        f.fontSize = size;
        f.bold = bold;
        f.hAlign = h;
        f.vAlign = v;
        f.wrap = wrap;
        if (frame)
            f.borderLeft = f.borderRight = f.borderTop = f.borderBottom = 1;
        return book.addFormat(f);
    }
    // The common cell of the tables: size 10, centred both ways, thin frame.
    int framed(const QString& font = QStringLiteral("宋体"), bool wrap = false)
    {
        return fmt(font, 10, false, QStringLiteral("center"), QStringLiteral("center"), wrap, true);
    }
    int title() { return fmt(QStringLiteral("宋体"), 16, true, QStringLiteral("center"), QStringLiteral("center"), false, false); }
    int leftLine() { return fmt(QStringLiteral("宋体"), 10, false, QStringLiteral("left"), QStringLiteral("center"), false, false); }

    static void text(XlsxSheet& s, int row, int col, const QString& t, int format) { s.setText(row - 1, col - 1, t, format); }
    static void blank(XlsxSheet& s, int row, int col, int format) { s.setText(row - 1, col - 1, QString(), format); }
    static void number(XlsxSheet& s, int row, int col, double v, int format) { s.setNumber(row - 1, col - 1, v, format); }
    static void formula(XlsxSheet& s, int row, int col, const QString& f, double result, int format)
    {
        s.setFormula(row - 1, col - 1, f, result, format);
    }
    static void merge(XlsxSheet& s, int row, int firstCol, int lastCol)
    {
        s.merges.append(XlsxMerge{row - 1, firstCol - 1, row - 1, lastCol - 1});
    }
    static void height(XlsxSheet& s, int row, int twentieths)
    {
        s.rowHeights.insert(row - 1, TExportToexceljiangxi::RowHeightPoints(twentieths));
    }
    static void width(XlsxSheet& s, int col, int units256)
    {
        s.columnWidths.insert(col - 1, TExportToexceljiangxi::ColumnWidthChars(units256));
    }
};

// What a chapter sheet hands to the summary: the address of its total and the total's value.
struct ChapterTotal {
    QString ref;  // '100'!D31; empty while the sheet was not written
    double value = 0;
    bool found = false;  // the chapter has its row in 标表1投标报价汇总表
    QString item_code;   // that row
};

QString firstText(db::Connection& conn, const QString& sql, const QVariantList& params = {})
{
    return TPublicVar::GetString(conn, sql, params);
}

double firstNumber(db::Connection& conn, const QString& sql, const QVariantList& params = {})
{
    const QVariant v = conn.scalar(sql, params);
    return db::toNumber(v);
}

// The day-work note of a bid that holds day work.
const QString& dayWorkNote()
{
    static const QString t = QStringLiteral("本项目设有计日工，其子目、数量和单价见计日工表，计日工合计列入合同价汇总表第11项。");
    return t;
}

void notesSheet(Builder& b, XlsxSheet& s, bool dayWork)
{
    Builder::width(s, A, 25575);
    Builder::text(s, 1, A, QStringLiteral("工程量清单说明"), b.title());
    Builder::height(s, 1, 700);
    const int body = b.fmt(QStringLiteral("宋体"), 10, false, QStringLiteral("left"), QStringLiteral("top"), true, false);
    // Rows 2 to 103 carry the body format, also where they hold no text yet.
    for (int r = 2; r <= 103; ++r)
        Builder::blank(s, r, A, body);
    for (const NoteRow& n : noteRows()) {
        Builder::text(s, n.row, A, n.row == 20 && dayWork ? dayWorkNote() : n.text, body);
        Builder::height(s, n.row, n.height);
    }
}

using Figure = TExportToexceljiangxi::Figure;

// Two amounts are the same figure: both come from decimal texts of at most 15 digits, so what
// tells them apart is more than the last binary digits of a large amount.
bool sameFigure(double a, double b)
{
    return std::fabs(a - b) <= 5e-7;
}

ChapterTotal chapterSheet(Builder& b, XlsxSheet& s, db::Connection& conn, const QString& S, int p1, int p3,
                          const QString& a2Text, const QHash<QString, QString>& itemNumbers, std::vector<Figure>& figures)
{
    const int widths[] = {1960, 11000, 1787, 2612, 2200, 3300};
    for (int c = A; c <= F; ++c)
        Builder::width(s, c, widths[c - 1]);
    const int cell = b.framed();

    // 1-2. Title and the line under it.
    Builder::merge(s, 1, A, F);
    Builder::text(s, 1, A, QStringLiteral("工程量清单"), b.title());
    Builder::height(s, 1, 700);
    Builder::merge(s, 2, A, D);
    s.setFormulaText(1, 0, QStringLiteral("'汇总表'!A2"), a2Text, b.leftLine());
    Builder::merge(s, 2, E, F);
    Builder::text(s, 2, E, QStringLiteral("货币单位:人民币元"), b.leftLine());
    Builder::height(s, 2, 480);

    // 3. The chapter's bill and its rows.
    QString c = firstText(conn, QStringLiteral("select item_code from 标表1投标报价汇总表 where 章次=?"), {S});
    if (c.trimmed().isEmpty())
        c = QStringLiteral("-1");
    QString name = firstText(conn, QStringLiteral("select 名称 from  项目清单表 where item_code=?"), {c});
    // A chapter of the earlier shape holds "第100章" (or only "100") in 编号 and the title in 名称.
    if (TcreateStardandReport::ChapterNumberOf(name).isEmpty())
        for (const TcreateStardandReport::ChapterRow& row : TcreateStardandReport::ChapterRows(conn))
            if (row.item_code == c)
                name = row.title;
    conn.exec(QStringLiteral("delete from TEMP工程量清单表D "));
    if (c != QLatin1String("-1"))
        TcreateStardandReport::SetTEMP工程量清单表D(conn, c);

    // 4-5. Chapter name and column heads.
    Builder::merge(s, 3, A, F);
    const int bold = b.fmt(QStringLiteral("宋体"), 10, true, QStringLiteral("center"), QStringLiteral("center"), false, true);
    Builder::text(s, 3, A, name, bold);
    for (int col = B; col <= F; ++col)
        Builder::blank(s, 3, col, bold);
    Builder::height(s, 3, 480);
    const QString heads[] = {QStringLiteral("子目号"), QStringLiteral("子目名称"), QStringLiteral("单位"),
                             QStringLiteral("数量"),   QStringLiteral("单价"),     QStringLiteral("合价")};
    for (int col = A; col <= F; ++col)
        Builder::text(s, 4, col, heads[col - 1], cell);
    Builder::height(s, 4, 480);

    // 6. Body: a leaf bill gets its quantity, rate and amount; a parent bill only its code, name
    //    and unit.
    db::DataSet rows = conn.query(QStringLiteral(
        "select ITEM_CODE,PARENT_ID,子目号,子目名称,单位,数量,单价,合价,备注,ORDER_ID,计算公式 ,"
        "(select count(*) from 项目清单表 where PARENT_ID=a.ITEM_CODE) as xcount from  TEMP工程量清单表D a "
        "order by order_id "));
    int n = 5;
    std::vector<double> amounts;
    for (int r = 0; r < rows.rowCount(); ++r, ++n) {
        const QString number = itemNumbers.value(rows.text(r, QStringLiteral("ITEM_CODE")));
        Builder::text(s, n, A, number, cell);
        Builder::text(s, n, B, rows.text(r, QStringLiteral("子目名称")), cell);
        Builder::text(s, n, C, rows.text(r, QStringLiteral("单位")), cell);
        if (db::toNumber(rows.value(r, QStringLiteral("xcount"))) == 0) {
            // The program's amount, whatever priced the bill. Quantity x unit price gives it on
            // most bills; a bill priced by a formula, a fixed amount or a percentage has no unit
            // price, and gets the one that gives its amount; failing that the amount is a value.
            const double qty = db::toNumber(rows.value(r, QStringLiteral("数量")));
            double price = db::toNumber(rows.value(r, QStringLiteral("单价")));
            const double amount = db::toNumber(rows.value(r, QStringLiteral("合价")));
            bool byFormula = sameFigure(TPublicVar::RoundFloat(qty * price, p1), amount);
            if (!byFormula && price == 0 && qty != 0) {
                const double derived = TPublicVar::RoundFloat(amount / qty, p3);
                if (sameFigure(TPublicVar::RoundFloat(qty * derived, p1), amount)) {
                    price = derived;
                    byFormula = true;
                }
            }
            Builder::number(s, n, D, qty, cell);
            Builder::number(s, n, E, price, cell);
            if (byFormula)
                Builder::formula(s, n, F, QStringLiteral("ROUND(D%1*E%1,%2)").arg(n).arg(p1),
                                 TPublicVar::RoundFloat(qty * price, p1), cell);
            else
                Builder::number(s, n, F, amount, cell);
            amounts.push_back(byFormula ? TPublicVar::RoundFloat(qty * price, p1) : amount);
            figures.push_back({S, n, F, amount,
                               (number + QLatin1Char(' ') + rows.text(r, QStringLiteral("子目名称"))).trimmed()});
        } else {
            for (int col = D; col <= F; ++col)
                Builder::blank(s, n, col, cell);
        }
        Builder::height(s, n, 480);
    }
    // 7. At least 26 body rows.
    for (int k = int(rows.rowCount()); k < 26; ++k, ++n) {
        for (int col = A; col <= F; ++col)
            Builder::blank(s, n, col, cell);
        Builder::height(s, n, 480);
    }

    // 8. Total row. The program adds the amounts of a chapter as they are, at the amount places:
    //    so does the workbook (rounding at the total places here would make a chapter, and the
    //    bid total over the chapters, differ from the program's where the total has fewer).
    const int t = n;
    double sum = 0;
    for (const double v : amounts)
        sum += v;
    ChapterTotal out;
    out.found = c != QLatin1String("-1");
    out.item_code = out.found ? c : QString();
    out.value = TPublicVar::RoundFloat(sum, p1);
    Builder::merge(s, t, A, C);
    Builder::text(s, t, A, QStringLiteral("清单 第 ") + S + QStringLiteral(" 章合计             人民币"), cell);
    Builder::blank(s, t, B, cell);
    Builder::blank(s, t, C, cell);
    Builder::merge(s, t, D, E);
    Builder::formula(s, t, D, QStringLiteral("ROUND(SUM(F5:F%1),%2)").arg(t - 1).arg(p1), out.value, cell);
    Builder::blank(s, t, E, cell);
    Builder::text(s, t, F, QStringLiteral("元"), cell);
    Builder::height(s, t, 480);
    // 9.
    out.ref = QStringLiteral("'") + S + QStringLiteral("'!D") + QString::number(t);
    if (out.found)
        figures.push_back({S, t, D, firstNumber(conn, QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {c}),
                           QStringLiteral("第%1章合计").arg(S)});
    return out;
}

// The chapter name without everything up to and including its first "章", trimmed.
QString subjectName(const QString& name)
{
    const int p = int(name.indexOf(QStringLiteral("章")));
    return p < 0 ? name : name.mid(p + 1).trimmed();
}

// The rows of the bid below the chapters, as the summary sheet reads them.
struct BidSums {
    double zd = 0;           // 暂估价合计 (计算公式 ZD)
    double dayWork = 0;      // 计日工合计
    double provisional = 0;  // 暂列金额 (TcreateStardandReport::ProvisionalSumRow)
    QString rate;            // the provisional sum's rate as its formula gives it ("5%"), or empty
    bool dayWorkFound = false;     // the day-work total row (代号 JRG) holds dayWork
    bool provisionalFound = false;
    QStringList missing;     // the rows that could not be found
};

// "QDJE*5%" -> "5%", "QDJE*0.03" -> "3%"; empty when the formula gives no rate.
QString rateOf(const QString& formula)
{
    static const QRegularExpression percent(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*%"));
    if (const QRegularExpressionMatch m = percent.match(formula); m.hasMatch())
        return m.captured(1) + QLatin1Char('%');
    static const QRegularExpression factor(QStringLiteral("\\*\\s*(0?\\.\\d+)"));
    if (const QRegularExpressionMatch m = factor.match(formula); m.hasMatch())
        return numfmt::FloatToText(TPublicVar::RoundFloat(numfmt::TextToFloat(m.captured(1)) * 100, 10)) +
               QLatin1Char('%');
    return {};
}

BidSums readSums(db::Connection& conn)
{
    BidSums out;
    auto lacks = [&](const QString& where) {
        return conn.scalar(QStringLiteral("select count(*) from 项目清单表 where ") + where).toLongLong() == 0;
    };
    out.zd = firstNumber(conn, QStringLiteral("select 合价 from  项目清单表 where 计算公式='ZD' "));
    if (lacks(QStringLiteral("计算公式='ZD'")))
        out.missing << QStringLiteral("暂估价合计（计算公式 ZD）");
    // Day work: the total row the bid total adds (代号 JRG) holds every day-work row below it,
    // under its labour, material and machine rows or directly. A bill without that row is read
    // through the three rows, and names those it lacks.
    if (!lacks(QStringLiteral("代号='JRG'"))) {
        out.dayWorkFound = true;
        out.dayWork = firstNumber(conn, QStringLiteral("select ifnull(合价,0) from 项目清单表 where 代号='JRG' "));
    } else {
        out.dayWork = firstNumber(conn, QStringLiteral(
            "select ifnull(sum(合价),0) from 项目清单表 where 代号 in ('JRGCL','JRGJX','JRGRG')"));
        const std::pair<const char*, const char*> dayWorkRows[] = {
            {"JRGRG", "计日工劳务"}, {"JRGCL", "计日工材料"}, {"JRGJX", "计日工机械"}};
        for (const auto& [code, name] : dayWorkRows)
            if (lacks(QStringLiteral("代号='%1'").arg(QLatin1String(code))))
                out.missing << QStringLiteral("%1（代号 %2）").arg(QString::fromUtf8(name), QLatin1String(code));
    }
    if (const QString e = TcreateStardandReport::ProvisionalSumRow(conn); !e.isEmpty()) {
        out.provisionalFound = true;
        out.provisional = firstNumber(conn, QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {e});
        out.rate = rateOf(firstText(conn, QStringLiteral("select 计算公式 from 项目清单表 where item_code=?"), {e}));
    } else {
        out.missing << QStringLiteral("暂列金额（代号 %1）")
                           .arg(TcreateStardandReport::ProvisionalSumCodes().join(QStringLiteral("、")));
    }
    return out;
}

void summarySheet(Builder& b, XlsxSheet& s, db::Connection& conn, const QString& projectName,
                  const ChapterTotal (&chapters)[7], const BidSums& bid, int p1, int p2, std::vector<Figure>& figures)
{
    const int widths[] = {1581, 1718, 14025, 4400};
    for (int c = A; c <= D; ++c)
        Builder::width(s, c, widths[c - 1]);

    Builder::merge(s, 1, A, D);
    Builder::text(s, 1, A, QStringLiteral("合同价汇总表"), b.title());
    Builder::height(s, 1, 700);
    Builder::merge(s, 2, A, C);
    Builder::text(s, 2, A, QStringLiteral(" 标段号：") + projectName, b.leftLine());
    Builder::text(s, 2, D, QStringLiteral("货币单位:人民币元"), b.leftLine());
    Builder::height(s, 2, 480);
    const int head = b.framed(QStringLiteral("宋体"), true);
    const QString heads[] = {QStringLiteral("序号"), QStringLiteral("章次"), QStringLiteral("科目名称"),
                             QStringLiteral("金额(元)")};
    for (int col = A; col <= D; ++col)
        Builder::text(s, 3, col, heads[col - 1], head);
    Builder::height(s, 3, 560);

    // 4. Body: the rows at the chapter level (the chapters, and the other rows the total over
    //    them adds); a chapter 100 to 700 links to its sheet's total.
    const int song = b.framed(QStringLiteral("宋体"), true);
    const int arial = b.framed(QStringLiteral("Arial"), true);
    const std::vector<TcreateStardandReport::ChapterRow> level = TcreateStardandReport::ChapterRows(conn);
    int n = 4;
    double body = 0;
    for (size_t r = 0; r < level.size(); ++r, ++n) {
        const TcreateStardandReport::ChapterRow& row = level[r];
        const QString& zc = row.chapter;
        Builder::text(s, n, A, QString::number(r + 1), song);
        Builder::text(s, n, B, zc, song);
        Builder::text(s, n, C, subjectName(zc.isEmpty() ? row.名称 : row.title), song);
        const int k = TExportToexceljiangxi::Arysheet().indexOf(zc) - 1;
        if (k >= 0 && k < 7 && !chapters[k].ref.isEmpty() && chapters[k].item_code == row.item_code) {
            Builder::formula(s, n, D, chapters[k].ref, chapters[k].value, arial);
            body += chapters[k].value;
            figures.push_back({s.name, n, D, db::toNumber(row.合价), row.title});
        } else {
            const double v = db::toNumber(row.合价);
            Builder::number(s, n, D, v, arial);
            body += v;
        }
        Builder::height(s, n, 480);
    }

    // 5. The formatted rows below the body, then the six sum rows.
    const int r8 = n;
    const int plainSong = b.fmt(QStringLiteral("宋体"), 10, false, QStringLiteral("center"), QStringLiteral("center"), false, false);
    const int plainArial = b.fmt(QStringLiteral("Arial"), 10, false, QStringLiteral("center"), QStringLiteral("center"), false, false);
    for (int r = r8; r < r8 + 101; ++r) {
        for (int col = A; col <= C; ++col)
            Builder::blank(s, r, col, plainSong);
        Builder::blank(s, r, D, plainArial);
    }
    const double v8 = TPublicVar::RoundFloat(body, p1);
    const double v10 = v8 - bid.zd;
    // The bid total is rounded to the total places, as the program rounds its TOTAL row.
    const double v13 = TPublicVar::RoundFloat(v8 + bid.provisional + bid.dayWork, p2);
    const QString provisionalText = bid.rate.isEmpty()
                                        ? QStringLiteral("暂列金额（不含计日工总额）")
                                        : QStringLiteral("暂列金额（不含计日工总额）(即10×%1)").arg(bid.rate);
    struct SumRow {
        const char* no;
        QString text;
        QString formula;  // empty: a number
        double value;
    };
    const SumRow sums[] = {
        // Without body rows the range would end above the cell and take it in (a circular
        // reference): the total of nothing is written as the number 0.
        {"8", QStringLiteral("第100章～700章清单合计"), r8 > 4 ? QStringLiteral("SUM(D4:D%1)").arg(r8 - 1) : QString(), v8},
        {"9", QStringLiteral("已包含在清单合计中的材料、工程设备、专业工程暂估价合计"), QString(), bid.zd},
        {"10", QStringLiteral("清单合计减去材料、工程设备、专业工程暂估价合计(即8-9=10)"),
         QStringLiteral("D%1-D%2").arg(r8).arg(r8 + 1), v10},
        {"11", QStringLiteral("计日工合计"), QString(), bid.dayWork},
        {"12", provisionalText, QString(), bid.provisional},
        {"13", QStringLiteral("投标总价（8+11+12）＝13"),
         QStringLiteral("ROUND(D%1+D%2+D%3,%4)").arg(r8).arg(r8 + 4).arg(r8 + 3).arg(p2), v13},
    };
    // What the program has for the sum rows: the total over the chapters (the row that holds
    // them, or the one coded QDHJ where the chapters stand at the top), day work, the
    // provisional sum, and the bid total as the status bar shows it.
    {
        QString qdhj;
        if (!level.empty())
            qdhj = firstText(conn, QStringLiteral("select p.item_code from 项目清单表 a inner join 项目清单表 p on "
                                                  "p.item_code=a.parent_id and p.item_code<>a.item_code where a.item_code=?"),
                             {level.front().item_code});
        if (qdhj.isEmpty())
            qdhj = firstText(conn, QStringLiteral("select item_code from 项目清单表 where 代号='QDHJ' order by order_id"));
        if (!qdhj.isEmpty() && r8 > 4)
            figures.push_back({s.name, r8, D, firstNumber(conn, QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {qdhj}),
                               QStringLiteral("第100章～700章清单合计")});
        if (bid.dayWorkFound)
            figures.push_back({s.name, r8 + 3, D, bid.dayWork, QStringLiteral("计日工合计")});
        if (bid.provisionalFound)
            figures.push_back({s.name, r8 + 4, D, bid.provisional, QStringLiteral("暂列金额")});
        const QString total = firstText(conn, QStringLiteral("select item_code from 项目清单表 where 代号='TOTAL' order by order_id"));
        if (!total.isEmpty())
            figures.push_back({s.name, r8 + 5, D,
                               TPublicVar::RoundFloat(firstNumber(conn, QStringLiteral("select 合价 from 项目清单表 where item_code=?"), {total}), p2),
                               QStringLiteral("投标总价")});
    }
    int r = r8;
    for (const SumRow& sr : sums) {
        Builder::text(s, r, A, QString::fromUtf8(sr.no), song);
        Builder::merge(s, r, B, C);
        Builder::text(s, r, B, sr.text, song);
        Builder::blank(s, r, C, song);
        if (sr.formula.isEmpty())
            Builder::number(s, r, D, sr.value, arial);
        else
            Builder::formula(s, r, D, sr.formula, sr.value, arial);
        Builder::height(s, r, 480);
        ++r;
    }
    // 6. Body and sum rows fill at least 34 rows.
    const int records = int(level.size());
    if (records + 6 <= 33) {
        for (int k = 0; k < 34 - (records + 6); ++k, ++r) {
            Builder::merge(s, r, A, C);
            for (int col = A; col <= C; ++col)
                Builder::blank(s, r, col, song);
            Builder::blank(s, r, D, arial);
            Builder::height(s, r, 480);
        }
    }
}

// Every sheet: zeros and grid lines hidden, printed centred with the given margins.
void finishSheet(XlsxSheet& s, double left, double right, double top, double bottom)
{
    s.hideZeros = true;
    s.hideGridlines = true;
    s.centerHorizontally = true;
    s.marginLeft = TExportToexceljiangxi::CentimetresToInches(left);
    s.marginRight = TExportToexceljiangxi::CentimetresToInches(right);
    s.marginTop = TExportToexceljiangxi::CentimetresToInches(top);
    s.marginBottom = TExportToexceljiangxi::CentimetresToInches(bottom);
}

}  // namespace

const QStringList& TExportToexceljiangxi::Arysheet()
{
    static const QStringList names = {QStringLiteral("工程量清单说明"), QStringLiteral("100"), QStringLiteral("200"),
                                      QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                                      QStringLiteral("600"), QStringLiteral("700"), QStringLiteral("汇总表")};
    return names;
}

int TExportToexceljiangxi::Places(const QString& text)
{
    bool ok = false;
    const double v = numfmt::TextToFloat(text.trimmed(), &ok);
    if (!ok)
        return 2;
    return int(numfmt::ToIntClamped(v, 0, 15));
}

double TExportToexceljiangxi::ColumnWidthChars(int units256)
{
    // The file stores (characters × 7 + 5 pixels) / 7; the writer is given the characters.
    const double stored = units256 / 256.0;
    // Below one character the writer uses 12 pixels per character, padding included.
    return stored >= 12.0 / 7.0 ? stored - 5.0 / 7.0 : stored * 7.0 / 12.0;
}

XlsxBook TExportToexceljiangxi::BuildBook(db::Connection& Adocon, const QString& project_code, double kleft,
                                         double kright, double ktop, double kbottom, Missing* missing,
                                         std::vector<Figure>* figures)
{
    std::vector<Figure> figureList;
    Q_UNUSED(project_code);  // a project file holds one project
    Builder b;
    for (const QString& name : Arysheet()) {
        XlsxSheet s;
        s.name = name;
        b.book.sheets.append(s);
    }
    TcreateStardandReport::Create标表1投标报价汇总表(Adocon);
    TCreateBianguiReport::Create附表03文件属性表(Adocon);

    const int p1 = Places(firstText(Adocon, QStringLiteral("select  LEN_QD_金额 from 费率参数设定值 ")));
    const int p2 = Places(firstText(Adocon, QStringLiteral("select  总造价_LEN from 费率参数设定值 ")));
    const int p3 = Places(firstText(Adocon, QStringLiteral("select  LEN_QD_综合单价 from 费率参数设定值 ")));
    const QString projectName = firstText(Adocon, QStringLiteral("select 项目名称 from 项目属性表 "));
    const QString a2 = QStringLiteral(" 标段号：") + projectName;

    const BidSums bid = readSums(Adocon);
    notesSheet(b, b.book.sheets[0], bid.dayWork != 0);
    const QHash<QString, QString> itemNumbers = TcreateStardandReport::ItemNumbers(Adocon);
    ChapterTotal chapters[7];
    for (int k = 0; k < 7; ++k)
        chapters[k] = chapterSheet(b, b.book.sheets[k + 1], Adocon, Arysheet()[k + 1], p1, p3, a2, itemNumbers, figureList);
    Missing gaps;
    for (int k = 0; k < 7; ++k) {
        if (chapters[k].found)
            ++gaps.chaptersFound;
        else
            gaps.rows << QStringLiteral("第%1章").arg(Arysheet()[k + 1]);
    }
    summarySheet(b, b.book.sheets[8], Adocon, projectName, chapters, bid, p1, p2, figureList);
    gaps.rows << bid.missing;
    if (missing)
        *missing = gaps;
    for (XlsxSheet& s : b.book.sheets)
        finishSheet(s, kleft, kright, ktop, kbottom);
    if (figures)
        *figures = std::move(figureList);
    return b.book;
}

namespace {

// Works formulas out from the values written, as a spreadsheet recalculates them. Only what the
// workbook writes is understood; anything else is an error rather than a guess.
class Evaluator {
public:
    explicit Evaluator(const XlsxBook& book) : book_(book)
    {
        for (int k = 0; k < book.sheets.size(); ++k) {
            QHash<qint64, const XlsxCell*>& index = cells_[book.sheets[k].name];
            for (const XlsxCell& c : book.sheets[k].cells)
                index.insert(key(c.row, c.col), &c);  // the last one written wins, as in the file
        }
    }

    // The value of a cell (from 0); NaN with error_ set when it cannot be worked out.
    double cell(const QString& sheet, int row, int col, bool inSum = false)
    {
        const auto sh = cells_.constFind(sheet);
        if (sh == cells_.constEnd())
            return failed(QStringLiteral("无工作表 %1").arg(sheet));
        const XlsxCell* c = sh->value(key(row, col));
        if (!c)
            return 0;
        if (c->formula.isEmpty()) {
            if (c->kind == XlsxCell::String && !c->text.isEmpty())
                return inSum ? 0 : failed(QStringLiteral("%1 是文本").arg(address(sheet, row, col)));
            return c->kind == XlsxCell::Number ? c->number : 0;
        }
        const QString here = address(sheet, row, col);
        if (const auto known = done_.constFind(here); known != done_.constEnd())
            return known.value();
        if (busy_.contains(here))
            return failed(QStringLiteral("循环引用 %1").arg(here));
        busy_.insert(here);
        const QString savedSheet = sheet_, savedText = text_;
        const int savedPos = pos_;
        sheet_ = sheet;
        text_ = c->formula;
        pos_ = 0;
        double v = expr();
        skip();
        if (pos_ < text_.size())
            v = failed(QStringLiteral("%1 的公式无法计算：%2").arg(here, c->formula));
        sheet_ = savedSheet;
        text_ = savedText;
        pos_ = savedPos;
        busy_.remove(here);
        if (!std::isnan(v))
            done_.insert(here, v);  // the book does not change: a formula has one value
        return v;
    }

    QString error_;

private:
    static qint64 key(int row, int col) { return (qint64(row) << 20) | qint64(col); }
    static QString address(const QString& sheet, int row, int col)
    {
        QString letters;
        for (int c = col + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return QStringLiteral("'%1'!%2%3").arg(sheet, letters).arg(row + 1);
    }
    double failed(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        return std::numeric_limits<double>::quiet_NaN();
    }
    void skip()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
    }
    bool eat(QChar c)
    {
        skip();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    double expr()
    {
        double v = term();
        for (;;) {
            if (eat(u'+'))
                v += term();
            else if (eat(u'-'))
                v -= term();
            else
                return v;
        }
    }
    double term()
    {
        double v = unary();
        for (;;) {
            if (eat(u'*')) {
                v *= unary();
            } else if (eat(u'/')) {
                const double d = unary();
                v = d == 0 ? failed(QStringLiteral("除以0")) : v / d;
            } else {
                return v;
            }
        }
    }
    double unary()
    {
        if (eat(u'-'))
            return -unary();
        if (eat(u'+'))
            return unary();
        return primary();
    }

    struct Ref {
        QString sheet;
        int row = -1, col = -1;
    };
    // A reference at the position ('sheet'!A1, sheet!A1, A1, $A$1); false (position kept) when
    // none stands there.
    bool ref(Ref& out)
    {
        skip();
        const int start = pos_;
        out.sheet = sheet_;
        if (pos_ < text_.size() && text_[pos_] == u'\'') {
            QString name;
            for (++pos_; pos_ < text_.size(); ++pos_) {
                if (text_[pos_] == u'\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        name += u'\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                name += text_[pos_];
            }
            if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != u'!') {
                pos_ = start;
                return false;
            }
            pos_ += 2;
            out.sheet = name;
        } else {
            const int bang = int(text_.indexOf(u'!', pos_));
            if (bang > pos_) {
                const QString name = text_.mid(pos_, bang - pos_);
                static const QString stops = QStringLiteral("+-*/(),:$ ");
                if (std::none_of(name.begin(), name.end(), [](QChar ch) { return stops.contains(ch); })) {
                    out.sheet = name;
                    pos_ = bang + 1;
                }
            }
        }
        if (pos_ < text_.size() && text_[pos_] == u'$')
            ++pos_;
        int col = 0, letters = 0;
        while (pos_ < text_.size() && text_[pos_] >= u'A' && text_[pos_] <= u'Z' && letters < 3) {
            col = col * 26 + (text_[pos_].unicode() - u'A' + 1);
            ++pos_;
            ++letters;
        }
        if (pos_ < text_.size() && text_[pos_] == u'$')
            ++pos_;
        int row = 0, digits = 0;
        while (pos_ < text_.size() && text_[pos_].isDigit() && digits < 7) {
            row = row * 10 + text_[pos_].digitValue();
            ++pos_;
            ++digits;
        }
        if (letters == 0 || digits == 0 || row == 0 || (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == u'('))) {
            pos_ = start;
            return false;
        }
        out.row = row - 1;
        out.col = col - 1;
        return true;
    }
    // The numbers of one argument of SUM: a range, a reference (texts and blanks count 0) or a
    // value.
    double sumArgument()
    {
        Ref a;
        if (ref(a)) {
            if (eat(u':')) {
                Ref b;
                if (!ref(b))
                    return failed(QStringLiteral("区域无法识别：%1").arg(text_));
                double sum = 0;
                for (int r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r)
                    for (int c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c)
                        sum += cell(a.sheet, r, c, true);
                return sum;
            }
            skip();
            if (pos_ >= text_.size() || text_[pos_] == u',' || text_[pos_] == u')')
                return cell(a.sheet, a.row, a.col, true);
            return failed(QStringLiteral("公式无法计算：%1").arg(text_));
        }
        return expr();
    }
    double primary()
    {
        skip();
        if (eat(u'(')) {
            const double v = expr();
            return eat(u')') ? v : failed(QStringLiteral("括号不配对：%1").arg(text_));
        }
        if (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == u'.')) {
            const int start = pos_;
            while (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == u'.'))
                ++pos_;
            bool ok = false;
            const double v = numfmt::TextToFloat(text_.mid(start, pos_ - start), &ok);
            return ok ? v : failed(QStringLiteral("数字无法识别：%1").arg(text_));
        }
        for (const QString& fn : {QStringLiteral("ROUND("), QStringLiteral("SUM(")}) {
            if (text_.mid(pos_, fn.size()).compare(fn, Qt::CaseInsensitive) != 0)
                continue;
            pos_ += int(fn.size());
            std::vector<double> args;
            if (!eat(u')')) {
                do
                    args.push_back(fn.startsWith(QLatin1Char('S')) ? sumArgument() : expr());
                while (eat(u','));
                if (!eat(u')'))
                    return failed(QStringLiteral("括号不配对：%1").arg(text_));
            }
            if (fn.startsWith(QLatin1Char('S'))) {
                double sum = 0;
                for (const double v : args)
                    sum += v;
                return sum;
            }
            if (args.size() != 2 || std::isnan(args[0]) || std::isnan(args[1]))
                return failed(QStringLiteral("ROUND 的参数无法计算：%1").arg(text_));
            return TPublicVar::RoundFloat(args[0], int(std::clamp(args[1], 0.0, 15.0)));
        }
        Ref r;
        if (ref(r))
            return cell(r.sheet, r.row, r.col);
        return failed(QStringLiteral("公式无法计算：%1").arg(text_));
    }

    const XlsxBook& book_;
    QHash<QString, QHash<qint64, const XlsxCell*>> cells_;
    QSet<QString> busy_;
    QHash<QString, double> done_;
    QString sheet_, text_;
    int pos_ = 0;
};

}  // namespace

double TExportToexceljiangxi::Evaluate(const XlsxBook& book, const QString& sheet, int row, int col, QString* error)
{
    Evaluator e(book);
    const double v = e.cell(sheet, row - 1, col - 1);
    if (error)
        *error = e.error_;
    return e.error_.isEmpty() ? v : std::numeric_limits<double>::quiet_NaN();
}

QStringList TExportToexceljiangxi::Differences(const XlsxBook& book, const std::vector<Figure>& figures)
{
    QStringList out;
    Evaluator e(book);
    for (const Figure& f : figures) {
        e.error_.clear();
        double v = e.cell(f.sheet, f.row - 1, f.col - 1);
        const QString why = e.error_;
        if (!why.isEmpty() || !sameFigure(v, f.expected)) {
            QString cell;
            for (int c = f.col; c > 0; c = (c - 1) / 26)
                cell.prepend(QChar(u'A' + (c - 1) % 26));
            out << QStringLiteral("'%1'!%2%3 %4：程序为 %5，工作簿为 %6")
                       .arg(f.sheet, cell)
                       .arg(f.row)
                       .arg(f.what, numfmt::FloatToText(f.expected), why.isEmpty() ? numfmt::FloatToText(v) : why);
        }
    }
    return out;
}

bool TExportToexceljiangxi::ExportToexcel(db::Connection& Adocon, const QString& project_code, const QString& Fpath,
                                          double kleft, double kright, double ktop, double kbottom, QString* error,
                                          Missing* missing)
{
    XlsxBook book;
    std::vector<Figure> figures;
    Missing gaps;
    try {
        book = BuildBook(Adocon, project_code, kleft, kright, ktop, kbottom, &gaps, &figures);
    } catch (const db::Error& e) {
        return fail(error, QStringLiteral("读取工程数据失败：") + db::plainText(e));
    }
    if (missing)
        *missing = gaps;
    // A workbook whose formulas would give other figures than the program is not handed out.
    if (const QStringList diff = Differences(book, figures); !diff.isEmpty()) {
        constexpr int shown = 20;
        QString text = QStringLiteral("工作簿的公式算出的金额与程序不符，未写出文件（共 %1 处）：\n").arg(diff.size()) +
                       diff.mid(0, shown).join(QLatin1Char('\n'));
        if (diff.size() > shown)
            text += QStringLiteral("\n……");
        // Rows it could not find are the likely cause.
        if (!gaps.rows.isEmpty())
            text += QStringLiteral("\n工程量清单中未找到：") + gaps.rows.join(QStringLiteral("、"));
        return fail(error, text);
    }
    return TXlsx::WriteBook(book, Fpath, {}, error);
}
