/*
 * Builds a dialog from the texts of TStartup and the version constant, and runs it modally. The
 * constructor creates the labels and nests their layouts; ShowForm makes a new dialog for each
 * call, so the texts are read again each time. A double click on the picture closes it through the
 * event filter.
 */
#include "frm_guanyu.h"

#include "startup.h"
#include "uconst.h"
#include "ui/modal_runner.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TFrmguanyu::TFrmguanyu(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("关于"));
    const TAboutTexts t = TStartup::AboutTexts();
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    // QLabel has no double-click signal, so its events are routed through eventFilter of this
    // dialog.
    Image1->installEventFilter(this);
    LblTitle = new QLabel(t.title, this);
    QFont big = LblTitle->font();
    big.setPixelSize(18);
    big.setBold(true);
    LblTitle->setFont(big);
    LblVer = new QLabel(UConst::ver, this);
    LblCompany = new QLabel(t.company, this);
    LblWarning = new QLabel(
        QStringLiteral("警告：本软件受著作权法保护，未经授权擅自复制或传播本软件的全部或部分，将依法追究法律责任。"), this);
    LblWarning->setWordWrap(true);
    // Only phone and homepage fall back to a default when empty; an empty title or company stays
    // blank.
    LblPhone = new QLabel(t.phone.isEmpty() ? TStartup::DefaultPhone : t.phone, this);
    LblHomepage = new QLabel(t.homepage.isEmpty() ? TStartup::DefaultWeb : t.homepage, this);

    auto* info = new QFormLayout;
    info->addRow(QStringLiteral("版本："), LblVer);
    info->addRow(QStringLiteral("单位："), LblCompany);
    auto* group = new QGroupBox(QStringLiteral("客服中心"), this);
    auto* gl = new QFormLayout(group);
    gl->addRow(QStringLiteral("电话："), LblPhone);
    gl->addRow(QStringLiteral("主页："), LblHomepage);
    auto* l = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(LblTitle, 1);
    l->addLayout(top);
    l->addLayout(info);
    l->addWidget(LblWarning);
    l->addWidget(group);
    setMinimumWidth(420);
}

bool TFrmguanyu::eventFilter(QObject* o, QEvent* e)
{
    // Returning true ends the handling of the double click here; other events go on to the base
    // class.
    if (o == Image1 && e->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    return TFormDBBase::eventFilter(o, e);
}

void TFrmguanyu::ShowForm()
{
    TFrmguanyu f;
    ModalRunner::exec(&f);
}
