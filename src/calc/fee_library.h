#pragma once
// The fee-rate library window's logic: a .GFL library as an in-memory copy (loaded and written
// back through TLibraryCopy), its rate grid, fee standards, regions, statutory fees and the
// fee-formula tree. Stateless like TMainfeilv: every operation receives the copy's connection.
// The preview of the library's own fee table runs on the TMainfeilv operations themselves.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TTreeList;
class TTreeNode;

class TFeeLibrary {
public:
    // The tables written back, in this order.
    static const QStringList& FlglTables();
    // The fee items of the rate grid's item list.
    static const QStringList& GridItems();

    // A copy of the library; throws db::Error when the file cannot be read, is damaged or lacks
    // one of the written-back tables.
    static db::Connection Open(const QString& path);
    // Writes the copy back, all or nothing; false after showing the failure (the file is then
    // as it was).
    static bool Save(db::Connection& mem, const QString& path);

    // ---- rate grid (编辑费率标准)
    struct RateRow {
        QString 地区, 费率文件名称, 费率项目, 参数号, 参数名称, ORDER_ID;
        QStringList rates;  // the 15 class columns as text
    };
    static QStringList Regions(db::Connection& mem);  // by ORDER_ID
    static QStringList Standards(db::Connection& mem, const QString& region);
    static std::vector<RateRow> RateRows(db::Connection& mem, const QString& region, const QString& standard,
                                         const QString& item);
    // Writes a row of the grid back (its key is the row's own 地区, 费率文件名称, 费率项目, 参数号).
    // Every rate is parsed first: empty gives 0; text that is no number is refused with a
    // message and nothing is written.
    static bool SaveRateRow(db::Connection& mem, const RateRow& row);

    // ---- fee standards; a name the region already has is refused with "此费率标准已经存在".
    static bool CopyStandard(db::Connection& mem, const QString& region, const QString& standard,
                             const QString& newName);
    // Also renames it in the library's parameter row where that row names it.
    static bool RenameStandard(db::Connection& mem, const QString& region, const QString& standard,
                               const QString& newName);

    // ---- statutory fees (编辑规费): 养老保险 失业保险 医疗保险 住房公积金 工伤保险
    static std::array<double, 5> Guifei(db::Connection& mem, const QString& region, const QString& standard);
    // Updates the row, or inserts it when the standard has none.
    static bool SaveGuifei(db::Connection& mem, const QString& region, const QString& standard,
                           const std::array<double, 5>& values);

    // ---- regions (费率地区)
    struct Region {
        QString name;
        int order = 0;
        bool system = false;
    };
    static std::vector<Region> RegionRows(db::Connection& mem);
    // ORDER_ID = position from 1, in the order given.
    static void SaveOrderId(db::Connection& mem, const QStringList& names);
    // A copy with all standards, rate rows and statutory fees, a user region placed last;
    // "此地区已经存在" when the name is taken.
    static bool CopyRegion(db::Connection& mem, const QString& region, const QString& newName);
    // Only user regions; "此地区已经存在" when the name is taken. The library's parameter row
    // follows the new name.
    static bool RenameRegion(db::Connection& mem, const QString& region, const QString& newName);
    // Only user regions, after "确定删除" is answered Yes.
    static bool DeleteRegion(db::Connection& mem, const QString& region);
    static bool IsSystemRegion(db::Connection& mem, const QString& region);
};

// The fee-formula tree (取费公式表) of the library on a headless tree TreeGs with the columns
// ID PARENT_ID LEVE ORDER_ID 代号 费用项目 计算说明 计算表达式.
class TFeeFormulaTree {
public:
    static QStringList Columns();
    static void AddQfGs(db::Connection& mem, TTreeList& TreeGs);
    static bool SaveTreeGsNode(db::Connection& mem, TTreeNode* node);
    static TTreeNode* AddtongjiNode(db::Connection& mem, TTreeList& TreeGs);
    static TTreeNode* AddChildNode(db::Connection& mem, TTreeList& TreeGs);
    static bool deleteTreeGsNode(db::Connection& mem, TTreeList& TreeGs);
    static void MoveUpNode(db::Connection& mem, TTreeList& TreeGs);
    static void MoveDownNode(db::Connection& mem, TTreeList& TreeGs);
    static void UpLeveNode(db::Connection& mem, TTreeList& TreeGs);
    static void DownLeveNode(db::Connection& mem, TTreeList& TreeGs);
    // Stores LEVE, ORDER_ID (from 0) and the parent of every row whose stored values differ
    // from the tree; returns how many rows were written.
    static int SaveTreeGsNodeOrder(db::Connection& mem, TTreeList& TreeGs);
};
