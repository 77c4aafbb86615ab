#pragma once
// The dialogs that applying a quota and editing its conversions ask: reached through replaceable
// hooks, so that the logic runs without windows. The window layer installs the real dialogs at
// start-up; tests script them. A hook that is not installed answers as a cancelled dialog.

#include "db/database.h"
#include "delist.h"

#include <QString>
#include <functional>

namespace dehs {

// The conversion dialog opened while a library quota is read. It answers into the records in
// place (and may append the shore-pipe record of type G); on confirmation it returns true and
// sets hebingzengyun to the merge option. On cancel it returns false and leaves hebingzengyun.
using ApplyDialog = std::function<bool(AryPSTA_DH_A& list, bool& hebingzengyun)>;

// The conversion dialog of a stored quota row: the row's conversions (as stored), its factors
// and unit multiple (read and written on confirmation), its merge flag ("Y"/"N"), and the row's
// key (connection, bill code, quota ID as text) for the stabilised-soil ratio grid.
using EditDialog = std::function<bool(AryPSTA_DH_A& list, double& RGxs, double& ClXs, double& JXxs, double& DWXS,
                                      QString& 合并增运, db::Connection& adocon, const QString& item_code,
                                      const QString& id)>;

// The fee-class picker "选择取费" on the project connection: true with number and name filled
// when the user confirms.
using FeeClassDialog = std::function<bool(db::Connection& adocon, QString& qf_no, QString& qf_name)>;

struct THooks {
    ApplyDialog applyDialog;
    EditDialog editDialog;
    FeeClassDialog feeClassDialog;
};

// Program-wide hooks.
THooks& Hooks();

// Installs hooks for a scope and puts the previous ones back on leaving it (tests, nested use).
class TScopedHooks {
public:
    explicit TScopedHooks(THooks hooks) : saved_(Hooks()) { Hooks() = std::move(hooks); }
    ~TScopedHooks() { Hooks() = std::move(saved_); }
    TScopedHooks(const TScopedHooks&) = delete;
    TScopedHooks& operator=(const TScopedHooks&) = delete;

private:
    THooks saved_;
};

}  // namespace dehs
