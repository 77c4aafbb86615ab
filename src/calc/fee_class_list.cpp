#include "fee_class_list.h"

#include "public_var.h"

namespace calc {

db::DataSet FeeClassList(db::Connection& conn)
{
    // A failing query is shown with its text; the list is then empty.
    db::DataSet ds;
    TPublicVar::GetDataSet(conn,
                           QStringLiteral("select  费率编号,取费类别 from 费率主表 where 取费类别<>'' order by  费率编号 "),
                           &ds);
    return ds;
}

}  // namespace calc
