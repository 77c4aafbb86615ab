#pragma once
// The Excel bill import without its window: the 23-column grid as a tree list, the column roles,
// ticks, row removal, the paste of tab-separated text, the level recognition and the rows handed
// to the bill tree. Sheets come from .xlsx (the project's reader) or .xls (FreeXL) files, the kind
// told by the file's first bytes. Messages go through TMessageBox.
//
// Cost model: every command walks the rows once; the level recognition keeps the display order
// fixed (a row is only ever attached to a parent whose subtree ends just above it), so it works
// on the row indices of one snapshot and moves each row at most once.

#include "item_records.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The workbook files the import reads.
class TExcelBook {
public:
    enum Kind { NotWorkbook, Xlsx, Xls };
    // By content: a zip container is taken as .xlsx, a compound document as .xls.
    static Kind KindOf(const QString& path);
    static bool SheetNames(const QString& path, QStringList& names, QString* error);
    // The cell texts of sheet `index` (0-based) from A1 through its last used row and column, at
    // most maxCols columns; numbers as plain decimal text, formulas by their cached value.
    // noValue: the (row, column) of formula cells whose file keeps no result to import.
    static bool ReadSheet(const QString& path, int index, int maxCols, std::vector<QStringList>& rows,
                          QString* error, std::vector<std::pair<int, int>>* noValue = nullptr);
};

// Column roles, in the order they are applied to a row.
enum class TImportRole { 编号, 名称, 单位, 工程量, 工程量2, 量计算式, 综合单价, 代号, 计算公式, 暂定类别, 备注, 限价单价 };
constexpr int kImportRoleCount = 12;

struct TImportRoleInfo {
    TImportRole role;
    const char* menuName;  // the header menu item
    QString caption;       // the column caption while the role is on it
};

class TImportExcel {
public:
    // Grid columns: tick, 19 data columns, one hidden, the item code and the parent code.
    static constexpr int kTick = 0;
    static constexpr int kFirstData = 1;
    static constexpr int kLastData = 19;
    static constexpr int kHidden = 20;
    static constexpr int kItemCode = 21;
    static constexpr int kParentId = 22;
    static constexpr int kColumnCount = 23;
    static constexpr int kSheetColumns = 18;  // columns read from a sheet
    static const QString kFreeCaption;        // "选择对应列"

    TImportExcel();
    TTreeList& grid() { return *m_grid; }
    const TTreeList& grid() const { return *m_grid; }

    static const std::array<TImportRoleInfo, kImportRoleCount>& Roles();
    static const TImportRoleInfo& Role(TImportRole r) { return Roles()[size_t(r)]; }

    // Roles
    int roleIndex(TImportRole r) const { return m_roleIndex[size_t(r)]; }
    QString caption(int column) const;
    void resetRoles();
    // The column gets the role (a data column only); the role leaves the column that had it, and
    // the role the column had before is released.
    void setRole(TImportRole r, int column);
    // The column goes back to "选择对应列" and its role is released.
    void clearRole(int column);
    bool anyRole() const;

    // Rows
    void clear();
    // One ticked row per sheet row, at most kSheetColumns cells each; noValue: the sheet cells
    // (row, column) that hold a formula without a result the file keeps.
    void loadRows(const std::vector<QStringList>& rows, const std::vector<std::pair<int, int>>& noValue = {});
    // Clipboard text: the joining rule, then one ticked row per non-empty line, cells into the
    // data columns 1 to 19 (further cells are dropped).
    void pasteText(const QString& text);
    void tickAll(bool on);
    void tickSelected(bool on);
    void clearUnticked();
    // "清除空名称行"; false when it did nothing for want of roles.
    bool clearEmptyName();
    // "识别层次"; false when it did not run (no role, or not confirmed).
    bool recognizeLevels();
    // The ticked rows in display order as bill records ("导入"); call after checkRoles().
    AryPitem result() const;
    // "你还没有对应列" when no role is given.
    bool checkRoles() const;
    // Cells the import cannot read, marked in the grid: a formula without a kept result, or a
    // text that is no number in a column of a number role (工程量, 工程量2, 综合单价, 限价单价;
    // it would come in as 0).
    bool isUnreadable(const TTreeNode* row, int column) const;
    // How many of them the ticked rows hold in columns that have a role.
    int unreadableCount() const;
    // "导入": the role check, then, when cells cannot be read, the question whether to import
    // them as 0 (their count said). True: the rows may be handed over.
    bool confirmImport() const;

    // Workbook commands: the sheet list and the first sheet of a file, another sheet of it.
    // Failures are shown; the grid is left as it was when a file cannot be read.
    bool openWorkbook(const QString& path);
    bool loadSheet(int index);
    const QString& FexcelPath() const { return m_path; }
    const QStringList& sheetNames() const { return m_sheets; }
    int currentSheet() const { return m_current; }
    // Called while a sheet loads: (rows done, rows in all).
    std::function<void(int, int)> onProgress;

    // Full-width digits, Latin letters, "．" and "－" to their half-width forms; other text
    // unchanged.
    static QString SbctoDbc(const QString& s);

private:
    bool isTicked(const TTreeNode* n) const { return n->text(kTick) == QStringLiteral("Y"); }
    void removeWhere(const std::function<bool(const TTreeNode*)>& pred);

    std::unique_ptr<TTreeList> m_grid;
    std::array<int, kImportRoleCount> m_roleIndex{};
    QString m_path;
    QStringList m_sheets;
    int m_current = -1;
};
