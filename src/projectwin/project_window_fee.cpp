// Steps of the project window that belong to the fee side.

#include "project_window.h"

#include "page_fee_params.h"

// OpenAllData c (after LoadGCJBXX and SetLen): fee parameters into the fee page's editor rows.
void TFrmMainProject::OpenStep_LoadFeeParameters()
{
    m_pageFee->Loadcanshusheding();
}

// OpenAllData d: the project's fee-rate library in memory (Connectfielv), region, standard and
// item lists without touching the fee table (AddDiqu), and the fee table (AddQfMain).
void TFrmMainProject::OpenStep_FeeLibrary()
{
    m_pageFee->LoadLibrary();
}
