#include "report_designer_hook.h"

#include "message_box.h"

TReportDesignHook::Fn TReportDesignHook::Design = nullptr;

Treport::TDesignFn TReportDesignHook::For(const TDesignContext& ctx)
{
    return [ctx](const rpt::TReportTemplate& tpl) -> std::optional<rpt::TReportTemplate> {
        if (!Design) {
            TMessageBox::ShowMessage(QStringLiteral("报表设计器不可用"));
            return std::nullopt;
        }
        return Design(tpl, ctx);
    };
}
