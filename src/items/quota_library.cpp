#include "quota_library.h"

void TQuotaLibrary::UpdateDe(const QString&) {}
