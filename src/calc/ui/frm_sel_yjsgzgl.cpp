/*
 * Builds a one-off rate table from the lists in TExtraLabourRates and hands back the text of the
 * cell the user double-clicks. The handler stores that text in Fl and accepts the dialog; ShowForm
 * copies it out only after acceptance, so cancelling leaves the caller's string untouched.
 */
#include "frm_sel_yjsgzgl.h"

#include "modal_runner.h"
#include "project_properties.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmSelYjSGZGL::TFrmSelYjSGZGL(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("雨季施工增工率"));
    auto* lay = new QVBoxLayout(this);
    TreeYJ = new QTreeWidget(this);
    TreeYJ->setObjectName(QStringLiteral("TreeYJ"));
    TreeYJ->setRootIsDecorated(false);
    TreeYJ->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The header shows the rainy months over the rain zone, as the published table does.
    QStringList heads{QStringLiteral("雨季(月)\n雨量区")};
    // Entry i heads column i + 1, since column 0 holds the row name. RainZones is read with the
    // same index, so it needs at least as many entries as RainMonths.
    for (int i = 0; i < TExtraLabourRates::RainMonths().size(); ++i)
        heads << TExtraLabourRates::RainMonths()[i] + QLatin1Char('\n') + TExtraLabourRates::RainZones()[i];
    TreeYJ->setHeaderLabels(heads);
    for (const QString name : {QStringLiteral("路线"), QStringLiteral("独立大中桥")})
        new QTreeWidgetItem(TreeYJ, QStringList{name} + TExtraLabourRates::RainRates());
    TreeYJ->setColumnWidth(0, 80);
    for (int c = 1; c < heads.size(); ++c)
        TreeYJ->setColumnWidth(c, 42);
    TreeYJ->setMinimumSize(800, 120);
    lay->addWidget(TreeYJ);
    connect(TreeYJ, &QTreeWidget::itemDoubleClicked, this, [this] { TreeYJDblClick(); });
}

void TFrmSelYjSGZGL::TreeYJDblClick()
{
    QTreeWidgetItem* i = TreeYJ->currentItem();
    const int col = TreeYJ->currentColumn();
    // Column 0 is a row name, not a rate, so a double-click there leaves the dialog open.
    if (!i || col < 1)
        return;
    Fl = i->text(col);
    accept();
}

bool TFrmSelYjSGZGL::ShowForm(QString& Fl)
{
    TFrmSelYjSGZGL f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Fl = f.Fl;
    return true;
}
