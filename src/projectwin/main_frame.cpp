#include "main_frame.h"

namespace {
TMainFrameLink* g_link = nullptr;
}

TMainFrameLink* FrmMainLink() { return g_link; }
void SetFrmMainLink(TMainFrameLink* link) { g_link = link; }
