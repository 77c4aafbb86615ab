// Steps of the project window that belong to the fee side. Each function is one step of
// OpenAllData; fill in the call where the comment stands.

#include "project_window.h"

#include "page_fee_params.h"

// OpenAllData c (after LoadGCJBXX and SetLen): fee parameters into the fee page's editor rows.
void TFrmMainProject::OpenStep_LoadFeeParameters()
{
    // TMainfeilv::Loadcanshusheding(AdoCOn, <the 29 editor rows of the fee page>);
}

// OpenAllData d: the project's fee-rate library in memory, region and standard lists, fee table.
void TFrmMainProject::OpenStep_FeeLibrary()
{
    // TMainfeilv::Connectfielv(AdoFeilvcon, FfeilvFile);
    // TMainfeilv::AddDiqu(AdoFeilvcon, AdoCOn, <editor rows>, TreeQF, false);
    // TMainfeilv::AddQfMain(AdoCOn, TreeQF);
}
