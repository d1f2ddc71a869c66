#pragma once
// "settings.ini": a small INI file kept line by line, so that a write
// changes only the keys it writes and leaves every other line, key order and
// section where it was.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

class TIniFile {
public:
    explicit TIniFile(QString path);
    bool Exists() const;
    // The value as stored, blanks around it removed; nothing when the key or
    // the section is missing.
    std::optional<QString> Read(const QString &section, const QString &key) const;
    // Replaces the key's value in place, or appends the key to its section
    // (the section is appended when missing).
    void Write(const QString &section, const QString &key, const QString &value);
    // Writes the file; throws std::runtime_error when it cannot.
    void Save() const;

private:
    int sectionStart(const QString &section) const;
    int sectionEnd(int start) const;
    int keyLine(const QString &section, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    bool m_exists = false;
};

// A settings value that is not a whole number: the reader stops there.
class TSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole decimal number with an optional sign, as the settings reader
// accepts it; throws TSettingsError with the text shown to the user.
int SettingsInt(const QString &value);
