/*
 * Keeps an INI file as its list of lines: lookups find the section header, then the key within it,
 * and Write changes or inserts a single line, so everything else is saved as it was read. Only the
 * constructor and Save touch the disk; Save replaces the whole file through QSaveFile.
 */
#include "inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace {
// The name is trimmed too, so " [ Main ] " names section "Main".
bool isSectionLine(const QString &line, QString *name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}
} // namespace

IniFileError::IniFileError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(path, reason).toStdString()), m_path(path),
      m_reason(reason)
{
}

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile f(m_path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_readError = f.errorString();
        return;
    }
    m_exists = true;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd())
        m_lines << in.readLine();
}

int IniFile::sectionStart(const QString &section) const
{
    QString name;
    // The first header with the name wins; keys under a later header of the same name are never
    // found.
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int start) const
{
    int i = start + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i]))
        ++i;
    return i;
}

int IniFile::keyLine(const QString &section, const QString &key) const
{
    const int start = sectionStart(section);
    if (start < 0)
        return -1;
    const int end = sectionEnd(start);
    for (int i = start + 1; i < end; ++i) {
        const QString &l = m_lines[i];
        // Lines without "=" and comments starting with ";" are skipped; the key ends at the first
        // "=", so "a = b=c" has key "a" and value "b=c".
        const qsizetype eq = l.indexOf(u'=');
        if (eq < 0 || l.trimmed().startsWith(u';'))
            continue;
        if (l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::Read(const QString &section, const QString &key) const
{
    const int i = keyLine(section, key);
    if (i < 0)
        return std::nullopt;
    const QString &l = m_lines[i];
    return l.mid(l.indexOf(u'=') + 1).trimmed();
}

void IniFile::Write(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + value;
    const int i = keyLine(section, key);
    if (i >= 0) {
        m_lines[i] = line;
        return;
    }
    int start = sectionStart(section);
    if (start < 0) {
        m_lines << (u'[' + section + u']');
        start = int(m_lines.size()) - 1;
    }
    // After the section's last key, before any blank lines that close it.
    int end = sectionEnd(start);
    // Header at 0, keys at 1 and 2, blanks at 3 and 4, next header at 5: sectionEnd gives 5, the
    // loop steps back to 3, and the key goes in at 3, ahead of the blanks.
    while (end - 1 > start && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
}

void IniFile::Save() const
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw IniFileError(m_path, f.errorString());
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString &l : m_lines)
        out << l << '\n';
    out.flush();
    if (!f.commit())
        throw IniFileError(m_path, f.errorString());
}
