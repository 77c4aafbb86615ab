#pragma once
// Shared pieces of the tests that open a project window offscreen: a main frame that keeps the
// status-bar texts instead of showing them, and an empty project file in the current layout.

#include "create_pro_database.h"
#include "db/database.h"
#include "main_frame.h"
#include "public_var.h"
#include "update_databse_new.h"

#include <gtest/gtest.h>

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

// A project file made as 新建 makes it (on book 318 of the shipped library), in the folder of its
// type under 工程文件, with quota rows shown in the bill tree (deUp) or in the grid below it;
// returns its path. A failure of the seeding is a failure of the test.
inline QString newProjectFile(const QString& programDir, const QString& name, const QString& xmlx, bool deUp)
{
    TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("定额UP"),
                                  deUp ? QStringLiteral("是") : QStringLiteral("否"));
    const QString path = programDir + QStringLiteral("/工程文件/") + xmlx + QStringLiteral("/") + name +
                         QStringLiteral(".NGL");
    db::Connection c = createEmptyProject(path);
    QString err;
    EXPECT_TRUE(TCreateProDataBase::InitData(c, QStringLiteral("部颁费率文件(2007)"), xmlx,
                                             QStringLiteral("部颁公路工程预算定额(2007).mdb"), QStringLiteral("318"),
                                             name, QStringLiteral("T"), &err))
        << err.toStdString();
    return path;
}
