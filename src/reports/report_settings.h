#pragma once
// Report page settings of a project (table 报表设置), the defaults file for new projects, and
// the fitting of a template's pages to the paper: A4 or A3 in each page's own orientation, the
// project's margins, and the columns stretched or shrunk to fill the printable width.

#include "db/database.h"
#include "report_template.h"

#include <QString>
#include <QStringList>

struct TReportSettings {
    // Margins in millimetres: portrait (纵) and landscape (横), left, right, top, bottom.
    double 纵_左 = 20, 纵_右 = 15, 纵_上 = 15, 纵_下 = 15;
    double 横_左 = 20, 横_右 = 15, 横_上 = 15, 横_下 = 15;
    QString 水平居中 = QStringLiteral("否");
    QString 页码设置;
    QString 连续页码 = QStringLiteral("是");
    int 开始页码 = 1;
    QString 多路段 = QStringLiteral("N");
};

class TReportSettingsData {
public:
    // The project's row; created with the schema's defaults when missing.
    static TReportSettings Load(db::Connection& conn, const QString& project_code);
    // Writes the row (values bound). margins: the eight margin texts in the order 纵_左, 纵_右,
    // 纵_上, 纵_下, 横_左, 横_右, 横_上, 横_下; an empty or non-numeric margin refuses the whole
    // save (false, reason in *error, nothing written).
    static bool Save(db::Connection& conn, const QString& project_code, const QStringList& margins,
                     const TReportSettings& rest, QString* error);
    // Makes the project's settings the defaults of new projects: the file is written beside its
    // place and renamed over it only when complete; false with the reason, file unchanged.
    static bool SaveDefaults(db::Connection& conn, const QString& project_code, const QString& path, QString* error);
    // The first page number as stored: "" and text that is no number give 1, "1.5" gives 1.
    static int ParseStartPage(const QString& text);

    // Excel export options of this computer (tarvo.ini [sys]); missing or empty reads "Y".
    static bool ReadIniFlag(const QString& key);
    static void WriteIniFlag(const QString& key, bool on);
};

// Fits one page: paper A4/A3 by its orientation, the margins of that orientation, and every
// column width := trunc(width x F) - 1 with F = printable width / designed width. A page whose
// columns add up to 0, or whose margins leave no width, keeps its columns.
void SetPagewidth(rpt::TReportPage& page, const TReportSettings& s, bool a3);
void SetPagewidth(rpt::TReportTemplate& report, const TReportSettings& s, bool a3);
