#include "dehs_answers.h"

#include "db/data_file.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <algorithm>
#include <climits>

namespace dehs {

namespace {

QString typeOf(const TSTA_DH_A& r) { return r.HS_TYPE.trimmed().toUpper(); }

QString num(double v) { return numfmt::FloatToText(v); }

// The position within a group: numerically when both are numbers (ORDER_ID is an integer column).
bool orderLess(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const double x = numfmt::TextToFloat(a, &okA);
    const double y = numfmt::TextToFloat(b, &okB);
    if (okA && okB)
        return x < y;
    return a < b;
}

// The class a name begins with when it is numbered in Roman numerals (Ⅰ类土, Ⅱ类土 ...): 1 to
// 12, 0 for any other name.
int romanClass(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const char16_t c = name.at(0).unicode();
    if (c >= u'\u2160' && c <= u'\u216B')
        return int(c - u'\u2160') + 1;
    if (c >= u'\u2170' && c <= u'\u217B')
        return int(c - u'\u2170') + 1;
    return 0;
}

}  // namespace

TDeHsAnswers::TDeHsAnswers(AryPSTA_DH_A& list, TDeHsMode mode) : m_list(list), m_mode(mode)
{
    m_sizeCount = int(m_list.size());
    buildA();
    buildB();
    buildValues();
    m_altTicked.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TDeHsRow& row = m_rows[i];
        if (row.kind != TDeHsRow::GroupB)
            continue;
        const TSTA_DH_A& r = record(row.record());
        std::vector<bool>& ticks = m_altTicked[i];
        ticks.assign(r.RCJlist.size(), false);
        if (ticks.empty())
            continue;
        // The alternative that is the answer is ticked; a fresh record answers the first.
        size_t chosen = 0;
        for (size_t j = 0; j < r.RCJlist.size(); ++j)
            if (r.RCJlist[j].xiao_type == r.b_xiao_type && r.RCJlist[j].xiao_code == QString::number(r.b_xiao_no)) {
                chosen = j;
                break;
            }
        ticks[chosen] = true;
    }
    if (m_mode == TDeHsMode::Apply) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].kind != TDeHsRow::GroupA)
                continue;
            // The soil class ticked at first is the last one in the library's order (the
            // members may be shown in another order, Ⅰ Ⅱ Ⅲ).
            int chosen = -1;
            for (size_t k = 0; k < m_rows[i].records.size(); ++k) {
                const QString& name = record(m_rows[i].records[k]).HS_NAME;
                if (name.contains(QStringLiteral("类")) && name.contains(QStringLiteral("土")) &&
                    (chosen < 0 || m_rows[i].records[k] > m_rows[i].records[size_t(chosen)]))
                    chosen = int(k);
            }
            if (chosen >= 0)
                setTicked(int(i), chosen, true);
        }
    }
}

void TDeHsAnswers::buildA()
{
    // The A conversions in the order of an application list: by group, then by position, so that
    // the members of a group are neighbours whatever order the stored rows were read in.
    std::vector<int> a;
    for (size_t i = 0; i < m_list.size(); ++i)
        if (typeOf(m_list[i]) == QLatin1String("A"))
            a.push_back(int(i));
    std::stable_sort(a.begin(), a.end(), [this](int x, int y) {
        const TSTA_DH_A& p = record(x);
        const TSTA_DH_A& q = record(y);
        if (p.HS_GROUPNAME != q.HS_GROUPNAME)
            return p.HS_GROUPNAME < q.HS_GROUPNAME;
        // Classes numbered Ⅰ, Ⅱ, Ⅲ are offered in that order, whatever order the library stores
        // them in (the soil classes come as Ⅰ, Ⅲ, Ⅱ).
        const int cp = romanClass(p.HS_NAME), cq = romanClass(q.HS_NAME);
        if (cp && cq && cp != cq)
            return cp < cq;
        return orderLess(p.order_id, q.order_id);
    });
    // A group is a run of neighbours with one non-empty group name; a conversion without a group
    // name is an option of its own.
    for (size_t i = 0; i < a.size();) {
        const QString group = record(a[i]).HS_GROUPNAME;
        size_t j = i + 1;
        if (!group.isEmpty())
            while (j < a.size() && record(a[j]).HS_GROUPNAME == group)
                ++j;
        TDeHsRow row;
        row.records.assign(a.begin() + long(i), a.begin() + long(j));
        row.help = record(a[i]).HS_MEMO;
        if (j - i == 1) {
            row.kind = TDeHsRow::CheckA;
            row.caption = record(a[i]).HS_NAME;
        } else {
            row.kind = TDeHsRow::GroupA;
            row.caption = group.left(40);
        }
        m_rows.push_back(std::move(row));
        i = j;
    }
}

void TDeHsAnswers::buildB()
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (typeOf(m_list[i]) != QLatin1String("B"))
            continue;
        TDeHsRow row;
        row.kind = TDeHsRow::GroupB;
        row.caption = m_list[i].HS_NAME;
        row.help = m_list[i].HS_MEMO;
        row.records = {int(i)};
        m_rows.push_back(std::move(row));
    }
}

void TDeHsAnswers::addValue(TDeHsRow::Field field, int record, const QString& caption, const QString& help)
{
    TDeHsRow row;
    row.kind = TDeHsRow::Value;
    row.field = field;
    row.caption = caption;
    row.help = help;
    row.records = {record};
    m_rows.push_back(std::move(row));
}

void TDeHsAnswers::buildValues()
{
    auto transport = [this](int i) {
        const TSTA_DH_A& r = record(i);
        if (!r.K_定额编号.isEmpty())
            addValue(TDeHsRow::K, i, r.K_提示 + QStringLiteral("单位：") + r.K_运输单位, {});
    };
    const int n = int(m_list.size());
    for (int i = 0; i < n; ++i) {
        if (typeOf(record(i)) != QLatin1String("C"))
            continue;
        QString caption = record(i).HS_NAME;
        if (caption.contains(QStringLiteral("增")) && !caption.contains(QStringLiteral("到")))
            caption += QStringLiteral("到");
        addValue(TDeHsRow::C, i, caption, record(i).HS_MEMO);
        transport(i);
    }
    for (int i = 0; i < n; ++i)
        if (typeOf(record(i)) == QLatin1String("D"))
            addValue(TDeHsRow::D, i, record(i).HS_NAME, record(i).HS_MEMO);
    // Only the first E and the first M conversion are asked; the others keep their answers.
    for (int i = 0; i < n; ++i)
        if (typeOf(record(i)) == QLatin1String("E")) {
            addValue(TDeHsRow::E, i, record(i).HS_NAME, record(i).HS_MEMO);
            transport(i);
            break;
        }
    for (int i = 0; i < n; ++i)
        if (typeOf(record(i)) == QLatin1String("M")) {
            addValue(TDeHsRow::M, i, record(i).HS_NAME, record(i).HS_MEMO);
            break;
        }
    int lastG = -1;
    for (int i = 0; i < n; ++i) {
        if (typeOf(record(i)) != QLatin1String("G"))
            continue;
        if (m_mode == TDeHsMode::Apply)
            m_list[size_t(i)].JSLX = QStringLiteral("浮筒管");
        addValue(TDeHsRow::G, i, QStringLiteral("请输入") + record(i).JSLX + QStringLiteral("长度(m)"), record(i).HS_MEMO);
        lastG = i;
    }
    if (m_mode != TDeHsMode::Apply || lastG < 0)
        return;
    // A library quota of pipes asks the shore-pipe length too: a record of its own, copied from
    // the last pipe conversion under the next free number.
    const TSTA_DH_A& g = record(lastG);
    TSTA_DH_A shore;
    shore.Seq_no = g.Seq_no;
    shore.HS_NAME = g.HS_NAME;
    shore.HS_GROUPNAME = g.HS_GROUPNAME;
    shore.HS_TYPE = g.HS_TYPE;
    shore.order_id = g.order_id;
    shore.HS_MEMO = g.HS_MEMO;
    shore.GG_ZT_JX = g.GG_ZT_JX;
    shore.GG_PNG_CODE = g.GG_PNG_CODE;
    shore.GG_PNG_GC = g.GG_PNG_GC;
    qint64 maxNo = 0;
    for (const TSTA_DH_A& r : m_list)
        maxNo = std::max(maxNo, numfmt::ToIntClamped(numfmt::TextToFloat(r.HS_NO), 0, 1'000'000'000));
    shore.HS_NO = QString::number(maxNo + 1);
    shore.JSLX = QStringLiteral("岸管");
    m_list.push_back(std::move(shore));
    const int added = int(m_list.size()) - 1;
    addValue(TDeHsRow::G, added, QStringLiteral("请输入") + record(added).JSLX + QStringLiteral("长度(m)"),
             record(added).HS_MEMO);
}

QString TDeHsAnswers::startText(int row) const
{
    const TDeHsRow& r = m_rows[size_t(row)];
    if (r.kind != TDeHsRow::Value)
        return {};
    const TSTA_DH_A& rec = record(r.record());
    switch (r.field) {
    case TDeHsRow::C:
    case TDeHsRow::M:
        return num(rec.c_Lr);
    case TDeHsRow::D:
        return num(rec.d_lr);
    case TDeHsRow::E:
        return num(rec.e_lr);
    case TDeHsRow::G:
        // A library quota asks the lengths afresh; a stored row shows what it holds.
        return m_mode == TDeHsMode::Apply ? QString() : num(rec.G_lr);
    case TDeHsRow::K:
    case TDeHsRow::NoField:
        break;
    }
    return {};
}

TDeHsLeave TDeHsAnswers::leave(int row, const QString& text)
{
    TDeHsLeave out;
    out.text = text;
    const TDeHsRow& r = m_rows[size_t(row)];
    if (r.kind != TDeHsRow::Value)
        return out;
    TSTA_DH_A& rec = m_list[size_t(r.record())];
    const double v = TPublicVar::StrToFloat(text);
    switch (r.field) {
    case TDeHsRow::C:
    case TDeHsRow::M:
        rec.c_Lr = v;
        break;
    case TDeHsRow::K:
        rec.K_Lr = v;
        break;
    case TDeHsRow::E:
        rec.e_lr = v;
        break;
    case TDeHsRow::G:
        rec.G_lr = v;
        break;
    case TDeHsRow::D:
        // A linear conversion is capped by its maximum; one without a maximum (empty or 0) has
        // no cap, or its own default answer would be refused.
        if (rec.DD_XS_DJLX == 0 && rec.DD_XS_ZDZ != 0 && v > rec.DD_XS_ZDZ) {
            out.refused = true;
            out.message = QStringLiteral("不能大余'") + num(rec.DD_XS_ZDZ) + QStringLiteral("'");
            out.text = num(rec.DD_JISHU);
            rec.d_lr = rec.DD_JISHU;
        } else {
            rec.d_lr = v;
        }
        break;
    case TDeHsRow::NoField:
        break;
    }
    return out;
}

void TDeHsAnswers::setTicked(int row, int member, bool on)
{
    const TDeHsRow& r = m_rows[size_t(row)];
    if (r.kind != TDeHsRow::CheckA && r.kind != TDeHsRow::GroupA)
        return;
    if (member < 0 || member >= int(r.records.size()))
        return;
    if (on && r.kind == TDeHsRow::GroupA)
        for (int other : r.records)
            m_list[size_t(other)].A_chk = false;
    m_list[size_t(r.records[size_t(member)])].A_chk = on;
}

bool TDeHsAnswers::ticked(int row, int member) const
{
    const TDeHsRow& r = m_rows[size_t(row)];
    if (member < 0 || member >= int(r.records.size()))
        return false;
    return record(r.records[size_t(member)]).A_chk;
}

void TDeHsAnswers::clickAlternative(int row, int alternative, bool checked)
{
    const TDeHsRow& r = m_rows[size_t(row)];
    if (r.kind != TDeHsRow::GroupB)
        return;
    std::vector<bool>& ticks = m_altTicked[size_t(row)];
    if (alternative < 0 || alternative >= int(ticks.size()))
        return;
    if (checked)
        std::fill(ticks.begin(), ticks.end(), false);
    ticks[size_t(alternative)] = checked;
    TSTA_DH_A& rec = m_list[size_t(r.record())];
    const TDe_GLJ& alt = rec.RCJlist[size_t(alternative)];
    rec.b_xiao_type = alt.xiao_type;
    rec.b_xiao_no = int(numfmt::ToIntClamped(numfmt::TextToFloat(alt.xiao_code), INT_MIN, INT_MAX));
}

bool TDeHsAnswers::alternativeTicked(int row, int alternative) const
{
    const std::vector<bool>& ticks = m_altTicked[size_t(row)];
    return alternative >= 0 && alternative < int(ticks.size()) && ticks[size_t(alternative)];
}

QString TDeHsAnswers::alternativeHint(int row, int alternative) const
{
    const TDe_GLJ& alt = record(m_rows[size_t(row)].record()).RCJlist[size_t(alternative)];
    return alt.xiao_type + QStringLiteral(":") + alt.xiao_code;
}

QSize TDeHsAnswers::windowSize() const
{
    int alternatives = 0;
    int maxJ = 0;
    for (int i = 0; i < m_sizeCount; ++i) {
        const TSTA_DH_A& r = record(i);
        const bool isA = typeOf(r) == QLatin1String("A");
        if (typeOf(r) == QLatin1String("B"))
            alternatives += int(r.RCJlist.size());
        const int len = int(r.HS_NAME.size());
        const int w = m_mode == TDeHsMode::Apply ? 8 * len + (isA ? 0 : 100) : 12 * len + (isA ? 0 : 250);
        maxJ = std::max(maxJ, w);
    }
    const int h = m_sizeCount * 33 + 22 * alternatives + 90;
    if (m_mode == TDeHsMode::Apply)
        return {std::clamp(maxJ + 300, 650, 750), std::clamp(h, 360, 550)};
    return {std::clamp(maxJ + 200, 650, 800), std::clamp(h + 40, 350, 600)};
}

const QStringList& TDeHsAnswers::UnitMultiples()
{
    static const QStringList items = {
        QStringLiteral("1"),         QStringLiteral("0.1"),        QStringLiteral("0.01"),
        QStringLiteral("0.001"),     QStringLiteral("0.0001"),     QStringLiteral("0.00001"),
        QStringLiteral("0.000001"),  QStringLiteral("0.0000001"),  QStringLiteral("0.00000001"),
        QStringLiteral("100000"),    QStringLiteral("10000"),      QStringLiteral("1000"),
        QStringLiteral("100"),       QStringLiteral("10")};
    return items;
}

int TDeHsAnswers::UnitMultipleIndex(double dwxs)
{
    const double v = TPublicVar::RoundFloat(dwxs, 10);
    const QStringList& items = UnitMultiples();
    for (int i = 0; i < items.size(); ++i)
        if (TPublicVar::RoundFloat(TPublicVar::StrToFloat(items[i]), 10) == v)
            return i;
    return -1;
}

double TDeHsAnswers::UnitMultipleAnswer(int index, double stored)
{
    if (index < 0 || index >= UnitMultiples().size())
        return stored;
    return TPublicVar::RoundFloat(TPublicVar::StrToFloat(UnitMultiples()[index]), 10);
}

double TDeHsAnswers::FactorAnswer(const QString& text)
{
    return TPublicVar::RoundFloat(TPublicVar::StrToFloat(text), 10);
}

bool Num_check(const QString& text, int caret, QChar key, bool zhensuOnly, bool zhengzhensu)
{
    const char16_t u = key.unicode();
    if (u == u'\b' || (u >= u'0' && u <= u'9'))
        return true;
    if (u == u'.')
        return !zhensuOnly && !text.contains(QLatin1Char('.'));
    if (u == u'+' || u == u'-')
        return !zhengzhensu && caret == 0 && !text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('-'));
    return false;
}

bool Num_checkPaste(const QString& clipboard)
{
    bool ok = false;
    numfmt::TextToFloat(clipboard.trimmed(), &ok);
    return ok && !clipboard.trimmed().isEmpty();
}

std::vector<TDeHsRatio> LoadRatios(db::Connection& conn, const QString& item_code, const QString& id)
{
    std::vector<TDeHsRatio> out;
    db::DataSet ds;
    TPublicVar::GetDataSet(
        conn,
        QStringLiteral(" select  a.ITEM_CODE,a.ID,A.KEY_CODE,A.DE_NO,A.XIAO_CODE,A.XIAO_TYPE,定额稳定土配合比,稳定土配合比,"
                       "B.编号,b.名称  from 清单定额人材机 a inner join 人材机代码 b  on (a.project_code=b.project_code and "
                       "a.de_no=b.de_no and a.xiao_code=b.xiao_code and a.xiao_type=b.xiao_type)  where a.item_code=? and "
                       "a.ID=? and ifnull(定额稳定土配合比,0)<>0 order by a.ORDER_ID,a.KEY_CODE"),
        &ds, {item_code, id});
    for (int i = 0; i < ds.rowCount(); ++i) {
        TDeHsRatio r;
        r.ITEM_CODE = ds.value(i, 0).toString();
        r.ID = ds.value(i, 1).toString();
        r.KEY_CODE = ds.value(i, 2).toString();
        r.DE_NO = ds.value(i, 3).toString();
        r.XIAO_CODE = ds.value(i, 4).toString();
        r.XIAO_TYPE = ds.value(i, 5).toString();
        r.定额配合比 = TPublicVar::StrToFloat(ds.value(i, 6).toString());
        r.调整后配合比 = TPublicVar::StrToFloat(ds.value(i, 7).toString());
        r.编号 = ds.value(i, 8).toString();
        r.名称 = ds.value(i, 9).toString();
        out.push_back(std::move(r));
    }
    return out;
}

bool SaveRatios(db::Connection& conn, const std::vector<TDeHsRatio>& rows)
{
    if (rows.empty())
        return true;
    try {
        db::Transaction t(conn);
        for (const TDeHsRatio& r : rows)
            conn.exec(QStringLiteral("update 清单定额人材机 set 稳定土配合比=? where item_code=? AND ID=? AND key_code=?"),
                      {r.调整后配合比, r.ITEM_CODE, r.ID, r.KEY_CODE});
        t.commit();
        return true;
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("保存配合比失败：") + db::plainText(e));
        return false;
    }
}

bool BalanceRatios(std::vector<double>& ratios, int edited)
{
    const int n = int(ratios.size());
    if (n < 2 || edited < 0 || edited >= n)
        return true;
    double sum = 0;
    for (double r : ratios)
        sum += r;
    const int target = edited == n - 1 ? n - 2 : edited + 1;
    const double balanced = TPublicVar::RoundFloat(ratios[size_t(target)] + (100 - sum), 10);
    // A negative share of a material would lower the price of the mix: such a ratio is refused.
    if (ratios[size_t(edited)] < 0 || balanced < 0)
        return false;
    ratios[size_t(target)] = balanced;
    return true;
}

}  // namespace dehs
