#pragma once
// The report template library and the template files of the data folder, built from text
// sources: a library is described by "NAME.NGR.json" (categories and the tree of folders and
// reports) with one template file per report in the folder "NAME.NGR.d". Every template is
// loaded and validated (structure and data-set aliases); a bad one fails the build.

#include <QString>

// Builds the library database outPath from its description; false after printing why.
bool buildReportLibrary(const QString& jsonPath, const QString& outPath);
// Checks one template file; false after printing why.
bool checkTemplateFile(const QString& path);
