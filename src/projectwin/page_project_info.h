#pragma once
// Page "工程基本信息": the project header as editor rows of the shared property grid and the
// compilation notes with 保存, 导出 and 导入. Each header row writes its column when its editor
// validates; the notes are written only by 保存 and 导入.

#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QPlainTextEdit;
class QToolBar;
class TFrmMainProject;
class TPropertyGrid;

class TPageProjectInfo : public QWidget {
    Q_OBJECT
public:
    explicit TPageProjectInfo(QWidget* parent = nullptr);

    // The columns of 工程基本信息 that have an editor row, in display order.
    static const QStringList& RowNames();

    // Editor rows by column name (项目编号 ... 定额名称). Setting a value writes nothing.
    void setRowText(const QString& name, const QString& text);
    QString rowText(const QString& name) const;

    // The notes as stored (lines joined with CR LF) into the memo, and back.
    void setNotes(const QString& notes);
    QString notes() const;

    // Writes what is typed in a header row that has not been left yet (a save from the toolbar
    // does not take the focus from the editor).
    void PostEdits();
    // A header row's editor validated its text: the column is written to the project.
    void EditorValidated(const QString& name, const QString& value);
    void ToolButton1Click();  // 保存
    void ToolButton2Click();  // 导出
    void ToolButton3Click();  // 导入

    // The file dialogs of export (save = true) and import; tests replace them. Empty = cancelled.
    static std::function<QString(QWidget* parent, bool save)> FileNameHook;

    TPropertyGrid* cxVerticalGrid3 = nullptr;
    QToolBar* ToolBar编制说明 = nullptr;
    QAction* ToolButton1 = nullptr;  // 保存
    QAction* ToolButton2 = nullptr;  // 导出
    QAction* ToolButton3 = nullptr;  // 导入
    QPlainTextEdit* Memo编制说明 = nullptr;

private:
    TFrmMainProject* owner() const;
};
