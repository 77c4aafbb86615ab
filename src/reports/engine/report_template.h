#pragma once
// The report template: grid pages of cells with bands over row ranges, stored as a marker line, a
// version and UTF-8 JSON. This header and its sources need QtCore only, so that the data-folder
// generator can read and validate the shipped templates.
//
// Units: column widths and row heights are report pixels, 793 px standing for 210 mm (about 96 per
// inch); margins are millimetres; font sizes are points.
//
// A template is plain data: callers (the preparation of the report page) edit it freely (page
// numbers, signature rows, column fitting) before it is laid out.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace rpt {

// 793 report pixels are 210 mm.
constexpr double kPxPerMm = 793.0 / 210.0;

enum class TOrientation { Portrait, Landscape };
enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Center, Bottom };

struct TFontSpec {
    QString family = QStringLiteral("宋体");  // 宋体, 仿宋, 楷体, 黑体 or any installed family
    double pointSize = 10.5;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TFontSpec&) const = default;
};

struct TBorders {
    bool left = false, top = false, right = false, bottom = false;
    double width = 1.0;  // report pixels
    bool operator==(const TBorders&) const = default;
};

enum class TCellKind { Memo, SubReport };

struct TCell {
    int row = 0, col = 0;          // top-left grid position, 0-based
    int rowSpan = 1, colSpan = 1;  // cells covered, at least 1
    TCellKind kind = TCellKind::Memo;
    // Memo text: literals, [alias."field"], [[_RM_Page]+n], [[_RM_Page]-n], [_RM_Page], <u>..</u>,
    // line breaks as '\n'.
    QString text;
    QString subReportPage;  // kind SubReport: name of the page whose grid is shown in this cell
    TFontSpec font;
    THAlign hAlign = THAlign::Left;
    TVAlign vAlign = TVAlign::Center;
    bool wordWrap = true;
    TBorders borders;
    // Numeric cells format each field value they show with displayFormat ("0", "0.00",
    // "#,##0.00", "0.###"; empty: the value as stored); hideZero shows a zero value as empty.
    bool numeric = false;
    QString displayFormat;
    bool hideZero = false;
    bool operator==(const TCell&) const = default;
};

struct TRowSpec {
    double height = 20;   // report pixels
    bool grow = false;    // grows to fit the wrapped text of its cells (never shrinks)
    bool operator==(const TRowSpec&) const = default;
};

enum class TBandKind {
    ReportTitle,  // once, at the top of the first page
    PageHeader,   // top of every page
    MasterData,   // once per row of `alias`
    DetailData,   // once per row of `alias` run for the current row of band `parent`
    DataHeader,   // before the rows of data band `parent` (for a detail: per master record)
    DataFooter,   // after the rows of data band `parent`
    GroupHeader,  // before the rows of data band `parent` whenever `groupField` changes
    PageFooter,   // bottom of every page
    Summary,      // once, after all data (holds the signature sub-report row)
};

struct TBand {
    TBandKind kind = TBandKind::MasterData;
    QString name;             // unique within the page; data bands are named by children
    int firstRow = 0, lastRow = 0;  // grid rows, inclusive
    QString alias;            // data bands: the data set alias
    QString parent;           // DetailData: its master band; headers/footers/groups: their data band
    QString groupField;       // GroupHeader: the field whose change opens a group
    // MasterData/DetailData: every row after the first starts a new page;
    // GroupHeader: every group after the first starts a new page.
    bool pageBreak = false;
    // MasterData/DetailData: when the rows under it (its detail bands, their
    // headers and footers) go on to a new page, the band is printed again at the top of that
    // page with its current row, so every page of a long item carries its heading and columns.
    bool reprint = false;
    // DetailData whose query has no link to its master: only rows whose filterField equals the
    // master row's filterMasterField are shown (both empty: no filter).
    QString filterField;
    QString filterMasterField;
    bool operator==(const TBand&) const = default;
};

struct TReportPage {
    QString name;  // "Page1", "Sub1" ...; a page named by a sub-report cell is not printed alone
    TOrientation orientation = TOrientation::Portrait;
    double paperWidthMm = 210, paperHeightMm = 297;  // as oriented (landscape A4: 297 x 210)
    double marginLeftMm = 20, marginRightMm = 15, marginTopMm = 15, marginBottomMm = 15;
    std::vector<double> columnWidths;  // report pixels
    std::vector<TRowSpec> rows;
    std::vector<TCell> cells;  // sparse; spans must not overlap
    std::vector<TBand> bands;  // row ranges must not overlap; rows outside bands are not printed

    // The cell whose top-left is (row, col), or nullptr.
    const TCell* cellAt(int row, int col) const;
    TCell* cellAt(int row, int col);
    const TBand* band(const QString& name) const;
    double rowsHeight(int firstRow, int lastRow) const;
    bool operator==(const TReportPage&) const = default;
};

struct TReportTemplate {
    std::vector<TReportPage> pages;

    const TReportPage* page(const QString& name) const;  // case-insensitive
    bool hasUnderlineTag() const;                         // any cell text holds <u> or <U>
    bool operator==(const TReportTemplate&) const = default;
};

// Paper sizes in millimetres as oriented.
void SetPaper(TReportPage& page, bool a3);  // A4 or A3 in the page's own orientation

// ---- storage ----------------------------------------------------------------------------------
// Blob and ".rmf" file layout: the marker line "TARVO-REPORT-TEMPLATE\n", the version line ("1\n"),
// then the template as UTF-8 JSON.
inline constexpr char kTemplateMarker[] = "TARVO-REPORT-TEMPLATE";
inline constexpr int kTemplateVersion = 1;

enum class TLoadStatus {
    Ok,
    Empty,        // no bytes at all
    Unsupported,  // another format (no marker) or a newer version: kept as it is, never rendered
    Damaged,      // our marker, but the JSON or its content cannot be read
};

struct TLoadResult {
    TLoadStatus status = TLoadStatus::Empty;
    QString message;  // why, in Chinese, for the user ("不支持的报表模板" ...)
    TReportTemplate report;
    bool ok() const { return status == TLoadStatus::Ok; }
};

QByteArray SaveTemplate(const TReportTemplate& report);
TLoadResult LoadTemplate(const QByteArray& blob);
// ".rmf" files: reading never throws; writing is all or nothing (false with the reason).
TLoadResult LoadTemplateFile(const QString& fileName);
bool SaveTemplateFile(const TReportTemplate& report, const QString& fileName, QString* error);

// ---- validation -------------------------------------------------------------------------------
// Structural problems, each a readable sentence naming page, cell or band: spans outside the grid
// or overlapping, band ranges outside the grid or overlapping, data bands without alias, unknown or
// cyclic parents, details deeper than three levels, sub-reports naming a missing page, bad numbers.
// With knownAliases, aliases (of bands and of [alias."field"] texts) outside it are reported too.
QStringList ValidateTemplate(const TReportTemplate& report, const QStringList* knownAliases = nullptr);

}  // namespace rpt
