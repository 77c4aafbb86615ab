#pragma once
// Shared pieces of the tests that open a project window offscreen: a main frame that keeps the
// status-bar texts instead of showing them, and an empty project file in the current layout.

#include "create_pro_database.h"
#include "db/database.h"
#include "main_frame.h"
#include "update_databse_new.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QString>

// Stands in for the main window: no MDI area, the status-bar panels kept for the test to read.
class StatusFrame : public TMainFrameLink {
public:
    QMdiArea* mdiArea() override { return nullptr; }
    void setStatusText(int panel, const QString& text) override { panels[panel] = text; }
    QString statusText(int panel) const override { return panels.value(panel); }
    bool saveButtonEnabled() const override { return true; }
    void setSaveButtonEnabled(bool) override {}
    TFrmMainProject* activeProject() override { return nullptr; }
    QHash<int, QString> panels;
};

// Creates the project file at path (and its folder) with every table of the current layout,
// and returns the open connection to it.
inline db::Connection createEmptyProject(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::Connection c = db::Connection::open(path, db::OpenMode::Create);
    TCreateProDataBase::CreateProDataBase(c);
    TUpdateDatabseNew::ExecUpdateDataBase(c);
    return c;
}
