#pragma once
// Page "费率/参数设置": the fee parameters as drop-down editor rows (cxVerticalGrid2) and the
// project's fee table TreeQF.

#include <QHash>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QTreeView;

class TPageFeeParams : public QWidget {
    Q_OBJECT
public:
    explicit TPageFeeParams(QWidget* parent = nullptr);

    // The 29 parameter columns of 费率参数设定值, in row order (工程所在地 ... 税金综合税率).
    static const QStringList& RowNames();

    // Editor rows by column name; Edt计划利润率 is row("计划利润率").
    QComboBox* row(const QString& name) const { return m_rows.value(name); }
    void setRowText(const QString& name, const QString& text);
    QString rowText(const QString& name) const;
    void setRowItems(const QString& name, const QStringList& items);

    QWidget* cxVerticalGrid2 = nullptr;
    QTreeView* TreeQF = nullptr;

private:
    QHash<QString, QComboBox*> m_rows;
};
