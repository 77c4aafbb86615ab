#pragma once
// Fee parameters, the fee table (费率主表) and the rate lookups in a fee-rate library.
//
// TMainfeilv has no state: it receives the project connection, the library connection (an
// in-memory copy of a .GFL file) and the headless editor set and fee-table rows that the
// fee-parameter page (and the fee-rate library window) show.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One editor row of the fee parameters: its value and, for drop-downs, its list.
struct TFeeEditor {
    QString name;      // Edt工程所在地 ...
    QString caption;   // 工程所在地 ...
    QString column;    // column of 费率参数设定值
    QString value;
    QStringList items;
    int dropDownRows = 8;
};

// The 29 fee-parameter editors, in the fixed order the operations receive them.
class TFeeEditors {
public:
    enum Index {
        工程所在地, 费率标准, 冬季施工, 雨季施工, 夜间施工, 高原施工, 风沙施工, 沿海地区, 行车干扰,
        安全施工, 临时设施, 施工辅助, 工地转移, 养老保险, 失业保险, 医疗保险, 住房公积金, 工伤保险,
        基本费用, 职工探亲, 职工取暖, 财务费用, 综合里程, 粮食, 燃料, 蔬菜, 水, 计划利润率, 税金综合税率,
        Count
    };
    TFeeEditors();
    TFeeEditor& operator[](int i) { return m_e[size_t(i)]; }
    const TFeeEditor& operator[](int i) const { return m_e[size_t(i)]; }
    // -1 when no editor has that name / column
    int indexOfName(const QString& name) const;
    int indexOfColumn(const QString& column) const;
    static QStringList columns();  // the 29 columns in editor order

private:
    std::array<TFeeEditor, Count> m_e;
};

// The fee-table tree TreeQF without widgets: one row per 费率主表 row, cells by column name
// ("TreeQF费率编号" ...), a focused row and column, a selection.
class TQfTree {
public:
    static const QStringList& columnNames();   // the 27 TreeQF... names
    static QString tableColumn(const QString& treeColumn);  // TreeQF冬季施工 -> 冬季施工
    void clear();
    int rowCount() const { return int(m_rows.size()); }
    int addRow();
    QString text(int row, const QString& column) const;
    void setText(int row, const QString& column, const QString& text);
    int columnIndex(const QString& column) const;  // case-insensitive, -1 when missing

    int focusedRow = -1;
    QString focusedColumn;
    std::vector<int> selectedRows;  // display order indexes

private:
    std::vector<QStringList> m_rows;
};

// One copied fee-table line.
struct Tfeilv {
    QString 取费类别;
    std::array<double, 25> rates{};  // the 25 rate and total columns in TQfTree order
};
// The program-wide clipboard of fee-table lines; it outlives every project window.
extern std::vector<Tfeilv> FcopyPfeilv;

class TMainfeilv {
public:
    // Classes and columns
    static const QStringList& ClassColumns();       // 人工土方1 ... 金属标志牌安装15
    static const QStringList& LookupItems();        // the 14 items looked up by parameter
    static const QStringList& RateColumns();        // the 25 rate and total columns of 费率主表
    static const QStringList& VatItems();           // the 16 item columns of 营改增费率调整
    static QString ItemColumnOf(const QString& item);  // 沿海施工 -> 沿海施工 (fee table column)
    static int EditorOfItem(const QString& item);       // 沿海施工 -> TFeeEditors::沿海地区
    // The group total that holds a column, empty when none.
    static QString GroupOf(const QString& column);
    static QStringList GroupMembers(const QString& group);
    static QString GroupSumSql(const QString& group);  // unconditional re-sum over all rows

    // Files
    static QString LibraryPath(const QString& FfeilvFile);
    static QString YgzFilePath();
    static QString JianguanFilePath();
    // Loads the library into the connection (an in-memory copy); false and nothing changed
    // when the file is missing or unreadable.
    static bool Connectfielv(db::Connection& AdoFeilvcon, const QString& FfeilvFile);
    // A factor text as a number: empty, "0" or not a number count as 1.
    static double FactorValue(const QString& text);
    // The methods of the management-fee file attached to the project as "jianguanbiaozhun"
    // (empty when it is not attached; empty after showing the failure when it cannot be read).
    static QStringList JianguanMethods(db::Connection& Adocon);

    // Fee parameters
    static void Loadcanshusheding(db::Connection& Adocon, TFeeEditors& eds);
    // applyVat: whether the lookups scale the library rates by the VAT-reform factors (in VAT
    // mode). A project's fee table takes them; the fee-rate library window keeps the ministry's
    // rates, which a new project scales once when it is seeded.
    static void AddDiqu(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                        TQfTree& TreeQF, bool ComChange, bool applyVat = true);
    static void AddFeilvBiaozhun(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                                 TQfTree& TreeQF, bool ComChange, bool applyVat = true);
    static void AddOhtercanshu(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                               TQfTree& TreeQF, bool ComChange, bool applyVat = true);
    static void SetComIndex(db::Connection& Adocon, const QString& OldVal, TFeeEditor& Edt,
                            bool isStandard = false);
    // Cds: the caller's rows of region and standard, or nullptr to look the row up.
    static void ComChange(db::Connection& AdoFeilvcon, db::Connection& Adocon, const db::DataSet* Cds,
                          const QString& constValname, const QString& constVal, const QString& FieldName,
                          const QString& region, const QString& standard, bool applyVat = true);
    static void SetGuifei(db::Connection& AdoFeilvcon, db::Connection& Adocon, const QString& diqu,
                          const QString& feilv);
    static void SetYinggaizeng(db::Connection& Adocon);

    // Fee table
    static void AddQfMain(db::Connection& Adocon, TQfTree& TreeQF);
    static void TreeQfmainedited(db::Connection& Adocon, TQfTree& TreeQF, int row);
    // False (with a message) when a cell is not a number; nothing is written then.
    static bool SaveQfmain(db::Connection& Adocon, const TQfTree& TreeQF, int row);

    // Distances
    static double Neicha(double SmallVal, double BigVal, double Shuru, double samllzhibiao,
                         double Bjgzhibiao, int LEN_FL);
    static void CalcGdzyf(db::Connection& AdoFeilvcon, db::Connection& Adocon, double juli, int LEN_FL,
                          bool applyVat = true);
    static void Calcshipin(db::Connection& AdoFeilvcon, db::Connection& Adocon, double juli, int LEN_FL,
                           bool applyVat = true);
    static double Calczonghelc(double liangshi, double ranliao, double shucai, double shui);

    // Exchange file: false with a message when the file could not be written / read; an import
    // of a file that is not an exchange file changes nothing.
    static bool Exportqufei(db::Connection& Adocon, const QString& path);
    static bool Importqufei(db::Connection& Adocon, const QString& path);

    // --- what the fee-parameter page does around the lookups ---
    // Writes one parameter column as text (bound).
    static void WriteParam(db::Connection& Adocon, const QString& column, const QString& text);
    // A number typed into a numeric row: empty gives 0; false with a message when not a number.
    static bool ParseNumber(const QString& text, double& value, const QString& caption = {});
    // The item row changed: store the choice, look the rates up, re-sum the group.
    static void ItemChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                            int editor, TQfTree& TreeQF, bool applyVat = true);
    static bool SiteTransferChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, const QString& text,
                                    int LEN_FL, TQfTree& TreeQF, bool applyVat = true);
    // editor: 综合里程 or one of 粮食 燃料 蔬菜 水
    static bool FoodDistanceChanged(db::Connection& AdoFeilvcon, db::Connection& Adocon, TFeeEditors& eds,
                                    int editor, const QString& text, int LEN_FL, TQfTree& TreeQF,
                                    bool applyVat = true);
    static bool StatutoryRateChanged(db::Connection& Adocon, TFeeEditors& eds, int editor,
                                     const QString& text, TQfTree& TreeQF);
    static bool ProfitTaxChanged(db::Connection& Adocon, TFeeEditors& eds, int editor, const QString& text);

    // Copy and paste of fee-table lines (program-wide buffer FcopyPfeilv).
    static void Copy费率(db::Connection& Adocon, const TQfTree& TreeQF, const QString& project_code);
    // Pastes the buffer from the focused line down; false when nothing was pasted.
    static bool Paste费率(db::Connection& Adocon, TQfTree& TreeQF, const QString& project_code);

    // Replaces the project's fee formulas by those of the ministry library, in one transaction.
    // Returns false when nothing was replaced (no file, no rows, a failure that was rolled back).
    static bool ReloadFormulas(db::Connection& Adocon, const QString& project_code);
};
