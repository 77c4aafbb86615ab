#pragma once
#include <QString>

// Called on each generated database before it is renamed into place; relative is its path
// inside the data folder. Returns false to fail the build.
bool finishDatabase(const QString& tmpPath, const QString& relative);
