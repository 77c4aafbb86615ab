#pragma once
// What a project window needs of the main window. The main window (src/app) implements it and
// registers itself; project windows and their pages reach it through FrmMainLink(). Kept as an
// interface so that the project window builds and is tested without the main window.

#include <QList>
#include <QString>

class QMdiArea;
class TFrmMainProject;

class TMainFrameLink {
public:
    virtual ~TMainFrameLink() = default;
    virtual QMdiArea* mdiArea() = 0;
    // Status-bar panels by index (panel 3 holds the project total).
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual QString statusText(int panel) const = 0;
    // The "保存" toolbar button: the auto-save acts only while it is enabled.
    virtual bool saveButtonEnabled() const = 0;
    virtual void setSaveButtonEnabled(bool on) = 0;
    // The project window that is active in the MDI area, or nullptr.
    virtual TFrmMainProject* activeProject() = 0;
    // The file the project file is saved to instead of itself ("另存"), chosen by the user;
    // empty when none was chosen.
    virtual QString chooseSaveAsPath(const QString& file)
    {
        Q_UNUSED(file);
        return {};
    }
};

// nullptr until a main window registers itself.
TMainFrameLink* FrmMainLink();
void SetFrmMainLink(TMainFrameLink* link);
