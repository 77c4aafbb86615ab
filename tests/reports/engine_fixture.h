#pragma once
// Small synthetic templates and literal data sets for the report engine's tests.

#include "report_data.h"
#include "report_layout.h"
#include "report_template.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace rpt_test {

using namespace rpt;

// Data sets given as literal rows. A linked alias is a detail query: it gives the rows whose
// linkField equals the master row's field of the same name, as a query parameter would.
class TLiteralSource : public TReportDataSource {
public:
    struct Alias {
        TReportTable table;
        QString linkField;  // empty: not linked, every row each time
    };
    std::map<QString, Alias> aliases;
    QStringList failing;  // aliases whose query fails
    int opens = 0;

    void add(const QString& alias, const QStringList& fields, const std::vector<std::vector<QVariant>>& rows,
             const QString& linkField = {})
    {
        Alias a{TReportTable(fields), linkField};
        for (const auto& r : rows) a.table.addRow(r);
        aliases[alias] = std::move(a);
    }

    bool hasAlias(const QString& alias) const override { return aliases.count(alias) > 0; }

    TQueryResult open(const QString& alias, const TReportTable* master, int masterRow) override
    {
        ++opens;
        TQueryResult r;
        if (failing.contains(alias)) {
            r.error = QStringLiteral("select * from %1: no such table").arg(alias);
            return r;
        }
        const Alias& a = aliases.at(alias);
        r.ok = true;
        if (a.linkField.isEmpty() || !master) {
            r.table = a.table;
            return r;
        }
        r.table = TReportTable(a.table.fieldNames());
        const QVariant key = master->value(masterRow, a.linkField);
        for (int i = 0; i < a.table.rowCount(); ++i)
            if (a.table.value(i, a.linkField).toString() == key.toString()) {
                std::vector<QVariant> row;
                for (int f = 0; f < a.table.fieldNames().size(); ++f) row.push_back(a.table.value(i, f));
                r.table.addRow(row);
            }
        return r;
    }
};

// A portrait A4 page with margins 20/15/15/15 and `cols` columns of `width` px.
inline TReportPage makePage(const QString& name, int cols = 2, double width = 300)
{
    TReportPage p;
    p.name = name;
    p.columnWidths.assign(size_t(cols), width);
    return p;
}

// Appends rows of one height; returns the index of the first.
inline int addRows(TReportPage& p, int count, double height = 20, bool grow = false)
{
    const int first = int(p.rows.size());
    for (int i = 0; i < count; ++i) p.rows.push_back({height, grow});
    return first;
}

inline TCell& addCell(TReportPage& p, int row, int col, const QString& text, int colSpan = 1, int rowSpan = 1)
{
    TCell c;
    c.row = row;
    c.col = col;
    c.colSpan = colSpan;
    c.rowSpan = rowSpan;
    c.text = text;
    p.cells.push_back(c);
    return p.cells.back();
}

inline TBand& addBand(TReportPage& p, TBandKind kind, const QString& name, int first, int last,
                      const QString& alias = {}, const QString& parent = {})
{
    TBand b;
    b.kind = kind;
    b.name = name;
    b.firstRow = first;
    b.lastRow = last;
    b.alias = alias;
    b.parent = parent;
    p.bands.push_back(b);
    return p.bands.back();
}

inline TReportTemplate single(TReportPage p)
{
    TReportTemplate t;
    t.pages.push_back(std::move(p));
    return t;
}

// The texts of a page from top to bottom, left to right.
inline QStringList pageTexts(const TLayoutPage& page)
{
    std::vector<const TLayoutBox*> boxes;
    for (const TLayoutBox& b : page.boxes())
        if (!b.text.isEmpty()) boxes.push_back(&b);
    std::stable_sort(boxes.begin(), boxes.end(), [](const TLayoutBox* a, const TLayoutBox* b) {
        return a->rect.top() < b->rect.top() - 0.01 ||
               (std::abs(a->rect.top() - b->rect.top()) <= 0.01 && a->rect.left() < b->rect.left());
    });
    QStringList out;
    for (const TLayoutBox* b : boxes) out << b->text;
    return out;
}

inline QStringList allTexts(const TLayoutResult& r)
{
    QStringList out;
    for (const TLayoutPage& p : r.pages) out << pageTexts(p);
    return out;
}

inline const TLayoutBox* findBox(const TLayoutPage& page, const QString& text)
{
    for (const TLayoutBox& b : page.boxes())
        if (b.text == text) return &b;
    return nullptr;
}

// Whether two pages are drawn alike: paper, number and every box (place, text, underlines, style).
inline bool samePage(const TLayoutPage& a, const TLayoutPage& b, QString* why)
{
    auto fail = [&](const QString& w) {
        *why = QStringLiteral("page %1: %2").arg(a.pageNumber).arg(w);
        return false;
    };
    if (a.widthMm != b.widthMm || a.heightMm != b.heightMm || a.orientation != b.orientation ||
        a.pageNumber != b.pageNumber || a.marginLeftMm != b.marginLeftMm || a.marginTopMm != b.marginTopMm)
        return fail(QStringLiteral("paper or number"));
    if (a.boxes().size() != b.boxes().size()) return fail(QStringLiteral("box count"));
    for (size_t i = 0; i < a.boxes().size(); ++i) {
        const TLayoutBox &x = a.boxes()[i], &y = b.boxes()[i];
        const TBoxStyle &sx = *x.style, &sy = *y.style;
        if (x.rect != y.rect || x.text != y.text || x.underlines.list() != y.underlines.list() ||
            !(sx.font == sy.font) ||
            sx.hAlign != sy.hAlign || sx.vAlign != sy.vAlign || sx.wordWrap != sy.wordWrap ||
            sx.borders.left != sy.borders.left || sx.borders.top != sy.borders.top ||
            sx.borders.right != sy.borders.right || sx.borders.bottom != sy.borders.bottom ||
            sx.numeric != sy.numeric || sx.displayFormat != sy.displayFormat)
            return fail(QStringLiteral("box %1 \"%2\" / \"%3\"").arg(i).arg(x.text, y.text));
    }
    return true;
}

// Lays out at once and with boxes on demand, checks that both give the same pages and problems,
// and returns the one on demand.
inline TLayoutResult layOutBothWays(const TReportTemplate& t, TReportDataSource* data, TLayoutOptions o)
{
    o.boxesOnDemand = false;
    const TLayoutResult atOnce = LayOutReport(t, data, o);
    o.boxesOnDemand = true;
    TLayoutResult onDemand = LayOutReport(t, data, o);
    QStringList a = atOnce.problems, b = onDemand.problems;
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);
    EXPECT_EQ(atOnce.pageCount(), onDemand.pageCount());
    for (int i = 0; i < std::min(atOnce.pageCount(), onDemand.pageCount()); ++i) {
        QString why;
        EXPECT_TRUE(samePage(atOnce.pages[size_t(i)], onDemand.pages[size_t(i)], &why)) << why.toStdString();
    }
    return onDemand;
}

// Layout with the superscript rule on, whatever the ini says.
inline TLayoutResult layOut(const TReportTemplate& t, TReportDataSource* data, int pageOffset = 0)
{
    TLayoutOptions o;
    o.pageOffset = pageOffset;
    o.unitSuperscripts = 1;
    return layOutBothWays(t, data, o);
}

}  // namespace rpt_test
