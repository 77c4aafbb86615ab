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

#include <QString>
#include <utility>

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
    // Climbs the bill tree from a row: (chapter code, item prefix). The prefix is the row's 编号
    // followed by those of its ancestors up to and including the level-2 row; a parent cycle or
    // a missing row ends the climb.
    static std::pair<QString, QString> GetzjAndXmbh(db::Connection& conn, const QString& item);
};
