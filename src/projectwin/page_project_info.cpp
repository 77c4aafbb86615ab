/*
 * Shows the project's header values as rows of a property grid and its notes in a plain text box,
 * and passes both to TProjectInfo for storing. A header row is written on its own as soon as the
 * grid reports it validated, while the notes wait for the save button or an import. The page is
 * filled from outside through setRowText and setNotes. Writing needs a project window above the
 * page with its connection open; otherwise the edit stays on screen only.
 */
#include "page_project_info.h"

#include "message_box.h"
#include "project_data.h"
#include "project_info.h"
#include "project_window.h"
#include "ui/property_grid.h"
#include "file_dialog_folder.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

// Replaces the file dialog when set; it gets the parent widget and true for export, and an empty
// path counts as cancelled.
std::function<QString(QWidget*, bool)> TPageProjectInfo::FileNameHook;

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
    // The header group starts 230 high; the notes take the rest. The split can be moved, so
    // every header row can be brought into view on a small screen.
    auto* split = new QSplitter(Qt::Vertical, this);
    // Neither part can be dragged down to nothing, so the notes and the header both stay
    // reachable.
    split->setChildrenCollapsible(false);
    lay->addWidget(split);

    auto* info = new QGroupBox(QStringLiteral("工程信息"), split);
    auto* infoLay = new QVBoxLayout(info);
    infoLay->setContentsMargins(2, 2, 2, 2);
    cxVerticalGrid3 = new TPropertyGrid(info);
    cxVerticalGrid3->setObjectName(QStringLiteral("cxVerticalGrid3"));
    // The rows form a flat list, so the space for branches and indentation is given to the text.
    cxVerticalGrid3->setRootIsDecorated(false);
    cxVerticalGrid3->setIndentation(0);
    cxVerticalGrid3->setCaptionWidth(118);
    infoLay->addWidget(cxVerticalGrid3);
    // Hidden columns get a row too, so that setRowText and rowText work for them as for the
    // visible ones.
    for (const QString& name : RowNames()) {
        cxVerticalGrid3->addRow(name, name, TPropertyGrid::Text);
        if (TProjectInfo::ReadOnlyColumns().contains(name))
            cxVerticalGrid3->setReadOnly(name, true);
        if (TProjectInfo::HiddenColumns().contains(name))
            cxVerticalGrid3->setRowVisible(name, false);
    }
    connect(cxVerticalGrid3, &TPropertyGrid::validated, this, &TPageProjectInfo::EditorValidated);

    auto* notes = new QGroupBox(QStringLiteral("编制说明"), split);
    auto* notesLay = new QVBoxLayout(notes);
    notesLay->setContentsMargins(2, 2, 2, 2);
    ToolBar编制说明 = new QToolBar(notes);
    ToolBar编制说明->setObjectName(QStringLiteral("ToolBar编制说明"));
    ToolBar编制说明->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes a text-only toolbar button as an action owned by the page; the object name lets it be
    // found by name.
    auto button = [this](const char* name, const QString& caption, void (TPageProjectInfo::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, handler);
        ToolBar编制说明->addAction(a);
        return a;
    };
    ToolButton1 = button("ToolButton1", QStringLiteral("保存"), &TPageProjectInfo::ToolButton1Click);
    ToolButton2 = button("ToolButton2", QStringLiteral("导出"), &TPageProjectInfo::ToolButton2Click);
    ToolButton3 = button("ToolButton3", QStringLiteral("导入"), &TPageProjectInfo::ToolButton3Click);
    notesLay->addWidget(ToolBar编制说明);
    Memo编制说明 = new QPlainTextEdit(notes);
    Memo编制说明->setObjectName(QStringLiteral("Memo编制说明"));
    Memo编制说明->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars
    notesLay->addWidget(Memo编制说明);

    split->setStretchFactor(0, 0);
    // When the page grows, the notes take the added height and the header keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({230, 400});
}

// Nearest project window among the parents, or null if the page is not inside one.
TFrmMainProject* TPageProjectInfo::owner() const
{
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* w = qobject_cast<TFrmMainProject*>(p))
            return w;
    return nullptr;
}

void TPageProjectInfo::setRowText(const QString& name, const QString& text) { cxVerticalGrid3->setValue(name, text); }

QString TPageProjectInfo::rowText(const QString& name) const { return cxVerticalGrid3->value(name); }

// Loads the notes in the line form the text box uses: a stored "a\r\nb" is shown as "a\nb".
// notes() does the reverse, so text that is loaded and saved unedited keeps its CR LF line ends.
// Nothing is stored here.
void TPageProjectInfo::setNotes(const QString& notes)
{
    QString s = TProjectInfo::JoinLinesCrLf(notes);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo编制说明->setPlainText(s);
}

QString TPageProjectInfo::notes() const { return TProjectInfo::JoinLinesCrLf(Memo编制说明->toPlainText()); }

// Commits each editable row with the text it shows now, for a caller that cannot wait until the
// user leaves the row. A changed row then takes the usual way through EditorValidated.
void TPageProjectInfo::PostEdits()
{
    // Rows whose text is the one last loaded or written emit nothing.
    for (const QString& name : TProjectInfo::EditableColumns())
        cxVerticalGrid3->commitText(name, cxVerticalGrid3->value(name));
}

void TPageProjectInfo::EditorValidated(const QString& name, const QString& value)
{
    // Only the header is written: no reload, no recalculation, no caption change. A failure
    // was shown, and the editor keeps what was typed.
    if (TFrmMainProject* w = owner(); w && w->AdoCOn.isOpen())
        TProjectInfo::WriteHeaderValue(w->AdoCOn, w->curproject_code, name, value);
}

// Stores the notes as they stand in the text box. ToolButton3Click calls it too, so an import is
// saved in the same way.
void TPageProjectInfo::ToolButton1Click()
{
    if (TFrmMainProject* w = owner(); w && w->AdoCOn.isOpen())
        TProjectInfo::SaveNotes(w->AdoCOn, w->curproject_code, notes());
}

// Asks for the text file of an export or import; empty when cancelled. For an import the file must
// exist, for an export a new name is allowed and "notes" becomes "notes.txt".
static QString chooseTextFile(QWidget* parent, bool save)
{
    if (TPageProjectInfo::FileNameHook)
        return TPageProjectInfo::FileNameHook(parent, save);
    QFileDialog d(parent, save ? QStringLiteral("导出") : QStringLiteral("导入"), TFileDialogFolder::StartIn());
    d.setNameFilter(QStringLiteral("*.txt"));
    d.setDefaultSuffix(QStringLiteral("txt"));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return TFileDialogFolder::Remember(d.selectedFiles().first());
}

void TPageProjectInfo::ToolButton2Click()
{
    const QString path = chooseTextFile(this, true);
    if (path.isEmpty())
        return;
    QString why;
    // Exports what the text box shows, saved or not, and leaves the stored notes as they are.
    if (!TProjectInfo::WriteNotesFile(path, notes(), &why))
        TMessageBox::ShowMessage(QStringLiteral("导出失败，文件未改变。\n") + why);
}

void TPageProjectInfo::ToolButton3Click()
{
    const QString path = chooseTextFile(this, false);
    if (path.isEmpty())
        return;
    QString text, why;
    // The file is read completely before the text box is touched, so a failed import leaves the
    // present notes in place.
    if (!TProjectInfo::ReadNotesFile(path, &text, &why)) {
        TMessageBox::ShowMessage(QStringLiteral("导入失败。\n") + why);
        return;
    }
    // The order matters: saving reads the text box, so the imported text has to be in it first.
    // The import replaces the old notes, both on screen and in the project, without asking.
    setNotes(text);
    ToolButton1Click();
}
