#pragma once
// A small UTF-8 ini reader and writer. Sections and keys match without regard to case, Chinese
// keys are written as they are, and the order of the file is kept on write.

#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    explicit IniFile(const QString& path);

    bool load();  // false when the file is missing or unreadable (then empty)
    // Writes through a temporary file renamed into place; false (file unchanged) on failure.
    bool save() const;

    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    bool contains(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void removeKey(const QString& section, const QString& key);

    // One-shot helpers used by TPublicVar.
    static QString read(const QString& path, const QString& section, const QString& key);
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value);

private:
    struct Entry {
        QString key;
        QString value;
        QString raw;  // comment or blank line when key is empty
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    std::vector<Section> m_sections;  // the first one (empty name) holds lines before any section
};
