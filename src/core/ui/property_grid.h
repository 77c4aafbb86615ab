#pragma once
// A vertical editor grid: one row per value, caption on the left, editor on the right, category
// rows that group (and may nest) other rows. Used by the fee-parameter, project-information,
// material and library pages.
//
// Row kinds:
//   Text         a line edit; validated when editing ends
//   FixedList    a drop-down that accepts only its entries; changed at once
//   EditableList a drop-down whose text may be typed; validated when editing ends or an entry is picked
//   Ellipsis     a line edit with a "…" button; validated when editing ends, buttonClicked on the button
// Values set by the program never emit signals; only the user's edits (or commitText) do.

#include <QHash>
#include <QStringList>
#include <QTreeWidget>

class QComboBox;
class QLineEdit;

class TPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    enum Kind { Category, Text, FixedList, EditableList, Ellipsis };

    explicit TPropertyGrid(QWidget* parent = nullptr);

    // parent: the name of a row already added, or empty for a top-level row.
    void addCategory(const QString& name, const QString& caption, const QString& parent = {});
    void addRow(const QString& name, const QString& caption, Kind kind, const QString& parent = {});
    bool hasRow(const QString& name) const { return m_rows.contains(name); }
    QStringList rowNames() const { return m_order; }
    Kind kind(const QString& name) const;

    void setRowVisible(const QString& name, bool visible);
    bool isRowVisible(const QString& name) const;
    void setReadOnly(const QString& name, bool readOnly);
    void setCaptionWidth(int width);

    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);  // no signal
    QStringList items(const QString& name) const;
    void setItems(const QString& name, const QStringList& items);  // keeps the value text, no signal
    void setDropDownRows(const QString& name, int rows);
    int dropDownRows(const QString& name) const;

    // As if the user had typed or picked the text and confirmed it: a fixed list takes only one
    // of its entries (false otherwise); emits the row's signal when the value changed.
    bool commitText(const QString& name, const QString& text);

    QWidget* editor(const QString& name) const;

signals:
    void valueChanged(const QString& name, const QString& value);  // fixed lists
    void validated(const QString& name, const QString& value);     // text and editable rows
    void buttonClicked(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Row {
        Kind kind = Text;
        QTreeWidgetItem* item = nullptr;
        QComboBox* combo = nullptr;
        QLineEdit* edit = nullptr;
        QString committed;  // the last value the program set or the user confirmed
    };
    void confirm(const QString& name);
    Row* row(const QString& name);
    const Row* row(const QString& name) const;

    QHash<QString, Row> m_rows;
    QStringList m_order;
    bool m_setting = false;
};
