#pragma once
// Whether the totals of a project's in-memory copy are the ones a full recalculation would give.
//
// Every row an edit writes is already counted by the connection's change log; this keeps, per
// connection, where the log stood when each kind of input of the totals was last brought current:
// - prices: the resource catalogue (人材机代码). A change is brought current by recalculating the
//   quotas whose lines use a resource whose price changed; which prices changed is found by
//   comparing the catalogue with the prices kept when it was last current.
// - globals: fee parameters and places, the fee table, mix and machine compositions, material
//   build-ups and project properties. Only a full recalculation brings them current.
// - items: bills, quotas, their lines, composition items and equipment. The recalculation of an
//   edited item (a bill, a quota, the roll-up) brings them current, unless an earlier command
//   left them stale (real-time calculation off): then only a full recalculation does.
// The report working tables, the project information and the self-check are no input of a total
// and are not counted. A command cannot forget a total: whatever it wrote and did not bring
// current shows as not current.
//
// Cost: pending() sums the log's per-table counts (a few dozen tables); the kept prices are one
// number per catalogue row, read again only when prices are pending.

#include "db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TTotalsState {
public:
    struct Pending {
        bool prices = false;
        bool globals = false;
        bool items = false;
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
    // When a project is loaded: its saved totals are taken as current, as settleAll takes them,
    // unless the file holds none worked out (markUnknown).
    static void settleLoaded(db::Connection& conn, const QString& project_code);
    // After the recalculation of edited items. Does nothing while the items are marked stale.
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

    // The bills whose quota, composition or equipment rows were updated since the items were last
    // current. False when that cannot be told (too many rows). Rows added or removed are left to
    // the commands that add and remove them, which recalculate what they change.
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
    // again and the prices and items are current (unless the items are marked stale).
    static void settlePrices(db::Connection& conn);

    // Writes of values derived from current ones (the resource totals, order numbers) keep the
    // state as it was: what was current before is current after.
    class Derived {
    public:
        explicit Derived(db::Connection& conn);
        ~Derived();
        Derived(const Derived&) = delete;
        Derived& operator=(const Derived&) = delete;

    private:
        db::Connection& m_conn;
        bool m_current[3];
    };

    enum Group { Prices = 0, Globals = 1, Items = 2 };
    // Rows changed so far in every counted table.
    static quint64 counted(db::Connection& conn);
};
