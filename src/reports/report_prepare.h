#pragma once
// Preparing a template before it is laid out (preview, print and export alike): the signature
// rows, the fit to the paper, and the report working tables that the template's cells name,
// each rebuilt by its builder at most once per visit of the report page. Also the page-number
// placeholder "{页码}".

#include "db/database.h"
#include "report_settings.h"
#include "report_template.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDataBase;

// A builder of the dispatch table: the project connection and the project type.
using TReportBuilder = std::function<void(db::Connection& conn, const QString& xmlx)>;

struct TDispatchRow {
    QString flag;        // the build flag ("AF_1", "Ab_2M", ...)
    QStringList aliases; // aliases whose trigger text fires the row
    QString builderName; // the builder it runs, by name (empty: none; the query reads project tables)
    TReportBuilder builder;  // nullptr while that builder is not part of the program yet
    QStringList queries;     // the data module's queries re-read afterwards
    // Builds the rows of the first bills only (TPrepareContext::headBills), as the whole build
    // has them; nullptr for a builder that cannot.
    std::function<void(db::Connection& conn, int firstBills)> head;
};

// State of one visit of the report page (cleared by SetReportFalse).
struct TReportVisit {
    bool AllDataIscolse = true;  // the data module must be bound again before the next preparation
    bool hasxiahua = false;      // a prepared template held an underline tag
    QSet<QString> built;         // build flags set in this visit
    void SetReportFalse()
    {
        AllDataIscolse = true;
        built.clear();
    }
};

// What a preparation needs besides the template.
struct TPrepareContext {
    db::Connection* conn = nullptr;  // the project
    TDataBase* data = nullptr;       // the window's data module
    TReportVisit* visit = nullptr;
    QString project_code = QStringLiteral("1");
    QString xmlx;                    // project type, for the builders that need it
    TReportSettings settings;        // margins of the project
    bool a3 = false;
    // For the first pages of a preview: a builder that can builds the rows of this many bills
    // only and is not marked built, so the next preparation builds the whole; headBuilt then
    // says that one did (0: every builder builds the whole).
    int headBills = 0;
    bool headBuilt = false;
};

class TReportPrepare {
public:
    // The dispatch table in test order (the 31 rows and the row of the equipment table with
    // subtotals). Builders can be filled in by later parts of the program with SetBuilder.
    static std::vector<TDispatchRow>& DispatchTable();
    static bool SetBuilder(const QString& flag, const TReportBuilder& builder);
    // "[alias."" as a template cell names a field of the alias.
    static QString Trigger(const QString& alias);

    // Prepares the template in place. A failing builder (db::Error) goes to the caller.
    // Returns QianziHeight (the height of the signature rows, 1 without).
    static double OPenReportData(rpt::TReportTemplate& report, TPrepareContext& ctx);
    // Signature rows: every page whose name begins with "SUB" (any case) shows the project's
    // signature template (portrait or landscape by the page). Returns the height of its rows.
    static double LoadQianzi(rpt::TReportTemplate& report, db::Connection& conn, const QString& project_code);
    // The table 报表页脚 with the project's row, created (in the working copy) when missing.
    static void EnsureQianziRow(db::Connection& conn, const QString& project_code);

    // The text that replaces "{页码}".
    static QString PageNoText(const QString& PageNo, int page, int total_page, int sta_page, const QString& caozuofu);
    // Replaces "{页码}" in every cell; returns whether any cell held it.
    static bool replacePage(rpt::TReportTemplate& report, const QString& PageNo, int page, int total_page,
                            int sta_page, const QString& caozuofu);
    static bool HasPagePlaceholder(const rpt::TReportTemplate& report);
    // Whether a "{页码}" cell lies on a row that grows with its text: such a row is measured with
    // the page numbers themselves, so they must be known before the layout.
    static bool PageTextGrows(const rpt::TReportTemplate& report);

    // A number cell whose format names one of the project's places settings (LEN_QD_数量,
    // LEN_QD_综合单价, LEN_QD_金额, LEN_DE_工程量, LEN_DE_建安单价, LEN_DE_各项费用, LEN_GLJ_消耗量,
    // LEN_GLJ_预算价, LEN_FL, 总造价_LEN) shows its values with that many places: the format becomes
    // "0" or "0." and as many zeros, from 费率参数设定值 (a setting that is missing, empty or out
    // of 0..10 keeps the places of a new project); LEN_GLJ_预算价 adds '#' places up to
    // TMoney::PriceMaxPlaces, so that a price shows the places it is computed with.
    static void ApplyProjectPlaces(rpt::TReportTemplate& report, db::Connection& conn, const QString& project_code);
    // The places of a new project by setting name; empty for a name that is not a places setting.
    static int DefaultPlaces(const QString& setting);
};
