#pragma once
// A small ini reader and writer. Sections and keys match without regard to case, Chinese keys
// are written as they are, and the order of the file is kept on write.
// Files are UTF-8; a file that is not valid UTF-8 was written by the earlier platform in the
// system code page and is read as GB18030 (a superset of GBK) and written back in it, so that
// both programs keep reading it. A line that cannot be decoded is kept byte for byte.

#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    explicit IniFile(const QString& path);

    bool load();  // false when the file is missing or unreadable (then empty)
    // Writes the whole file at once, all or nothing; false (file unchanged) with the reason.
    bool save(QString* error = nullptr) const;

    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool contains(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void removeKey(const QString& section, const QString& key);

    // One-shot helpers used by TPublicVar.
    static QString read(const QString& path, const QString& section, const QString& key);
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error = nullptr);

private:
    struct Entry {
        QString key;
        QString value;
        QString raw;  // comment or blank line when key is empty
        QByteArray undecoded;  // a line that could not be decoded, kept as it was
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    bool m_gb18030 = false;  // the file was read in the earlier platform's code page
    std::vector<Section> m_sections;  // the first one (empty name) holds lines before any section
};
