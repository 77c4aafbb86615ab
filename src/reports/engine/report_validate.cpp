#include "report_template.h"
#include "report_text.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

bool isDataBand(TBandKind k)
{
    return k == TBandKind::MasterData || k == TBandKind::DetailData;
}

bool needsParent(TBandKind k)
{
    return k == TBandKind::DetailData || k == TBandKind::DataHeader || k == TBandKind::DataFooter ||
           k == TBandKind::GroupHeader;
}

void validatePage(const TReportTemplate& report, const TReportPage& p, const QStringList* known,
                  QStringList& out)
{
    const QString pg = QStringLiteral("页 %1").arg(p.name);
    const int nRows = int(p.rows.size()), nCols = int(p.columnWidths.size());
    if (p.name.trimmed().isEmpty()) out << QStringLiteral("有一页没有名称");
    if (!(p.paperWidthMm > 0) || !(p.paperHeightMm > 0))
        out << pg + QStringLiteral(":纸张大小无效");
    if (p.marginLeftMm < 0 || p.marginRightMm < 0 || p.marginTopMm < 0 || p.marginBottomMm < 0)
        out << pg + QStringLiteral(":页边距不能为负");
    // Margins that leave no room are the layout's to report: it still ends, a band per page.

    // Cells: inside the grid and no two covering one place. Overlaps are found on the cells'
    // rectangles (sorted by top row), never on a grid of every place: a file may declare a grid far
    // larger than its cells.
    std::vector<size_t> inGrid;
    for (size_t i = 0; i < p.cells.size(); ++i) {
        const TCell& c = p.cells[i];
        if (c.row < 0 || c.col < 0 || c.rowSpan < 1 || c.colSpan < 1 || qint64(c.row) + c.rowSpan > nRows ||
            qint64(c.col) + c.colSpan > nCols)
            out << pg + QStringLiteral(" 单元格(%1,%2):超出表格范围").arg(c.row + 1).arg(c.col + 1);
        else
            inGrid.push_back(i);
    }
    std::stable_sort(inGrid.begin(), inGrid.end(),
                     [&](size_t a, size_t b) { return p.cells[a].row < p.cells[b].row; });
    std::vector<char> overlapping(p.cells.size(), 0);
    for (size_t a = 0; a < inGrid.size(); ++a) {
        const TCell& c = p.cells[inGrid[a]];
        for (size_t b = a + 1; b < inGrid.size(); ++b) {
            const TCell& d = p.cells[inGrid[b]];
            if (d.row >= c.row + c.rowSpan) break;
            if (overlapping[inGrid[b]] || d.col >= c.col + c.colSpan || c.col >= d.col + d.colSpan) continue;
            overlapping[inGrid[b]] = 1;  // one message per cell
            out << pg + QStringLiteral(" 单元格(%1,%2):与单元格(%3,%4)重叠")
                            .arg(d.row + 1)
                            .arg(d.col + 1)
                            .arg(c.row + 1)
                            .arg(c.col + 1);
        }
    }
    for (size_t i = 0; i < p.cells.size(); ++i) {
        const TCell& c = p.cells[i];
        const QString at = pg + QStringLiteral(" 单元格(%1,%2)").arg(c.row + 1).arg(c.col + 1);
        if (c.kind == TCellKind::SubReport) {
            const TReportPage* sub = report.page(c.subReportPage);
            if (!sub)
                out << at + QStringLiteral(":子报表页 %1 不存在").arg(c.subReportPage);
            else if (sub == &p)
                out << at + QStringLiteral(":子报表不能显示自己所在的页");
        }
        if (known) {
            for (const TMemoPart& part : ParseMemo(c.text))
                if (part.kind == TMemoPart::Field && !known->contains(part.alias, Qt::CaseInsensitive))
                    out << at + QStringLiteral(":未知的数据集 %1").arg(part.alias);
        }
    }

    // Bands: inside the grid, not overlapping, names unique, parents that exist and end.
    std::vector<std::pair<int, size_t>> ranges;  // (first row, band) of the bands inside the grid
    QSet<QString> names;
    int singles[9] = {};
    for (size_t i = 0; i < p.bands.size(); ++i) {
        const TBand& b = p.bands[i];
        const QString at = pg + QStringLiteral(" 区域 %1").arg(b.name.isEmpty() ? QString::number(i + 1) : b.name);
        if (!b.name.isEmpty()) {
            if (names.contains(b.name)) out << at + QStringLiteral(":名称重复");
            names.insert(b.name);
        }
        if (b.firstRow < 0 || b.lastRow < b.firstRow || b.lastRow >= nRows)
            out << at + QStringLiteral(":行范围 %1-%2 超出表格").arg(b.firstRow + 1).arg(b.lastRow + 1);
        else
            ranges.emplace_back(b.firstRow, i);
        switch (b.kind) {
        case TBandKind::ReportTitle:
        case TBandKind::PageHeader:
        case TBandKind::PageFooter:
        case TBandKind::Summary:
            if (++singles[int(b.kind)] == 2) out << at + QStringLiteral(":同类区域只能有一个");
            break;
        default: break;
        }
        if (isDataBand(b.kind)) {
            if (b.name.isEmpty()) out << at + QStringLiteral(":数据区域没有名称");
            if (b.alias.trimmed().isEmpty())
                out << at + QStringLiteral(":数据区域没有数据集");
            else if (known && !known->contains(b.alias, Qt::CaseInsensitive))
                out << at + QStringLiteral(":未知的数据集 %1").arg(b.alias);
        }
        if (b.kind == TBandKind::MasterData && !b.parent.isEmpty())
            out << at + QStringLiteral(":主数据区域不能有上级");
        if (needsParent(b.kind)) {
            const TBand* parent = p.band(b.parent);
            if (!parent || !isDataBand(parent->kind))
                out << at + QStringLiteral(":上级数据区域 %1 不存在").arg(b.parent);
        }
        if (b.kind == TBandKind::GroupHeader && b.groupField.trimmed().isEmpty())
            out << at + QStringLiteral(":分组区域没有分组字段");
        if (b.filterField.isEmpty() != b.filterMasterField.isEmpty())
            out << at + QStringLiteral(":过滤条件要同时给出明细字段和主字段");
        if (!b.filterField.isEmpty() && b.kind != TBandKind::DetailData)
            out << at + QStringLiteral(":只有明细数据区域可以过滤");
        if (b.kind == TBandKind::DetailData) {
            // Walk up: a detail sits at most three levels deep and its chain ends at a master.
            int depth = 1;
            const TBand* cur = &b;
            QSet<QString> seen{b.name};
            while (cur && cur->kind == TBandKind::DetailData) {
                cur = p.band(cur->parent);
                if (!cur) break;
                if (seen.contains(cur->name)) {
                    out << at + QStringLiteral(":上级关系成环");
                    cur = nullptr;
                    depth = 0;
                    break;
                }
                seen.insert(cur->name);
                ++depth;
            }
            if (depth > 3) out << at + QStringLiteral(":明细嵌套超过三层");
        }
    }
    std::stable_sort(ranges.begin(), ranges.end());
    for (size_t k = 1; k < ranges.size(); ++k) {
        const TBand& prev = p.bands[ranges[k - 1].second];
        const TBand& b = p.bands[ranges[k].second];
        if (b.firstRow <= prev.lastRow)
            out << pg + QStringLiteral(" 区域 %1:与区域 %2 重叠").arg(b.name, prev.name);
    }
}

}  // namespace

QStringList ValidateTemplate(const TReportTemplate& report, const QStringList* knownAliases)
{
    QStringList out;
    if (report.pages.empty()) out << QStringLiteral("模板没有页");
    QSet<QString> names;
    for (const TReportPage& p : report.pages) {
        if (names.contains(p.name.toUpper())) out << QStringLiteral("页名称 %1 重复").arg(p.name);
        names.insert(p.name.toUpper());
        validatePage(report, p, knownAliases, out);
    }
    return out;
}

}  // namespace rpt
