// Totals current wherever they are shown: the end of each command of the window brings what it
// changed current (or marks the total as not current), refreshes the grids shown from the stored
// rows and the status bar. Nothing here knows which command ran: what changed is read from the
// connection's change log (TTotalsState).

#include "project_window.h"

#include "bill_edit.h"
#include "bill_page_ui.h"
#include "db/data_file.h"
#include "main_item.h"
#include "message_box.h"
#include "page_bills.h"
#include "price_recalc.h"
#include "project_data.h"
#include "public_var.h"
#include "sys_settings.h"
#include "totals_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <exception>

namespace {

// Passes every message on to the sink installed, and counts the plain messages: a recalculation
// reports what it could not work out that way.
class CountingSink : public MessageSink {
public:
    CountingSink() : m_next(TMessageBox::sink()), m_scope(this) {}
    int show(MessageKind kind, const QString& text) override
    {
        if (kind == MessageKind::Message)
            ++reported;
        if (m_next)
            return m_next->show(kind, text);
        ScopedMessageSink plain(nullptr);
        switch (kind) {
        case MessageKind::Message: TMessageBox::ShowMessage(text); return MsgResult::Ok;
        case MessageKind::OkCancel: return TMessageBox::ShowOkCancel(text);
        case MessageKind::YesNo: return TMessageBox::ShowYesNo(text);
        case MessageKind::YesNoCancel: return TMessageBox::ShowYesNoCancel(text);
        }
        return MsgResult::Ok;
    }
    int reported = 0;

private:
    MessageSink* m_next;
    ScopedMessageSink m_scope;
};

}  // namespace

TFrmMainProject::RecalcWatch::RecalcWatch(db::Connection& conn)
    : m_conn(conn), m_sink(std::make_unique<CountingSink>()), m_failuresBefore(TPublicVar::FailuresSeen())
{
}

TFrmMainProject::RecalcWatch::~RecalcWatch()
{
    // A failure not shown because the command already told one counts as well.
    if (static_cast<CountingSink*>(m_sink.get())->reported > 0 || TPublicVar::FailuresSeen() != m_failuresBefore)
        TTotalsState::markFailed(m_conn);
}

bool TFrmMainProject::TotalsCurrent() { return !AdoCOn.isOpen() || TTotalsState::current(AdoCOn); }

void TFrmMainProject::FollowChanges()
{
    m_followPosted = false;
    if (m_closing || !AdoCOn.isOpen() || !m_followChanges)
        return;
    // Within a command its scope's end follows what it changed; within a transaction or under a
    // dialog that waits for an answer the command is not done yet: it is looked at again later.
    if (FBusy > 0 || m_inCommandEnd)
        return;
    if (AdoCOn.inTransaction() || QApplication::activeModalWidget() || EditorOpen()) {
        // Meanwhile the status bar says whether the total is current.
        if (!AdoCOn.inTransaction())
            ShowTotal();
        m_followPosted = true;
        QTimer::singleShot(kFollowRetryMs, this, [this] { FollowChanges(); });
        return;
    }
    CommandEnded();
}

bool TFrmMainProject::EditorOpen() const
{
    // A cell editor open in one of the window's grids: the rows under it are not refreshed before
    // what is typed there is stored (its own command follows it then).
    QWidget* f = QApplication::focusWidget();
    if (!f || !isAncestorOf(f))
        return false;
    for (QWidget* p = f->parentWidget(); p; p = p->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(p))
            return f != view->viewport();
    return false;
}

void TFrmMainProject::WatchInputs()
{
    // The first input change after the last look posts one: whatever wrote it (a command of a
    // tool bar, a grid, a dialog, a menu), what it changed is followed once the event that wrote
    // it is done.
    db::ChangeLog& log = AdoCOn.changeLog();
    log.setOnInput([this] {
        // Written by work lent the copy on a thread of its own: followed here once it is queued.
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, [this] { FollowChanges(); }, Qt::QueuedConnection);
            return;
        }
        if (m_followPosted)
            return;
        m_followPosted = true;
        QMetaObject::invokeMethod(this, [this] { FollowChanges(); }, Qt::QueuedConnection);
    });
    log.arm();
}

void TFrmMainProject::CommandEnded()
{
    if (m_inCommandEnd || m_closing || !AdoCOn.isOpen())
        return;
    if (!m_followChanges || !TBillPageUi::of(this)) {
        ShowTotal();
        AdoCOn.changeLog().arm();
        return;
    }
    m_inCommandEnd = true;
    try {
        const quint64 before = TTotalsState::counted(AdoCOn);
        const TTotalsState::Pending p = TTotalsState::pending(AdoCOn);
        if (p.changed()) {
            if (!RealtimeCalc) {
                // Items written without their recalculation stay stale until a full one, whatever
                // a later command recalculates of its own.
                if (p.items)
                    TTotalsState::markItemsStale(AdoCOn);
            } else if (BringsCurrentAtCommandEnd()) {
                // The base-price and fee pages leave the recalculation to the entry of the bill
                // page (NeedCalc); the total shows as not current meanwhile.
                BringCurrent();
            }
        }
        // The grids shown follow whatever the command wrote, once the view that started it is done
        // with its editor (a grid is not refilled under its own edit).
        if ((m_lastShownChanges != before || p.changed()) && !m_gridsPending) {
            m_gridsPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_gridsPending = false;
                    // An edit of a grid waiting to be stored keeps its rows: its own command
                    // refreshes them when it ends.
                    if (TreeQDDErcjHasChange || TreeQDDEHasChange || TreeQDAHasChange || TreeQDSBHasChange)
                        return;
                    RefreshShownGrids();
                },
                Qt::QueuedConnection);
        }
        m_lastShownChanges = TTotalsState::counted(AdoCOn);
        ShowTotal();
    } catch (const std::exception& e) {
        TPublicVar::TellFailure(QStringLiteral("计算造价失败：") + db::plainText(e));
    } catch (...) {
    }
    m_inCommandEnd = false;
    // What this brought current is looked at; the next input change posts a look again.
    AdoCOn.changeLog().arm();
}

bool TFrmMainProject::BringsCurrentAtCommandEnd() const
{
    return AdoCOn.isOpen() && !m_closing && m_followChanges && RealtimeCalc && !NeedCalc && PageMain &&
           PageMain->currentWidget() == Tabzaojiashu && TBillPageUi::of(const_cast<TFrmMainProject*>(this));
}

bool TFrmMainProject::BringCurrent()
{
    if (!AdoCOn.isOpen())
        return true;
    TTotalsState::Pending p = TTotalsState::pending(AdoCOn);
    if (!p.any())
        return true;
    // Totals never worked out are left to a full recalculation the estimator asks for.
    if (!p.changed())
        return false;
    if (!m_followChanges || !TBillPageUi::of(this))
        return false;
    TFailureScope failures;  // one command: its first failure is told
    BusyScope busy(this);
    TWaitScope wait(this);
    const bool wasInEnd = m_inCommandEnd;
    m_inCommandEnd = true;  // the scope above ends inside this command
    bool ok = true;
    try {
        if (p.globals || p.stale) {
            // Fees and places reach every quota; items left stale while real-time calculation
            // was off are known only to a full recalculation.
            RefreshAll();  // watches its own recalculation
        } else {
            RecalcWatch watch(AdoCOn);
            TTreeList* tree = &m_pageBills->mitem();
            const TBillEditArgs a = TBillPageUi::of(this)->args();
            bool full = false;
            {
                // The rows whose shown values the recalculation changes are logged and refreshed.
                TChangedRows changed(AdoCOn);
                if (p.prices)
                    full = TPriceRecalc::Run(AdoCOn, priceRecalcArgs(a)) == TPriceRecalc::NeedFull;
                if (!full && p.items) {
                    // What an item command wrote without recalculating it: the bills whose rows
                    // were updated, then the bills priced by their own unit price and the sums.
                    QStringList bills;
                    if (!TTotalsState::touchedBills(AdoCOn, &bills)) {
                        full = true;
                    } else {
                        const quint64 failures = TPublicVar::FailuresSeen();
                        TMainItem::RecalcInOneTransaction(AdoCOn, [&] {
                            TBillEdit::RecalcBills(bills, a);
                            TMainItem::LeveCalcMainitem(AdoCOn, a.project_code, a.LEN_QD_综合单价, a.LEN_QD_金额,
                                                        a.总造价_LEN);
                        });
                        // The bills named are worked out again: what they changed is current.
                        if (TPublicVar::FailuresSeen() == failures)
                            TTotalsState::settleItems(AdoCOn);
                    }
                }
                // Prices change amounts only: the values a recalculation changes are read again,
                // in one read of each table.
                if (!full && p.prices)
                    changed.refreshValues(*tree, a.project_code, a.F定额UP);
                else if (!full)
                    changed.refresh(*tree, a.project_code);
            }
            // The log is gone before the full recalculation: it reloads the tree itself. Prices
            // change no quantity, so the resource totals are left to the pages that show them, and
            // the quotas' quantities are not worked out again; unless the totals were never worked
            // out, and the quantities with them: then it is the whole of 刷新造价.
            if (full) {
                const bool quantitiesCurrent = !p.items && !p.unknown;
                recalcAll(/*resourceTotals=*/!quantitiesCurrent, quantitiesCurrent);
            }
        }
    } catch (const std::exception& e) {
        TPublicVar::TellFailure(QStringLiteral("计算造价失败：") + db::plainText(e));
        ok = false;
    }
    m_inCommandEnd = wasInEnd;
    return ok && TTotalsState::current(AdoCOn);
}

void TFrmMainProject::MarkNeedCalc()
{
    NeedCalc = true;
    QMetaObject::invokeMethod(this, [this] { SetproTotal(); }, Qt::QueuedConnection);
}

void TFrmMainProject::EnsureCurrent()
{
    if (AdoCOn.isOpen() && !TTotalsState::current(AdoCOn))
        RefreshAll();
}

void TFrmMainProject::RefreshShownGrids()
{
    if (!AdoCOn.isOpen() || !m_pageBills)
        return;
    // The base-price lists are refilled with the resource totals (AddRCJ), which a recalculation
    // runs; refilling them after each edit on their own page would move the focus of its panels.
    if (TBillPageUi* ui = TBillPageUi::of(this))
        ui->refreshBottom();
}

TPriceRecalcArgs TFrmMainProject::priceRecalcArgs(const TBillEditArgs& a) const
{
    TPriceRecalcArgs pa;
    pa.project_code = curproject_code.isEmpty() ? QStringLiteral("1") : curproject_code;
    pa.FJxBBXs = FJxBBXs;
    pa.LEN_GLJ_预算价 = TProjectData::Places(LEN_GLJ_预算价);
    pa.LEN_DE_各项费用 = a.LEN_DE_各项费用;
    pa.LEN_DE_建安单价 = a.LEN_DE_建安单价;
    pa.LEN_QD_综合单价 = a.LEN_QD_综合单价;
    pa.LEN_QD_金额 = a.LEN_QD_金额;
    pa.总造价_LEN = a.总造价_LEN;
    pa.计划利润率 = a.利润率;
    pa.税金综合税率 = a.税金率;
    pa.清单合价计算方式 = a.清单合价计算方式;
    return pa;
}
