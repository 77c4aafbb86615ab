#include "import_excel.h"

#include "calc_express.h"
#include "message_box.h"
#include "money.h"
#include "numfmt.h"
#include "public_var.h"
#include "tree_depth.h"
#include "reader_process.h"
#include "reader_protocol.h"
#include "xlsx_book.h"

#include <QFile>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Workbook files

TExcelBook::Kind TExcelBook::KindOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return NotWorkbook;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Xls;
    return NotWorkbook;
}

namespace {
QString notWorkbook(const QString& path) { return QStringLiteral("不是Excel工作簿(*.xls *.xlsx)：") + path; }
// Every workbook holds a sheet: one without any is damaged.
QString noSheets(const QString& path) { return QStringLiteral("工作簿已损坏，无法读取（没有工作表）：") + path; }
}  // namespace

bool TExcelBook::SheetNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    switch (KindOf(path)) {
    case Xlsx:
        if (!TXlsx::SheetNames(path, names, error))
            return false;
        if (names.isEmpty()) {
            if (error)
                *error = noSheets(path);
            return false;
        }
        return true;
    case Xls: {
        // FreeXL runs in the reader program: a fault on a crafted file ends that process only.
        if (!ReaderProcess::run({ReaderProtocol::kXlsSheets, path}, path, [&](QDataStream& st) { st >> names; }, error))
            return false;
        if (names.isEmpty()) {
            if (error)
                *error = noSheets(path);
            return false;
        }
        return true;
    }
    case NotWorkbook:
        break;
    }
    if (error)
        *error = notWorkbook(path);
    return false;
}

bool TExcelBook::ReadSheet(const QString& path, int index, int maxCols, std::vector<QStringList>& rows,
                           QString* error, std::vector<std::pair<int, int>>* noValue)
{
    rows.clear();
    if (noValue)
        noValue->clear();
    switch (KindOf(path)) {
    case Xlsx: {
        XlsxBook book;
        if (!TXlsx::ReadBook(path, book, error))
            return false;
        if (index < 0 || index >= book.sheets.size()) {
            if (error)
                *error = QStringLiteral("没有这个工作表");
            return false;
        }
        // The used range ends at the last cell holding a value: cells that carry only a format
        // (a whole column shaded down to the sheet's end) add no rows.
        // A formula whose file keeps no result is a value the import cannot read: it counts in
        // the range and is marked, as in an .xls file.
        const XlsxSheet& s = book.sheets[index];
        auto noResult = [](const XlsxCell& c) { return !c.formula.isEmpty() && c.kind == XlsxCell::Blank; };
        int nRows = 0, nCols = 0;
        for (const XlsxCell& c : s.cells)
            if (!c.displayText().isEmpty() || noResult(c)) {
                nRows = std::max(nRows, c.row + 1);
                nCols = std::max(nCols, c.col + 1);
            }
        nCols = std::min(nCols, maxCols);
        rows.assign(size_t(nRows), QStringList());
        for (const XlsxCell& c : s.cells) {  // the last one written wins, as in the file
            if (c.col >= nCols || c.row >= nRows)
                continue;
            QStringList& r = rows[size_t(c.row)];
            if (r.size() < nCols)
                r.resize(nCols);
            r[c.col] = c.displayText();
            if (noValue && noResult(c))
                noValue->push_back({c.row, c.col});
        }
        return true;
    }
    case Xls: {
        const auto read = [&](QDataStream& st) {
            qint64 n = 0;
            st >> n;
            // Never more rows than an Excel 97 sheet holds, whatever the answer says.
            if (n < 0 || n > 65536) {
                st.setStatus(QDataStream::ReadCorruptData);
                return;
            }
            rows.resize(size_t(n));
            for (QStringList& r : rows)
                st >> r;
            qint64 m = 0;
            st >> m;
            if (m < 0 || m > n * 256) {
                st.setStatus(QDataStream::ReadCorruptData);
                return;
            }
            for (qint64 i = 0; i < m && st.status() == QDataStream::Ok; ++i) {
                qint32 r = 0, c = 0;
                st >> r >> c;
                if (noValue)
                    noValue->push_back({r, c});
            }
        };
        if (!ReaderProcess::run({ReaderProtocol::kXlsSheet, path, QString::number(index), QString::number(maxCols)}, path,
                                read, error)) {
            rows.clear();
            if (noValue)
                noValue->clear();
            return false;
        }
        return true;
    }
    case NotWorkbook:
        break;
    }
    if (error)
        *error = notWorkbook(path);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The grid

const QString TImportExcel::kFreeCaption = QStringLiteral("选择对应列");

namespace {

QStringList gridColumns()
{
    QStringList cols;
    for (int i = 1; i <= 21; ++i)
        cols << QStringLiteral("cxTreeListColumn%1").arg(i);
    cols << QStringLiteral("ITEM_CODE") << QStringLiteral("PARENT_ID");
    return cols;
}

const QStringList& suffixNumbers()
{
    static const QStringList list = [] {
        QStringList l;
        for (char c = 'a'; c <= 'z'; ++c)
            l << QStringLiteral("-") + QLatin1Char(c);
        return l;
    }();
    return list;
}

bool isSuffix(const QString& lower) { return suffixNumbers().contains(lower); }

bool beginsWithSuffix(const QString& lower)
{
    for (const QString& s : suffixNumbers())
        if (lower.startsWith(s))
            return true;
    return false;
}

// A number cell as imported: one that cannot be read (marked and asked about) counts 0.
QString numberText(const QString& cell)
{
    return TMoney::UnreadableAmount(cell) ? QStringLiteral("0") : numfmt::FloatToText(TPublicVar::StrToFloat(cell.trimmed()));
}

// A quantity formula evaluates when it is not empty, holds only what the evaluator reads, and
// the evaluator does not refuse it: a note such as "见图纸" is no formula.
bool evalFormula(const QString& text, double& value)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        QStringLiteral(" .+-*/^()").contains(ch);
        if (!ok)
            return false;
    }
    try {
        value = TCalcExpress::Eval(text);
        return std::isfinite(value);
    } catch (const ECalcError&) {
        return false;
    }
}

}  // namespace

const std::array<TImportRoleInfo, kImportRoleCount>& TImportExcel::Roles()
{
    static const std::array<TImportRoleInfo, kImportRoleCount> roles = {{
        {TImportRole::编号, "N1", QStringLiteral("编号")},
        {TImportRole::名称, "N3", QStringLiteral("名称")},
        {TImportRole::单位, "N4", QStringLiteral("单位")},
        {TImportRole::工程量, "N5", QStringLiteral("工程量")},
        {TImportRole::工程量2, "N21", QStringLiteral("工程量2")},
        {TImportRole::量计算式, "N2", QStringLiteral("量计算式")},
        {TImportRole::综合单价, "N6", QStringLiteral("综合单价")},
        {TImportRole::代号, "N8", QStringLiteral("代号")},
        {TImportRole::计算公式, "N9", QStringLiteral("计算公式")},
        {TImportRole::暂定类别, "N10", QStringLiteral("暂定类别")},
        {TImportRole::备注, "N11", QStringLiteral("备注")},
        {TImportRole::限价单价, "N17", QStringLiteral("限价单价")},
    }};
    return roles;
}

TImportExcel::TImportExcel() : m_grid(std::make_unique<TTreeList>(QStringLiteral("cxTreeList1"), gridColumns()))
{
    m_grid->setColumnCaption(m_grid->columnAt(kTick).name, QString());
    for (int c = kFirstData; c <= kLastData; ++c)
        m_grid->setColumnCaption(m_grid->columnAt(c).name, kFreeCaption);
    m_grid->setColumnCaption(m_grid->columnAt(kHidden).name, QString());
    for (int c : {kHidden, kItemCode, kParentId})
        m_grid->setColumnVisible(m_grid->columnAt(c).name, false);
    resetRoles();
}

QString TImportExcel::caption(int column) const { return m_grid->columnAt(column).caption; }

void TImportExcel::resetRoles()
{
    m_roleIndex.fill(-1);
    for (int c = kFirstData; c <= kLastData; ++c)
        m_grid->setColumnCaption(m_grid->columnAt(c).name, kFreeCaption);
}

void TImportExcel::setRole(TImportRole r, int column)
{
    if (column < kFirstData || column > kLastData)
        return;
    const QString& cap = Role(r).caption;
    for (int c = kFirstData; c <= kLastData; ++c)
        if (c != column && caption(c) == cap)
            m_grid->setColumnCaption(m_grid->columnAt(c).name, kFreeCaption);
    // The column's former role leaves with its caption: a role never reads a column that shows
    // another one.
    for (int& idx : m_roleIndex)
        if (idx == column)
            idx = -1;
    m_grid->setColumnCaption(m_grid->columnAt(column).name, cap);
    m_roleIndex[size_t(r)] = column;
}

void TImportExcel::clearRole(int column)
{
    if (column < kFirstData || column > kLastData)
        return;
    const QString cap = caption(column);
    for (const TImportRoleInfo& info : Roles())
        if (info.caption == cap)
            m_roleIndex[size_t(info.role)] = -1;
    m_grid->setColumnCaption(m_grid->columnAt(column).name, kFreeCaption);
}

bool TImportExcel::anyRole() const
{
    return std::any_of(m_roleIndex.begin(), m_roleIndex.end(), [](int i) { return i >= 0; });
}

bool TImportExcel::checkRoles() const
{
    if (anyRole())
        return true;
    TMessageBox::ShowMessage(QStringLiteral("你还没有对应列"));
    return false;
}

void TImportExcel::clear()
{
    TTreeUpdate u(*m_grid);
    m_grid->clear();
}

void TImportExcel::loadRows(const std::vector<QStringList>& rows, const std::vector<std::pair<int, int>>& noValue)
{
    TTreeUpdate u(*m_grid);
    m_grid->clear();
    const int total = int(rows.size());
    int done = 0;
    std::vector<TTreeNode*> added;
    added.reserve(rows.size());
    for (const QStringList& cells : rows) {
        TTreeNode* n = m_grid->add();
        added.push_back(n);
        n->setText(kTick, QStringLiteral("Y"));
        const int cols = std::min<int>(int(cells.size()), kSheetColumns);
        for (int c = 0; c < cols; ++c)
            n->setText(kFirstData + c, cells[c]);
        if (onProgress && (++done % 256 == 0 || done == total))
            onProgress(done, total);
    }
    // The hidden column keeps, per row, the grid columns of its formulas without a result.
    for (const auto& [r, c] : noValue) {
        if (r < 0 || size_t(r) >= added.size() || c < 0 || c >= kSheetColumns)
            continue;
        TTreeNode* n = added[size_t(r)];
        QStringList marks = n->text(kHidden).split(QLatin1Char(','), Qt::SkipEmptyParts);
        marks << QString::number(kFirstData + c);
        n->setText(kHidden, marks.join(QLatin1Char(',')));
    }
}

bool TImportExcel::isUnreadable(const TTreeNode* row, int column) const
{
    if (!row || column < kFirstData || column > kLastData)
        return false;
    if (row->text(kHidden).split(QLatin1Char(','), Qt::SkipEmptyParts).contains(QString::number(column)))
        return true;
    bool numberRole = false;
    for (TImportRole r : {TImportRole::工程量, TImportRole::工程量2, TImportRole::综合单价, TImportRole::限价单价})
        numberRole = numberRole || roleIndex(r) == column;
    if (!numberRole)
        return false;
    return TMoney::UnreadableAmount(row->text(column));
}

int TImportExcel::unreadableCount() const
{
    int count = 0;
    for (const TTreeNode* n : m_grid->rows()) {
        if (!isTicked(n))
            continue;
        for (const TImportRoleInfo& info : Roles())
            if (const int c = roleIndex(info.role); c >= 0 && isUnreadable(n, c))
                ++count;
    }
    return count;
}

bool TImportExcel::confirmImport() const
{
    if (!checkRoles())
        return false;
    // Bills without a name are hardly ever wanted: the user is asked before they are added.
    const int nameColumn = roleIndex(TImportRole::名称);
    int nameless = 0;
    for (const TTreeNode* n : m_grid->rows())
        if (isTicked(n) && (nameColumn < 0 || n->text(nameColumn).trimmed().isEmpty()))
            ++nameless;
    if (nameless > 0) {
        const QString why = nameColumn < 0 ? QStringLiteral("你还没有对应名称列，导入的 %1 个清单都没有名称。")
                                           : QStringLiteral("有 %1 个勾选的行没有名称。");
        if (TMessageBox::ShowYesNo(why.arg(nameless) + QStringLiteral("\n是否仍然导入？")) != MsgResult::Yes)
            return false;
    }
    return TMoney::ConfirmUnreadable(unreadableCount(), QStringLiteral("已在表中标红"), QStringLiteral("导入"));
}

void TImportExcel::pasteText(const QString& text)
{
    TTreeUpdate u(*m_grid);
    m_grid->clear();
    // Rows end in CR LF whatever the platform wrote; then a line that ends in tabs is joined with
    // a next line that starts with a tab (spreadsheets break a cell holding a line break that
    // way), and a bare LF left is a line break inside a cell.
    QString t = text;
    TPublicVar::UnifyRowEnds(t);
    for (int k = 6; k >= 1; --k)
        t.remove(QString(k, QLatin1Char('\t')) + QStringLiteral("\r\n\t"));
    t.remove(QLatin1Char('\n'));
    const QStringList lines = t.split(QLatin1Char('\r'));
    for (const QString& line : lines) {
        QString bare = line;
        bare.remove(QLatin1Char('\t'));
        if (bare.trimmed().isEmpty())
            continue;
        QStringList cells = line.split(QLatin1Char('\t'));  // each cell ends at a tab or the line end
        TTreeNode* n = m_grid->add();
        n->setText(kTick, QStringLiteral("Y"));
        // Data columns only: the hidden code columns are the level recognition's.
        const int cols = std::min<int>(int(cells.size()), kLastData - kFirstData + 1);
        for (int c = 0; c < cols; ++c)
            n->setText(kFirstData + c, cells[c]);
    }
}

void TImportExcel::tickAll(bool on)
{
    TTreeUpdate u(*m_grid);
    for (TTreeNode* n : m_grid->rows())
        n->setText(kTick, on ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TImportExcel::tickSelected(bool on)
{
    TTreeUpdate u(*m_grid);
    for (TTreeNode* n : m_grid->selection())
        n->setText(kTick, on ? QStringLiteral("Y") : QStringLiteral("N"));
}

void TImportExcel::removeWhere(const std::function<bool(const TTreeNode*)>& pred)
{
    TTreeUpdate u(*m_grid);
    // From the last row up: a row goes with its subtree, and its descendants have been looked at
    // (and removed when they matched) before it, so no pointer is used after its row is gone.
    const std::vector<TTreeNode*> rows = m_grid->rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (pred(*it))
            m_grid->remove(*it);
}

void TImportExcel::clearUnticked()
{
    removeWhere([this](const TTreeNode* n) { return !isTicked(n); });
}

bool TImportExcel::clearEmptyName()
{
    if (!checkRoles())
        return false;
    const int col = roleIndex(TImportRole::名称);
    if (col < 0) {
        // Without a name column there is nothing to tell named rows by: nothing is deleted.
        TMessageBox::ShowMessage(QStringLiteral("你还没有对应名称列，没有删除任何行"));
        return false;
    }
    removeWhere([col](const TTreeNode* n) { return n->text(col).trimmed().isEmpty(); });
    return true;
}

QString TImportExcel::SbctoDbc(const QString& s)
{
    QString out = s;
    for (QChar& ch : out) {
        const ushort u = ch.unicode();
        const bool digit = u >= 0xFF10 && u <= 0xFF19;
        const bool upper = u >= 0xFF21 && u <= 0xFF3A;
        const bool lower = u >= 0xFF41 && u <= 0xFF5A;
        if (digit || upper || lower || u == 0xFF0E || u == 0xFF0D)
            ch = QChar(ushort(u - 0xFEE0));
    }
    return out;
}

bool TImportExcel::recognizeLevels()
{
    if (!checkRoles())
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("自动识别前会删除没有勾选的行,点 是  开始自动识别层次")) != MsgResult::Yes)
        return false;
    clearUnticked();

    TTreeUpdate u(*m_grid);
    // Every row back to the top level, in display order: the recognition starts from a flat list
    // (as its codes say), so running it again gives the same tree.
    const std::vector<TTreeNode*> rows = m_grid->rows();
    for (TTreeNode* n : rows)
        if (n->parent())
            m_grid->moveAsLastChild(n, nullptr);
    const int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)]->setText(kItemCode, QString::number(i));
        rows[size_t(i)]->setText(kParentId, QStringLiteral("-1"));
    }

    const int numCol = roleIndex(TImportRole::编号);
    std::vector<QString> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = numCol >= 0 ? SbctoDbc(rows[size_t(i)]->text(numCol)).trimmed() : QString();

    std::vector<int> lastDesc(static_cast<size_t>(count), 0);  // the last row of each subtree so far
    std::vector<int> parentOf(size_t(count), -1);
    std::vector<int> levelOf(size_t(count), 1);
    for (int i = 0; i < count; ++i)
        lastDesc[size_t(i)] = i;

    for (int i = 0; i < count; ++i) {
        const QString lower = numbers[size_t(i)].toLower();
        const qsizetype cut = std::max(lower.lastIndexOf(QLatin1Char('.')), lower.lastIndexOf(QLatin1Char('-')));
        const QString prefix = cut >= 0 ? lower.left(cut) : QString();

        int parent = -1;
        bool found = false;
        if (isSuffix(lower)) {
            for (int j = i - 1; j >= 0; --j) {
                const QString other = numbers[size_t(j)].toLower();
                if (!isSuffix(other) && !beginsWithSuffix(other)) {
                    parent = j;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            for (int j = i - 1; j >= 0 && parent < 0; --j) {
                const QString& t = numbers[size_t(j)];
                if (!t.isEmpty() && !prefix.isEmpty() && t.size() <= prefix.size() && prefix.startsWith(t))
                    parent = j;
            }
            if (parent < 0 && !numbers[size_t(i)].isEmpty())
                for (int j = i - 1; j >= 0 && parent < 0; --j)
                    if (numbers[size_t(j)].isEmpty())
                        parent = j;
        }
        // Attached only when it stands right after the parent's whole subtree.
        if (parent >= 0 && i == lastDesc[size_t(parent)] + 1) {
            levelOf[size_t(i)] = levelOf[size_t(parent)] + 1;
            if (levelOf[size_t(i)] > TreeDepth::kMaxLevels) {
                // The codes nest deeper than a bill tree may: the rows stay a flat list.
                for (int j = 0; j < count; ++j) {
                    m_grid->moveAsLastChild(rows[size_t(j)], nullptr);
                    rows[size_t(j)]->setText(kParentId, QStringLiteral("-1"));
                }
                TMessageBox::ShowMessage(TreeDepth::tooDeepText() + QStringLiteral("，请检查编号列。"));
                return false;
            }
            parentOf[size_t(i)] = parent;
            for (int p = parent; p >= 0; p = parentOf[size_t(p)])
                lastDesc[size_t(p)] = i;
            m_grid->moveAsLastChild(rows[size_t(i)], rows[size_t(parent)]);
            rows[size_t(i)]->setText(kParentId, rows[size_t(parent)]->text(kItemCode));
        }
    }
    m_grid->fullExpand();
    return true;
}

AryPitem TImportExcel::result() const
{
    AryPitem items;
    const std::vector<TTreeNode*>& rows = m_grid->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TTreeNode* n = rows[i];
        if (!isTicked(n))
            continue;
        Titem it;
        it.ITEM_CODE = n->text(kItemCode).isEmpty() ? QString::number(i) : n->text(kItemCode);
        it.PARENT_ID = n->text(kParentId).isEmpty() ? QStringLiteral("-1") : n->text(kParentId);
        auto cell = [n, this](TImportRole r) { return n->text(roleIndex(r)).trimmed(); };
        for (const TImportRoleInfo& info : Roles()) {
            if (roleIndex(info.role) < 0)
                continue;
            const QString v = cell(info.role);
            switch (info.role) {
            case TImportRole::编号: it.编号 = v; break;
            case TImportRole::名称: it.名称 = v; break;
            case TImportRole::单位: it.单位 = v; break;
            case TImportRole::工程量:
                it.工程量 = numberText(v);
                // An empty cell (a parent bill, as a rule) leaves the formula empty, not "0".
                it.量计算式 = v.isEmpty() ? QString() : it.工程量;
                break;
            case TImportRole::工程量2: it.工程量2 = numberText(v); break;
            case TImportRole::量计算式: {
                it.量计算式 = v;
                double value = 0;
                if (evalFormula(v, value))
                    it.工程量 = numfmt::FloatToText(value);
                break;
            }
            case TImportRole::综合单价: it.综合单价 = numberText(v); break;
            case TImportRole::代号: it.代号 = v; break;
            case TImportRole::计算公式: it.计算公式 = v; break;
            case TImportRole::暂定类别: it.暂定类别 = v; break;
            case TImportRole::备注: it.备注 = v; break;
            case TImportRole::限价单价: it.限价单价 = numberText(v); break;
            }
        }
        items.push_back(it);
    }
    return items;
}

bool TImportExcel::openWorkbook(const QString& path)
{
    QStringList names;
    QString error;
    if (!TExcelBook::SheetNames(path, names, &error)) {
        TMessageBox::ShowMessage(QStringLiteral("无法读取Excel文件：") + error);
        return false;
    }
    m_path = path;
    m_sheets = names;
    m_current = -1;
    if (names.isEmpty()) {
        clear();
        return true;
    }
    return loadSheet(0);
}

bool TImportExcel::loadSheet(int index)
{
    if (m_path.isEmpty() || index < 0 || index >= m_sheets.size())
        return false;
    std::vector<QStringList> rows;
    std::vector<std::pair<int, int>> noValue;
    QString error;
    if (!TExcelBook::ReadSheet(m_path, index, kSheetColumns, rows, &error, &noValue)) {
        TMessageBox::ShowMessage(QStringLiteral("无法读取Excel文件：") + error);
        return false;
    }
    m_current = index;
    loadRows(rows, noValue);
    return true;
}
