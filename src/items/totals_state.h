#pragma once
// Whether the totals of a project's in-memory copy are the ones a full recalculation would give.
//
// The connection's change log records every input change of the totals: rows inserted, deleted,
// and updated in a column that is not one the recalculation writes its results into, and, for
// the bill and quota tables, the bills those rows belong to (before and after). This keeps, per
// connection, where the log stood when each kind of input was last brought current:
// - prices: the resource catalogue (人材机代码). A change is brought current by recalculating the
//   quotas whose lines use a resource whose price changed; which prices changed is found by
//   comparing the catalogue with the prices kept when it was last current.
// - globals: fee parameters and places, the fee table, mix and machine compositions and material
//   build-ups. Only a full recalculation brings them current.
// - items: bills, quotas, their lines, composition items and equipment. Recalculating the bills
//   the log names brings them current, unless an earlier command left them stale (real-time
//   calculation off): then only a full recalculation does.
// Nothing else decides that a total is current: a recalculation that a command runs of its own
// writes derived values only, which the log does not count, so what the command changed stays
// pending until the step that brings changes current has recalculated it.
// The report working tables, the project information and the self-check are no input of a total.
//
// Cost: pending() sums the log's per-table counts (a few dozen tables); the kept prices are one
// number per catalogue row, read again only when prices are pending.

#include "db/database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class TTotalsState {
public:
    struct Pending {
        bool prices = false;
        bool globals = false;
        bool items = false;
        bool stale = false;    // items left stale (real-time calculation off): a full recalculation
        bool unknown = false;  // the saved totals were never worked out (markUnknown)
        // Something edited since the totals were last current, which an edit's recalculation
        // brings current.
        bool changed() const { return prices || globals || items; }
        bool any() const { return changed() || unknown; }
    };
    static Pending pending(db::Connection& conn);
    static bool current(db::Connection& conn) { return !pending(conn).any(); }

    // After a full recalculation: everything counted so far is current, and the catalogue's
    // prices are kept.
    static void settleAll(db::Connection& conn);
    // When a project is loaded: its saved totals are taken as current only when the file says
    // they are (a save of current totals writes markTable); otherwise they are unknown
    // (markUnknown).
    static void settleLoaded(db::Connection& conn, const QString& project_code);
    // Whether the project has rows that price its bills (quotas, composition items, equipment):
    // without them a full recalculation costs next to nothing.
    static bool holdsParts(db::Connection& conn, const QString& project_code);
    // The table of a project file that says its saved totals are current: a row with the project
    // total. Other readers ignore it; a file without it opens as not current.
    static const char* markTable();
    // Writes the mark into the file attached as schema: the row when current, none otherwise.
    static void writeMark(db::Connection& conn, const QString& schema, const QString& project_code, bool current,
                          double total);
    // After the bills named by touchedBills were recalculated. Does nothing while the items are
    // marked stale.
    static void settleItems(db::Connection& conn);
    // Items left stale by a command that did not recalculate them: only settleAll clears it.
    static void markItemsStale(db::Connection& conn);
    // A recalculation that reported a failure (a percentage that never settles, a code no formula
    // knows): its totals are not what they should be until a full recalculation succeeds.
    static void markFailed(db::Connection& conn);
    // A project whose saved totals were never worked out: they are not current until a full
    // recalculation, which no edit starts by itself (the estimator asks for it, or a command that
    // writes totals out runs it first).
    static void markUnknown(db::Connection& conn);

    // The bills whose rows of any item table were inserted, deleted or changed in an input since
    // the items were last current (a bill row of its own, its quotas, lines, conversions,
    // composition items, equipment), in order. False when that cannot be told (too many rows).
    static bool touchedBills(db::Connection& conn, QStringList* bills);

    // A resource of the catalogue.
    struct Resource {
        qint64 de_no = 0;
        qint64 xiao_code = 0;
        QString xiao_type;
    };
    // The resources whose price differs from the one kept when the catalogue was last current
    // (added resources count as changed). False when a resource was removed: the lines that used
    // it changed too, and only a full recalculation can tell what follows.
    static bool changedPrices(db::Connection& conn, std::vector<Resource>* changed);
    // The resources whose catalogue row was written since the prices were kept, whatever their
    // price is now (a machine's typed price is worked out again from its composition, but a quota
    // recalculated meanwhile used it). False when that cannot be told (too many rows).
    static bool touchedResources(db::Connection& conn, std::vector<Resource>* touched);
    // After the quotas of the changed prices were recalculated: the catalogue's prices are kept
    // again and the prices are current. Items are settled on their own (settleItems).
    static void settlePrices(db::Connection& conn);

    // Writes of values derived from current ones (the resource totals, the worked-out prices of
    // a price chain) are no input change while one lives: nothing they write is counted, and
    // nothing pending before is settled by them.
    class Derived {
    public:
        explicit Derived(db::Connection& conn);
        ~Derived();
        Derived(const Derived&) = delete;
        Derived& operator=(const Derived&) = delete;

    private:
        db::Connection& m_conn;
        bool m_pricesCurrent = false;
    };

    enum Group { Prices = 0, Globals = 1, Items = 2 };
    // The tables whose rows are inputs of the totals, by kind; the columns of each that a
    // recalculation writes its results into (case-folded names), and those that are inputs only
    // when no such column changes with them.
    static const std::vector<const char*>& inputTables(Group g);
    static QSet<QString> derivedColumns(const char* table);
    static QSet<QString> lateInputColumns(const char* table);
    // Rows written so far in every table of the inputs, whatever their columns.
    static quint64 counted(db::Connection& conn);
};
