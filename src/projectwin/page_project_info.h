#pragma once
// Page "工程基本信息": the project header as editor rows and the compilation notes.

#include <QHash>
#include <QStringList>
#include <QWidget>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

class TPageProjectInfo : public QWidget {
    Q_OBJECT
public:
    explicit TPageProjectInfo(QWidget* parent = nullptr);

    // The columns of 工程基本信息 that have an editor row, in display order.
    static const QStringList& RowNames();

    // Editor rows by column name (项目编号 ... 定额名称). Unknown names are ignored / empty.
    void setRowText(const QString& name, const QString& text);
    QString rowText(const QString& name) const;
    QLineEdit* row(const QString& name) const { return m_rows.value(name); }

    QWidget* VerticalGrid = nullptr;
    QPlainTextEdit* Memo编制说明 = nullptr;

private:
    QHash<QString, QLineEdit*> m_rows;
};
