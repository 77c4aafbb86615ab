#pragma once
// The full recalculation of a generated project loaded into memory, step by step with the places
// of the generated project's seeding, as the project window hands them on.
#include "calc_zj.h"
#include "main_item.h"
#include "main_rcj.h"

#include <optional>

inline void recalcGeneratedProject(db::Connection& mem)
{
    std::optional<TQuotaCarry> carry;
    carry.emplace(mem);
    TMainItem::ReDeAmount(mem, QString(), 3);
    TMainRCj::calcCl(mem, "1");
    TMainRCj::CalcHNT(mem, "1", 2);
    TMainRCj::CalcJX(mem, "1", 1, 2);
    TcalcZJ::CalcitemRCJ(mem, "1", 0, "", "");
    TcalcZJ::CalcitemFXB_JXgongshi(mem, 0, 2, 7, 3.41, "1", "", "");
    carry.reset();
    TcalcZJ::CalcAFXB_JXgongshi(mem, 0, 2, 7, 3.41, "1", "", "");
    TcalcZJ::calcDeToQd(mem, 2, 0, "1", "", "正算", true);
    TMainItem::LeveCalcMainitem(mem, "1", 2, 0, 2);
}
