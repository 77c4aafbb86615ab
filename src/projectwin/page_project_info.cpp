#include "page_project_info.h"

#include "project_data.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

const QStringList& TPageProjectInfo::RowNames()
{
    // One editor row per header column the window reads, except 定额编号, which has none.
    static const QStringList names = [] {
        QStringList n = TProjectData::HeaderColumns();
        n.removeAll(QStringLiteral("定额编号"));
        return n;
    }();
    return names;
}

TPageProjectInfo::TPageProjectInfo(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    VerticalGrid = new QWidget(split);
    VerticalGrid->setObjectName(QStringLiteral("cxVerticalGrid1"));
    auto* form = new QFormLayout(VerticalGrid);
    for (const QString& name : RowNames()) {
        auto* e = new QLineEdit(VerticalGrid);
        e->setObjectName(QStringLiteral("EDT") + name);
        form->addRow(name, e);
        m_rows.insert(name, e);
    }
    Memo编制说明 = new QPlainTextEdit(split);
    Memo编制说明->setObjectName(QStringLiteral("Memo编制说明"));
}

void TPageProjectInfo::setRowText(const QString& name, const QString& text)
{
    if (QLineEdit* e = m_rows.value(name))
        e->setText(text);
}

QString TPageProjectInfo::rowText(const QString& name) const
{
    QLineEdit* e = m_rows.value(name);
    return e ? e->text() : QString();
}
