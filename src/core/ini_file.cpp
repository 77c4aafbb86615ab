#include "ini_file.h"

#include "atomic_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

IniFile::IniFile(const QString& path) : m_path(path) {}

bool IniFile::load()
{
    m_sections.clear();
    m_sections.push_back({QString(), {}});
    m_gb18030 = false;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(data);  // decoding happens on conversion to text
        m_gb18030 = utf8.hasError();
    }
    // '\n' never occurs inside a GB18030 character, so the lines split the same in both.
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray bytes = lines[i];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (i == lines.size() - 1 && bytes.isEmpty())
            break;
        QStringDecoder dec = m_gb18030 ? QStringDecoder("GB18030", QStringDecoder::Flag::Stateless)
                                       : QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = dec.decode(bytes);
        // A line that does not come back to the same bytes is not text in this code page.
        bool undecodable = dec.hasError();
        if (!undecodable && m_gb18030) {
            QStringEncoder enc("GB18030");
            undecodable = QByteArray(enc.encode(line)) != bytes;
        }
        if (undecodable) {
            m_sections.back().entries.push_back({QString(), QString(), QString(), bytes});
            continue;
        }
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            m_sections.push_back({t.mid(1, t.size() - 2).trimmed(), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) {
            m_sections.back().entries.push_back({QString(), QString(), line, {}});
            continue;
        }
        m_sections.back().entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), QString(), {}});
    }
    return true;
}

bool IniFile::save(QString* error) const
{
    QStringEncoder enc = m_gb18030 ? QStringEncoder("GB18030") : QStringEncoder(QStringEncoder::Utf8);
    QByteArray out;
    for (const auto& s : m_sections) {
        if (s.name.isEmpty() && s.entries.empty())
            continue;
        if (!s.name.isEmpty())
            out += QByteArray(enc.encode(QLatin1Char('[') + s.name + QStringLiteral("]\n")));
        for (const auto& e : s.entries) {
            if (e.key.isEmpty() && !e.undecoded.isEmpty())
                out += e.undecoded + '\n';
            else
                out += QByteArray(
                    enc.encode((e.key.isEmpty() ? e.raw : e.key + QLatin1Char('=') + e.value) + QLatin1Char('\n')));
        }
    }
    return TAtomicFile::WriteFile(m_path, out, error);
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (auto& s : m_sections)
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    if (m_sections.empty())
        m_sections.push_back({QString(), {}});
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries)
        if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    // Keep trailing blank lines after the new key.
    auto it = s->entries.end();
    while (it != s->entries.begin() && (it - 1)->key.isEmpty() && (it - 1)->undecoded.isEmpty() &&
           (it - 1)->raw.trimmed().isEmpty())
        --it;
    s->entries.insert(it, {key, value, QString(), {}});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section))
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
            if (!it->key.isEmpty() && it->key.compare(key, Qt::CaseInsensitive) == 0) {
                s->entries.erase(it);
                return;
            }
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto& s : m_sections)
        if (!s.name.isEmpty())
            out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (!e.key.isEmpty())
                out << e.key;
    return out;
}

QString IniFile::read(const QString& path, const QString& section, const QString& key)
{
    IniFile f(path);
    f.load();
    return f.value(section, key);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value,
                    QString* error)
{
    // A file that exists but cannot be read is not rewritten: it would lose every other key.
    IniFile f(path);
    if (!f.load() && QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("无法读取文件：") + path;
        return false;
    }
    f.setValue(section, key, value);
    return f.save(error);
}
