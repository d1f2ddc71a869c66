#pragma once
// A small INI file kept line by line, so that a write changes only the keys
// it writes: keys and sections this program does not know, comments, key
// order and blank lines survive unchanged. Section and key names match
// without regard to case; the text is UTF-8.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The file could not be written. what() is "Cannot write "<path>": <reason>";
// callers with texts of their own build them from path() and reason().
class IniFileError : public std::runtime_error {
public:
    IniFileError(const QString &path, const QString &reason);
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

class IniFile {
public:
    // Reads the file; a missing or unreadable file reads as an empty one
    // (ReadError() tells the second from the first).
    explicit IniFile(QString path);
    // The file was there and could be read.
    bool Exists() const { return m_exists; }
    // Why a file that is there could not be read; empty otherwise.
    const QString &ReadError() const { return m_readError; }
    // The value as stored, blanks around it removed; nothing when the key or
    // the section is missing.
    std::optional<QString> Read(const QString &section, const QString &key) const;
    // Replaces the key's value in place, or appends the key to its section
    // (the section is appended when missing).
    void Write(const QString &section, const QString &key, const QString &value);
    // Writes the whole file at once (a failed write leaves the old file as
    // it was); throws IniFileError when it cannot.
    void Save() const;

private:
    int sectionStart(const QString &section) const;
    int sectionEnd(int start) const;
    int keyLine(const QString &section, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    bool m_exists = false;
    QString m_readError;
};
