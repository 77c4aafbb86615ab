#include "frm_report_designer.h"

#include "message_box.h"
#include "modal_runner.h"
#include "report_data_module.h"
#include "report_edit.h"
#include "report_prepare.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace rpt;

TDesignerFields TDesignerFields::FromDataModule(db::Connection& conn)
{
    TDesignerFields f;
    f.aliases = TDataBase::Aliases();
    f.columns = [&conn](const QString& alias) {
        QStringList out;
        const TReportQueryDef* q = TDataBase::FindAlias(alias);
        if (!q)
            return out;
        try {
            db::Statement st = conn.prepare(q->sql);
            for (int i = 0; i < st.columnCount(); ++i)
                out << st.columnName(i);
        } catch (const db::Error&) {
            // A query that does not prepare on this project lists no columns.
        }
        return out;
    };
    return f;
}

namespace {

const char* kindName(TBandKind k)
{
    switch (k) {
    case TBandKind::ReportTitle: return "报表标题";
    case TBandKind::PageHeader: return "页眉";
    case TBandKind::MasterData: return "主数据";
    case TBandKind::DetailData: return "明细数据";
    case TBandKind::DataHeader: return "数据头";
    case TBandKind::DataFooter: return "数据尾";
    case TBandKind::GroupHeader: return "分组头";
    case TBandKind::PageFooter: return "页脚";
    case TBandKind::Summary: return "报表合计";
    }
    return "";
}

}  // namespace

TFrmReportDesigner::TFrmReportDesigner(const TReportTemplate& report, const TDesignerFields& fields, QWidget* parent)
    : QDialog(parent), m_report(report), m_fieldsSource(fields)
{
    setWindowTitle(QStringLiteral("报表设计"));
    setModal(true);
    resize(1100, 720);
    if (m_report.pages.empty())
        m_report.pages.push_back(NewPage(QStringLiteral("Page1")));
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    lay->addWidget(bar);
    m_tabs = new QTabBar(this);
    lay->addWidget(m_tabs);
    auto* split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split, 1);
    auto* left = new QSplitter(Qt::Vertical, split);
    m_grid = new QTableWidget(left);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_bands = new QTableWidget(left);
    m_bands->setObjectName(QStringLiteral("bands"));
    m_bands->setColumnCount(9);
    m_bands->setHorizontalHeaderLabels({QStringLiteral("区域"), QStringLiteral("名称"), QStringLiteral("起始行"),
                                        QStringLiteral("结束行"), QStringLiteral("数据集"), QStringLiteral("上级"),
                                        QStringLiteral("分组字段"), QStringLiteral("过滤"), QStringLiteral("分页")});
    m_bands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->setSizes({520, 160});
    m_fields = new QTreeWidget(split);
    m_fields->setObjectName(QStringLiteral("fields"));
    m_fields->setHeaderLabel(QStringLiteral("字段(双击插入)"));
    split->setSizes({850, 250});
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (!m_refreshing && i >= 0) setCurrentPage(i);
    });
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_refreshing) return;
        const QList<QTableWidgetSelectionRange> r = m_grid->selectedRanges();
        if (r.isEmpty()) return;
        m_r0 = r[0].topRow();
        m_c0 = r[0].leftColumn();
        m_r1 = r[0].bottomRow();
        m_c1 = r[0].rightColumn();
    });
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_refreshing) return;
        TCell& c = CellFor(page(), item->row(), item->column());
        if (c.kind == TCellKind::Memo) c.text = item->text();
    });
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item->parent()) insertField(item->parent()->text(0), item->text(0));
    });
    buildToolBar(bar);
    fillFields();
    refresh();
}

std::optional<TReportTemplate> TFrmReportDesigner::ShowForm(QWidget* parent, const TReportTemplate& report,
                                                            const TDesignerFields& fields)
{
    TFrmReportDesigner f(report, fields, parent);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return std::nullopt;
    return f.m_report;
}

void TFrmReportDesigner::buildToolBar(QToolBar* bar)
{
    auto act = [&](const QString& caption, auto fn) {
        QAction* a = bar->addAction(caption);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    act(QStringLiteral("新增页"), [this] { addPage(); });
    act(QStringLiteral("删除页"), [this] { deletePage(); });
    act(QStringLiteral("页名"), [this] {
        bool ok = false;
        const QString n = QInputDialog::getText(this, QStringLiteral("页名"), QStringLiteral("页名"), QLineEdit::Normal,
                                                page().name, &ok);
        if (ok && !renamePage(n.trimmed())) TMessageBox::ShowMessage(QStringLiteral("页名为空或已被使用"));
    });
    act(QStringLiteral("纵向"), [this] { setOrientation(TOrientation::Portrait); });
    act(QStringLiteral("横向"), [this] { setOrientation(TOrientation::Landscape); });
    act(QStringLiteral("A4"), [this] { setPaper(210, 297); });
    act(QStringLiteral("A3"), [this] { setPaper(297, 420); });
    bar->addSeparator();
    act(QStringLiteral("插入行"), [this] { insertRow(); });
    act(QStringLiteral("删除行"), [this] { deleteRow(); });
    act(QStringLiteral("插入列"), [this] { insertColumn(); });
    act(QStringLiteral("删除列"), [this] { deleteColumn(); });
    act(QStringLiteral("行高"), [this] {
        bool ok = false;
        const double v = QInputDialog::getDouble(this, QStringLiteral("行高"), QStringLiteral("行高(像素)"),
                                                 page().rows.empty() ? 20 : page().rows[size_t(m_r0)].height, 1, 2000, 1, &ok);
        if (ok) setRowHeight(v);
    });
    act(QStringLiteral("列宽"), [this] {
        bool ok = false;
        const double v = QInputDialog::getDouble(this, QStringLiteral("列宽"), QStringLiteral("列宽(像素)"),
                                                 page().columnWidths.empty() ? 80 : page().columnWidths[size_t(m_c0)], 1,
                                                 3000, 1, &ok);
        if (ok) setColumnWidth(v);
    });
    bar->addSeparator();
    act(QStringLiteral("合并"), [this] {
        if (!merge()) return;
    });
    act(QStringLiteral("拆分"), [this] { split(); });
    act(QStringLiteral("字体"), [this] {
        const TCell* c = CoveringCell(page(), m_r0, m_c0);
        TFontSpec spec = c ? c->font : TFontSpec();
        bool ok = false;
        QFont start(spec.family, int(spec.pointSize));
        start.setBold(spec.bold);
        start.setItalic(spec.italic);
        start.setUnderline(spec.underline);
        const QFont f = QFontDialog::getFont(&ok, start, this, QStringLiteral("字体"));
        if (!ok) return;
        spec.family = f.family();
        spec.pointSize = f.pointSizeF();
        spec.bold = f.bold();
        spec.italic = f.italic();
        spec.underline = f.underline();
        setCellFont(spec);
    });
    act(QStringLiteral("居左"), [this] { setAlignment(THAlign::Left, TVAlign::Center); });
    act(QStringLiteral("居中"), [this] { setAlignment(THAlign::Center, TVAlign::Center); });
    act(QStringLiteral("居右"), [this] { setAlignment(THAlign::Right, TVAlign::Center); });
    act(QStringLiteral("换行"), [this] {
        const TCell* c = CoveringCell(page(), m_r0, m_c0);
        setWrap(!(c && c->wordWrap));
    });
    act(QStringLiteral("边框"), [this] {
        const QStringList items = {QStringLiteral("四边"), QStringLiteral("无"), QStringLiteral("左"), QStringLiteral("上"),
                                   QStringLiteral("右"), QStringLiteral("下")};
        bool ok = false;
        const QString s = QInputDialog::getItem(this, QStringLiteral("边框"), QStringLiteral("边框"), items, 0, false, &ok);
        if (!ok) return;
        const int i = int(items.indexOf(s));
        if (i == 0) setBorders(true, true, true, true);
        else if (i == 1) setBorders(false, false, false, false);
        else setBorders(i == 2, i == 3, i == 4, i == 5);
    });
    act(QStringLiteral("数字格式"), [this] {
        const QStringList items = {QStringLiteral("(文本)"), QStringLiteral("0"), QStringLiteral("0.00"),
                                   QStringLiteral("#,##0.00"), QStringLiteral("0.###")};
        bool ok = false;
        const QString s = QInputDialog::getItem(this, QStringLiteral("数字格式"), QStringLiteral("格式"), items, 2, true, &ok);
        if (!ok) return;
        if (s == items[0]) setNumeric(false, {}, false);
        else setNumeric(true, s, false);
    });
    act(QStringLiteral("子报表"), [this] {
        QStringList names{QString()};
        for (const TReportPage& p : m_report.pages)
            if (&p != &page()) names << p.name;
        bool ok = false;
        const QString s = QInputDialog::getItem(this, QStringLiteral("子报表"), QStringLiteral("显示的页"), names, 0, false, &ok);
        if (ok) setSubReport(s);
    });
    bar->addSeparator();
    act(QStringLiteral("添加区域"), [this] {
        QStringList kinds;
        for (int k = 0; k <= int(TBandKind::Summary); ++k) kinds << QString::fromUtf8(kindName(TBandKind(k)));
        bool ok = false;
        const QString kind = QInputDialog::getItem(this, QStringLiteral("添加区域"), QStringLiteral("区域"), kinds, 2, false, &ok);
        if (!ok) return;
        TBand b;
        b.kind = TBandKind(kinds.indexOf(kind));
        b.firstRow = m_r0;
        b.lastRow = m_r1;
        b.name = QStringLiteral("Band%1").arg(m_r0 + 1);
        if (b.kind == TBandKind::MasterData || b.kind == TBandKind::DetailData) {
            b.alias = QInputDialog::getItem(this, QStringLiteral("添加区域"), QStringLiteral("数据集"),
                                            m_fieldsSource.aliases, 0, true, &ok);
            if (!ok) return;
        }
        if (b.kind != TBandKind::ReportTitle && b.kind != TBandKind::PageHeader && b.kind != TBandKind::PageFooter &&
            b.kind != TBandKind::Summary && b.kind != TBandKind::MasterData) {
            QStringList data;
            for (const TBand& o : page().bands)
                if (o.kind == TBandKind::MasterData || o.kind == TBandKind::DetailData) data << o.name;
            b.parent = QInputDialog::getItem(this, QStringLiteral("添加区域"), QStringLiteral("上级区域"), data, 0, false, &ok);
            if (!ok) return;
        }
        if (b.kind == TBandKind::GroupHeader) {
            b.groupField = QInputDialog::getText(this, QStringLiteral("添加区域"), QStringLiteral("分组字段"), QLineEdit::Normal,
                                                 {}, &ok);
            if (!ok) return;
        }
        if (!addBand(b)) TMessageBox::ShowMessage(QStringLiteral("区域的行与其他区域重叠"));
    });
    act(QStringLiteral("区域分页"), [this] {
        const int r = m_bands->currentRow();
        if (r >= 0 && r < int(page().bands.size()))
            setBandPageBreak(page().bands[size_t(r)].name, !page().bands[size_t(r)].pageBreak);
    });
    act(QStringLiteral("区域过滤"), [this] {
        const int r = m_bands->currentRow();
        if (r < 0 || r >= int(page().bands.size())) return;
        const TBand& b = page().bands[size_t(r)];
        bool ok = false;
        const QString field = QInputDialog::getText(this, QStringLiteral("区域过滤"), QStringLiteral("本区域字段(空:不过滤)"),
                                                    QLineEdit::Normal, b.filterField, &ok);
        if (!ok) return;
        QString master;
        if (!field.trimmed().isEmpty()) {
            master = QInputDialog::getText(this, QStringLiteral("区域过滤"), QStringLiteral("上级区域字段"), QLineEdit::Normal,
                                           b.filterMasterField.isEmpty() ? field : b.filterMasterField, &ok);
            if (!ok) return;
        }
        setBandFilter(b.name, field.trimmed(), master.trimmed());
    });
    act(QStringLiteral("删除区域"), [this] {
        const int r = m_bands->currentRow();
        if (r >= 0 && r < int(page().bands.size())) removeBand(page().bands[size_t(r)].name);
    });
}

void TFrmReportDesigner::fillFields()
{
    m_fields->clear();
    for (const QString& alias : m_fieldsSource.aliases) {
        auto* top = new QTreeWidgetItem(m_fields, {alias});
        if (m_fieldsSource.columns)
            for (const QString& c : m_fieldsSource.columns(alias)) new QTreeWidgetItem(top, {c});
    }
}

void TFrmReportDesigner::refresh()
{
    m_refreshing = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    for (const TReportPage& p : m_report.pages) m_tabs->addTab(p.name);
    m_page = std::clamp(m_page, 0, int(m_report.pages.size()) - 1);
    m_tabs->setCurrentIndex(m_page);
    const TReportPage& p = page();
    m_grid->clear();
    m_grid->clearSpans();
    m_grid->setRowCount(int(p.rows.size()));
    m_grid->setColumnCount(int(p.columnWidths.size()));
    for (size_t r = 0; r < p.rows.size(); ++r) m_grid->setRowHeight(int(r), int(p.rows[r].height));
    for (size_t c = 0; c < p.columnWidths.size(); ++c) m_grid->setColumnWidth(int(c), int(p.columnWidths[c]));
    for (const TCell& c : p.cells) {
        if (c.rowSpan > 1 || c.colSpan > 1) m_grid->setSpan(c.row, c.col, c.rowSpan, c.colSpan);
        auto* item = new QTableWidgetItem(c.kind == TCellKind::SubReport ? QStringLiteral("[子报表:%1]").arg(c.subReportPage)
                                                                          : c.text);
        const Qt::Alignment h = c.hAlign == THAlign::Center ? Qt::AlignHCenter
                                : c.hAlign == THAlign::Right ? Qt::AlignRight
                                                             : Qt::AlignLeft;
        item->setTextAlignment(h | Qt::AlignVCenter);
        QFont f(c.font.family);
        f.setPointSizeF(c.font.pointSize > 0 ? c.font.pointSize : 10.5);
        f.setBold(c.font.bold);
        f.setItalic(c.font.italic);
        f.setUnderline(c.font.underline);
        item->setFont(f);
        if (c.kind == TCellKind::SubReport) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(c.row, c.col, item);
    }
    m_bands->setRowCount(int(p.bands.size()));
    for (size_t i = 0; i < p.bands.size(); ++i) {
        const TBand& b = p.bands[i];
        const QStringList cells = {QString::fromUtf8(kindName(b.kind)), b.name, QString::number(b.firstRow + 1),
                                   QString::number(b.lastRow + 1), b.alias, b.parent, b.groupField,
                                   b.filterField.isEmpty() ? QString() : b.filterField + QLatin1Char('=') + b.filterMasterField,
                                   b.pageBreak ? QStringLiteral("是") : QString()};
        for (int k = 0; k < cells.size(); ++k) m_bands->setItem(int(i), k, new QTableWidgetItem(cells[k]));
    }
    m_r0 = std::clamp(m_r0, 0, std::max(0, int(p.rows.size()) - 1));
    m_r1 = std::clamp(m_r1, m_r0, std::max(0, int(p.rows.size()) - 1));
    m_c0 = std::clamp(m_c0, 0, std::max(0, int(p.columnWidths.size()) - 1));
    m_c1 = std::clamp(m_c1, m_c0, std::max(0, int(p.columnWidths.size()) - 1));
    m_refreshing = false;
}

template <typename F>
void TFrmReportDesigner::eachSelected(F f)
{
    if (page().rows.empty() || page().columnWidths.empty()) return;
    for (int r = m_r0; r <= m_r1; ++r)
        for (int c = m_c0; c <= m_c1; ++c) {
            // A merged cell covering several selected places is set more than once, alike.
            f(CellFor(page(), r, c));
        }
    refresh();
}

void TFrmReportDesigner::setCurrentPage(int index)
{
    if (index < 0 || index >= int(m_report.pages.size())) return;
    m_page = index;
    m_r0 = m_c0 = m_r1 = m_c1 = 0;
    refresh();
}

void TFrmReportDesigner::select(int r0, int c0, int r1, int c1)
{
    m_r0 = std::min(r0, r1);
    m_r1 = std::max(r0, r1);
    m_c0 = std::min(c0, c1);
    m_c1 = std::max(c0, c1);
}

void TFrmReportDesigner::addPage()
{
    m_report.pages.push_back(NewPage(UniquePageName(m_report, QStringLiteral("Page%1").arg(m_report.pages.size() + 1))));
    setCurrentPage(int(m_report.pages.size()) - 1);
}

void TFrmReportDesigner::deletePage()
{
    if (m_report.pages.size() <= 1) return;
    m_report.pages.erase(m_report.pages.begin() + m_page);
    setCurrentPage(std::min(m_page, int(m_report.pages.size()) - 1));
}

bool TFrmReportDesigner::renamePage(const QString& name)
{
    if (name.trimmed().isEmpty()) return false;
    const TReportPage* other = m_report.page(name);
    if (other && other != &page()) return false;
    const QString old = page().name;
    page().name = name;
    // Sub-report cells follow the page they show.
    for (TReportPage& p : m_report.pages)
        for (TCell& c : p.cells)
            if (c.kind == TCellKind::SubReport && c.subReportPage.compare(old, Qt::CaseInsensitive) == 0)
                c.subReportPage = name;
    refresh();
    return true;
}

void TFrmReportDesigner::setOrientation(TOrientation o)
{
    SetOrientation(page(), o);
    refresh();
}

void TFrmReportDesigner::setPaper(double shortMm, double longMm)
{
    page().paperWidthMm = shortMm;
    page().paperHeightMm = longMm;
    SetOrientation(page(), page().orientation);
    refresh();
}

void TFrmReportDesigner::insertRow()
{
    InsertRows(page(), page().rows.empty() ? 0 : m_r0);
    refresh();
}

void TFrmReportDesigner::deleteRow()
{
    DeleteRows(page(), m_r0, m_r1 - m_r0 + 1);
    refresh();
}

void TFrmReportDesigner::insertColumn()
{
    InsertColumns(page(), page().columnWidths.empty() ? 0 : m_c0);
    refresh();
}

void TFrmReportDesigner::deleteColumn()
{
    DeleteColumns(page(), m_c0, m_c1 - m_c0 + 1);
    refresh();
}

void TFrmReportDesigner::setRowHeight(double px)
{
    for (int r = m_r0; r <= m_r1 && r < int(page().rows.size()); ++r) page().rows[size_t(r)].height = px;
    refresh();
}

void TFrmReportDesigner::setColumnWidth(double px)
{
    for (int c = m_c0; c <= m_c1 && c < int(page().columnWidths.size()); ++c) page().columnWidths[size_t(c)] = px;
    refresh();
}

void TFrmReportDesigner::setCellText(const QString& text)
{
    if (page().rows.empty() || page().columnWidths.empty()) return;
    TCell& c = CellFor(page(), m_r0, m_c0);
    c.kind = TCellKind::Memo;
    c.text = text;
    refresh();
}

void TFrmReportDesigner::insertField(const QString& alias, const QString& field)
{
    if (page().rows.empty() || page().columnWidths.empty()) return;
    TCell& c = CellFor(page(), m_r0, m_c0);
    c.kind = TCellKind::Memo;
    c.text += TReportPrepare::Trigger(alias) + field + QStringLiteral("\"]");
    refresh();
}

bool TFrmReportDesigner::merge()
{
    QString error;
    if (!MergeCells(page(), m_r0, m_c0, m_r1, m_c1, &error)) {
        TMessageBox::ShowMessage(error);
        return false;
    }
    refresh();
    return true;
}

void TFrmReportDesigner::split()
{
    SplitCell(page(), m_r0, m_c0);
    refresh();
}

void TFrmReportDesigner::setCellFont(const TFontSpec& font)
{
    eachSelected([&](TCell& c) { c.font = font; });
}

void TFrmReportDesigner::setAlignment(THAlign h, TVAlign v)
{
    eachSelected([&](TCell& c) {
        c.hAlign = h;
        c.vAlign = v;
    });
}

void TFrmReportDesigner::setWrap(bool on)
{
    eachSelected([&](TCell& c) { c.wordWrap = on; });
}

void TFrmReportDesigner::setBorders(bool left, bool top, bool right, bool bottom, double width)
{
    eachSelected([&](TCell& c) { c.borders = TBorders{left, top, right, bottom, width}; });
}

void TFrmReportDesigner::setNumeric(bool numeric, const QString& displayFormat, bool hideZero)
{
    eachSelected([&](TCell& c) {
        c.numeric = numeric;
        c.displayFormat = numeric ? displayFormat : QString();
        c.hideZero = numeric && hideZero;
    });
}

void TFrmReportDesigner::setSubReport(const QString& pageName)
{
    if (page().rows.empty() || page().columnWidths.empty()) return;
    TCell& c = CellFor(page(), m_r0, m_c0);
    c.kind = pageName.isEmpty() ? TCellKind::Memo : TCellKind::SubReport;
    c.subReportPage = pageName;
    if (!pageName.isEmpty()) c.text.clear();
    refresh();
}

bool TFrmReportDesigner::addBand(const TBand& band)
{
    if (band.firstRow < 0 || band.lastRow < band.firstRow || band.lastRow >= int(page().rows.size())) return false;
    for (const TBand& b : page().bands)
        if (b.firstRow <= band.lastRow && band.firstRow <= b.lastRow) return false;
    TBand b = band;
    if (b.name.isEmpty() || page().band(b.name)) {
        for (int k = 1;; ++k) {
            const QString n = QStringLiteral("Band%1").arg(k);
            if (!page().band(n)) {
                b.name = n;
                break;
            }
        }
    }
    page().bands.push_back(b);
    refresh();
    return true;
}

void TFrmReportDesigner::removeBand(const QString& name)
{
    auto& bands = page().bands;
    bands.erase(std::remove_if(bands.begin(), bands.end(), [&](const TBand& b) { return b.name == name; }), bands.end());
    refresh();
}

void TFrmReportDesigner::setBandPageBreak(const QString& name, bool on)
{
    for (TBand& b : page().bands)
        if (b.name == name) b.pageBreak = on;
    refresh();
}

void TFrmReportDesigner::setBandFilter(const QString& name, const QString& field, const QString& masterField)
{
    for (TBand& b : page().bands)
        if (b.name == name) {
            b.filterField = field;
            b.filterMasterField = masterField;
        }
    refresh();
}

bool TFrmReportDesigner::save()
{
    const QStringList problems =
        ValidateTemplate(m_report, m_fieldsSource.aliases.isEmpty() ? nullptr : &m_fieldsSource.aliases);
    if (!problems.isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("模板有错误，不能保存：\n") + problems.join(QLatin1Char('\n')));
        return false;
    }
    accept();
    return true;
}
