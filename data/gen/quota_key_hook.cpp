#include "quota_key_hook.h"

bool finishDatabase(const QString&, const QString&) { return true; }
