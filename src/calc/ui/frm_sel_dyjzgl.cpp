#include "frm_sel_dyjzgl.h"

#include "modal_runner.h"
#include "project_properties.h"

#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelDYJZGL::TFrmSelDYJZGL(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择冬季施工增工率"));
    auto* lay = new QVBoxLayout(this);
    TreeDJ = new QTreeWidget(this);
    TreeDJ->setObjectName(QStringLiteral("TreeDJ"));
    TreeDJ->setHeaderLabels({QStringLiteral("气温区"), QStringLiteral("增工率(%)")});
    TreeDJ->setMinimumSize(300, 420);
    for (const QString group : {QStringLiteral("路线"), QStringLiteral("独立大中桥")}) {
        auto* g = new QTreeWidgetItem(TreeDJ, {group});
        for (const TWinterRate& r : TExtraLabourRates::Winter())
            new QTreeWidgetItem(g, {r.zone, group == QStringLiteral("路线") ? r.路线 : r.独立大中桥});
        g->setExpanded(true);
    }
    lay->addWidget(TreeDJ);
    connect(TreeDJ, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { TreeDJDblClick(i); });
}

void TFrmSelDYJZGL::TreeDJDblClick(QTreeWidgetItem* item)
{
    if (!item || !item->parent())  // a group heading
        return;
    Fl = item->text(1);
    accept();
}

bool TFrmSelDYJZGL::showForm(QString& Fl)
{
    TFrmSelDYJZGL f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Fl = f.Fl;
    return true;
}
