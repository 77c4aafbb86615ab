#pragma once
// The report data module: the named data sets that report templates read, one registry per
// project window (so two windows never read each other's project). 48 queries, each behind the
// data set whose name pairs with it (R... reads A...), and 11 data sources that link detail
// queries to their masters; a detail query's parameters (:ITEM_CODE, :ID, :编号) take the values
// of the master row's fields of the same names.
//
// Cost model: OpenDataAllData prepares every statement once on the project connection (a query
// that fails to prepare is reported and the others still bind); the layout then runs a statement
// per band run (a detail once per master row) by resetting and re-binding it, never re-parsing.

#include "db/database.h"
#include "report_data.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TReportQueryDef {
    QString dataset;  // report data set component ("Rb_2D")
    QString alias;    // the name templates use ("标表2_工程量清单表D")
    QString query;    // query component ("Ab_2D")
    QString sql;
    QString master;   // data source of the master query ("Db_2M"), empty for a top-level query
    // For a detail query whose filter no index of the table serves: the same rows unfiltered, in
    // the same order, and the result column that holds the parameter's value. The module then
    // reads all rows once per run and hands each master row its group.
    QString allSql;
    QString keyField;
};

struct TDataSourceDef {
    QString name;   // "Db_2M"
    QString query;  // the master query it points at ("Ab_2M")
};

class TDataBase : public rpt::TReportDataSource {
public:
    TDataBase();
    ~TDataBase() override;

    // The tables of the module, in component order.
    static const std::vector<TReportQueryDef>& Queries();
    static const std::vector<TDataSourceDef>& DataSources();
    static QStringList Aliases();
    // Pairing rule: the name upper-cased with its first "R" replaced by "A", matched against the
    // query names without regard to case. nullptr when no query matches.
    static const TReportQueryDef* FindDataset(const QString& datasetName);
    static const TReportQueryDef* FindQuery(const QString& queryName);
    static const TReportQueryDef* FindAlias(const QString& alias);
    // The alias of a detail's master query; empty for a top-level alias.
    static QString MasterAlias(const QString& alias);

    // Binds every query to a project connection and prepares it. Failures are reported, one
    // message naming each failing query, and the rest still bind. Returns the failures.
    QStringList OpenDataAllData(db::Connection& conn);
    // Prepares one query again (after its builder refilled the table). False when it fails
    // (reported).
    bool Reopen(const QString& queryName);
    bool isBound() const { return m_conn != nullptr; }
    db::Connection* connection() const { return m_conn; }
    // Drops every statement (before the connection closes).
    void Unbind();
    // Forgets the rows read for grouped detail queries (each report run starts afresh).
    void ClearCache() { m_groups.clear(); }

    // rpt::TReportDataSource
    bool hasAlias(const QString& alias) const override;
    rpt::TQueryResult open(const QString& alias, const rpt::TReportTable* master, int masterRow) override;
    void limitFields(const QString& alias, const QStringList& fields) override;

private:
    struct Bound;
    bool prepare(const TReportQueryDef& def, QString* error);
    db::Connection* m_conn = nullptr;
    QHash<QString, std::shared_ptr<Bound>> m_bound;  // by query name (upper case)
    QHash<QString, QString> m_errors;                // by query name (upper case)
    // Grouped detail rows by query name (upper case), then by the key's text.
    QHash<QString, QHash<QString, rpt::TReportTable>> m_groups;
};
