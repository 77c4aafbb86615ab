#include "report_designer_hook.h"

#include "frm_report_designer.h"

#include "message_box.h"

// The template designer, with the fields of the project's report data for its picker.
TReportDesignHook::Fn TReportDesignHook::Design = [](const rpt::TReportTemplate& tpl,
                                                     const TDesignContext& ctx) -> std::optional<rpt::TReportTemplate> {
    return TFrmReportDesigner::ShowForm(ctx.parent, tpl,
                                        ctx.conn ? TDesignerFields::FromDataModule(*ctx.conn) : TDesignerFields{});
};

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
