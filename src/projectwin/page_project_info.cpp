#include "page_project_info.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

const QStringList& TPageProjectInfo::RowNames()
{
    static const QStringList names = {
        QStringLiteral("项目编号"), QStringLiteral("项目名称"), QStringLiteral("标段名称"),
        QStringLiteral("编制日期"), QStringLiteral("项目类型"), QStringLiteral("建设单位"),
        QStringLiteral("工程地址"), QStringLiteral("项目总金额"), QStringLiteral("编制人"),
        QStringLiteral("编制人证号"), QStringLiteral("编制单位"), QStringLiteral("复核人"),
        QStringLiteral("复核人证号"), QStringLiteral("负责人"), QStringLiteral("审核人"),
        QStringLiteral("审核单位"), QStringLiteral("费率文件"), QStringLiteral("编制范围"),
        QStringLiteral("数据文件号"), QStringLiteral("起点桩号"), QStringLiteral("终点桩号"),
        QStringLiteral("路线或桥梁长度"), QStringLiteral("路基或桥梁宽度"), QStringLiteral("定额名称"),
    };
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
