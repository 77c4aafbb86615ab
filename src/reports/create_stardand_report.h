#pragma once
// Builders of the tender report tables and of the two shared blocks (the grouped bill table
// 公共_分组与清单 and the sub-tree table TEMP工程量清单表D). Each builder replaces all rows of its
// working tables from the project tables of one in-memory project connection.
//
// Every builder runs as one transaction: the table is either rebuilt completely or, when a
// statement fails, left as it was and the db::Error goes to the caller (the report page shows
// it instead of a half-built table). Called inside a transaction the caller already holds, the
// builder joins it. Values are bound; statements that repeat per row are prepared once.

#include "db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TcreateStardandReport {
public:
    static void Create公共_分组与清单(db::Connection& conn);
    // The descendants of one bill row (not the row itself), any depth; empty item: the table is
    // only emptied.
    static void SetTEMP工程量清单表D(db::Connection& conn, const QString& item);
    static void Create标表1投标报价汇总表(db::Connection& conn);
    static void Create标表1_1专项暂定表(db::Connection& conn);
    // Reads 公共_分组与清单: build that first.
    static void Create标表2_工程量清单表M(db::Connection& conn);
    // The day-work form: a group for each of the labour, material and machine rows (JRGRG,
    // JRGCL, JRGJX) with the rows below it, and one more, "其他计日工", with the rows that hang
    // under the day-work total (代号 JRG) outside those three, so that the groups add up to it.
    static void Create标表3_计日工表(db::Connection& conn);

    // Unit-price analyses of the tender forms (create_stardand_analysis.cpp). A bill or quota
    // whose fee class is missing keeps its rows with blank rates. "Per unit" divides by the
    // bill's (or quota's) quantity, by 1 when that is empty or 0.
    static void Create标表4_1单价分析表(db::Connection& conn);
    static void Create标表4_2单价分析表(db::Connection& conn);
    static void Create标表4_4单价分析表(db::Connection& conn);
    static void Create标表5主要工料机用量分析表(db::Connection& conn);
    static void Create单价分析表水利(db::Connection& conn);
    static void Create单价定额分析表水利(db::Connection& conn);

    // The first run of ASCII digits in a name ("第200章 路基" -> "200"), empty when none.
    static QString GetZJ_code(const QString& name);
    // (chapter number, item number) of a bill row: the number of the nearest chapter at or
    // above it, and its item number (ItemNumbers).
    static std::pair<QString, QString> GetzjAndXmbh(db::Connection& conn, const QString& item);

    // The chapter a text names: "第200章 路基", "第200章路基" or "第200章" gives "200"; a range or
    // a total ("第100章至700章清单合计"), a heading whose "章" begins a word ("第1章节说明") and any
    // other text give an empty text.
    static QString ChapterNumberOf(const QString& text);
    // The chapter a 编号 gives: "第200章" as ChapterNumberOf, or a plain "100" to "700"; else empty.
    // (A plain number counts only where the row stands at the chapters' level.)
    static QString ChapterCodeOf(const QString& no);

    // The rows at the chapter level of the bill, in tree order: the rows named "第N章" at the
    // top level, and every row under a top-level row that holds such chapters (the total over
    // the chapters of the tender templates), chapters or not. Trees of the earlier shape keep
    // their chapters at the top level, with the chapter in 编号 and the title in 名称; a chapter
    // named without "第N章" ("路基") is known by its 编号 100 to 700. A bill
    // without any chapter gives the rows under its first row (ORDER_ID '00000001'), none of
    // them a chapter.
    struct ChapterRow {
        QString item_code, 编号, 名称, order_id, leve;
        QVariant 合价;
        QString chapter;  // "200"; empty for a row of that level that is not a chapter
        QString title;    // "第200章 路基" whichever column holds the chapter
    };
    static std::vector<ChapterRow> ChapterRows(db::Connection& conn);

    // Item numbers of every bill row by ITEM_CODE. Read top-down, the item number of a row is
    // the nearest 编号 at or above it that is a full item number ("203-1", "102"), followed by
    // the sub-item codes ("-a", "-1") below it down to the row; chapters and rows without a
    // number add nothing, and a full number hides the numbers above it (section rows such as
    // "203" and full numbers typed or imported as "203-1-a" are printed once).
    static QHash<QString, QString> ItemNumbers(db::Connection& conn);
    // Sets `column` of every row of a report table to the item number of its ITEM_CODE.
    static void SetItemNumbers(db::Connection& conn, const QString& table, const QString& column);

    // The provisional sum (暂列金额) of a tender: the row of the bid summary's own level (a top
    // row, as 标表1投标报价汇总表 lists it) coded E as the shipped templates code it, or ZLJE or
    // BKYJ as earlier projects do; without one, the first such row named 暂列金额 or 不可预见费
    // (not the provisional-price total, 计算公式 ZD, nor the bid total). Empty when none.
    static QString ProvisionalSumRow(db::Connection& conn);
    static const QStringList& ProvisionalSumCodes();

    // The first line of a chapter form when the bill has no chapter.
    static QString NoChapterText();
};
