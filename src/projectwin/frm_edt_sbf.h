#pragma once
// "统一修改设备费": every distinct equipment line of the project once, with its price and four
// rates editable; "确定" writes the changed lines into the equipment rows they stand for.

#include "db/database.h"
#include "form_base.h"

class QTreeView;
class TBandHeader;
class TFrozenColumns;
class TItemTreeBinding;

class TFrmEdtSBF : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmEdtSBF(db::Connection& adocon, QWidget* parent = nullptr);
    static void ShowForm(db::Connection& adocon);
    TItemTreeBinding* TreeQDSB = nullptr;
    TBandHeader* Bands = nullptr;
    TFrozenColumns* Frozen = nullptr;
    // Saves; false (with the message shown) when a cell is refused.
    bool OkClick();

private:
    db::Connection& Fadocon;
};
