#pragma once
// Puts the real dialogs behind the hooks through which applying a quota and editing its
// conversions ask the user: the conversion dialog (both entries) and the fee-class picker.

void InstallDeHsDialogs();
