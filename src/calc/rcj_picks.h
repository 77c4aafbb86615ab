#pragma once
// What the resource, mix and machine pickers read and write: the picker windows hold no SQL.
// Library rows come from the picker's own in-memory copy of the main quota library.

#include "db/database.h"

#include <QString>
#include <vector>

class TRcjPicks {
public:
    // The picker's copy of "sysdata/定额/" + Mde_name (keyed). False, with the connection
    // closed, when the file is missing; a file that cannot be copied is reported.
    static bool OpenLibraryCopy(db::Connection& AdoDeCon, const QString& Mde_name);

    // ---- a supplementary material ----
    // Project materials with this name, unit and 型号规格 (a missing 型号规格
    // counts as empty); -1 when the query failed.
    static int CountMaterial(db::Connection& conn, const QString& project_code, const QString& name,
                             const QString& unit, const QString& spec);
    static bool FindMaterial(db::Connection& conn, const QString& project_code, const QString& name,
                             const QString& unit, const QString& spec, QString& de_no, QString& xiao_code,
                             QString& funit);
    // Inserts a project-own material (de_no -1) with the next material code; false (shown)
    // when it could not be stored.
    static bool AddMaterial(db::Connection& conn, const QString& project_code, const QString& 编号,
                            const QString& 名称, const QString& 单位, const QString& 型号规格, double 预算价,
                            QString& xiao_code);

    // ---- other costs ----
    static db::DataSet ProjectOtherCosts(db::Connection& conn, const QString& project_code);
    static db::DataSet LibraryOtherCosts(db::Connection& AdoDeCon);

    // ---- mixes ----
    static db::DataSet MixClasses(db::Connection& AdoDeCon);
    static db::DataSet LibraryMixes(db::Connection& AdoDeCon, const QString& classId);
    static db::DataSet LibraryMixItems(db::Connection& AdoDeCon, const QString& Jp_no);
    // Ready-mixed concrete "商品砼 C10" ... "商品砼 C60", each matched to the project material of
    // the same name (Latin letters without regard to case); unmatched rows have empty keys.
    struct TReadyMix {
        QString 编号;
        QString 名称;
        QString 单位;
        QString 预算价;
        QString De_no;
        QString xiao_code;
    };
    static std::vector<TReadyMix> ReadyMixes(db::Connection& conn, const QString& project_code);
    // A project material for a ready-mixed row the project lacks; false (shown) when it could
    // not be stored.
    static bool AddReadyMix(db::Connection& conn, const QString& project_code, const TReadyMix& row,
                            QString& de_no, QString& xiao_code);

    // ---- machines ----
    static db::DataSet LibraryMachines(db::Connection& AdoDeCon, const QString& findtxt);
    static db::DataSet ProjectMachines(db::Connection& conn, const QString& project_code);

private:
    static db::DataSet rows(db::Connection& conn, const QString& sql, const QVariantList& params = {});
};
