#pragma once
// The seam through which the report commands open the template designer. The designer lives in
// its own files and fills TReportDesignHook::Design at start-up; the commands only need "open the
// designer on this template, modally, and give back what the user saved, or nothing".

#include "report_template.h"
#include "report_tree.h"

#include <optional>

namespace db {
class Connection;
}
class TDataBase;
class QWidget;

struct TDesignContext {
    db::Connection* conn = nullptr;  // the project the field picker lists the data of
    TDataBase* data = nullptr;       // the report data module (aliases and their queries)
    QWidget* parent = nullptr;
};

class TReportDesignHook {
public:
    using Fn = std::optional<rpt::TReportTemplate> (*)(const rpt::TReportTemplate& tpl, const TDesignContext& ctx);
    // Filled by the designer; nullptr while no designer is linked in.
    static Fn Design;
    // The designer as the template commands take it. Without a designer it says so and gives
    // nothing back, so nothing is stored.
    static Treport::TDesignFn For(const TDesignContext& ctx);
};
