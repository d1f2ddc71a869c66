/*
 * Keeps the main window's settings in an INI file held as a list of its lines. TIniFile loads
 * every line when constructed and finds a key by scanning from its section header up to the next
 * header. Write changes that list only in memory; Save then writes every line back. SettingsInt
 * turns a stored value into an int. The two readers return early when the file is absent, and the
 * writer sets only its own keys in the "MainForm" section.
 */
#include "mainsettings.h"
#include "frmmain.h"
#include "programstate.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QSpinBox>
#include <QStringConverter>
#include <QTextStream>

namespace {
const QString kSection = QStringLiteral("MainForm");
// The number of grid columns whose widths are stored, under the keys GridCol0 to GridCol15.
constexpr int kJournalColumns = 16;

// A trimmed line that starts with '[' and ends with ']' is a header, and its name is trimmed too,
// so "  [ MainForm ] " gives "MainForm".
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

// The file is read as UTF-8. When it cannot be opened, m_exists stays false and m_lines stays
// empty, so Read finds nothing and Save writes only the lines that Write added.
TIniFile::TIniFile(QString path) : m_path(std::move(path))
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_exists = true;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd())
        m_lines << in.readLine();
}

bool TIniFile::Exists() const
{
    return m_exists;
}

// Section names are compared without case, and the first matching header wins, so a second section
// of the same name is never reached.
int TIniFile::sectionStart(const QString &section) const
{
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the index of the next header, or m_lines.size() for the last section, which is one past
// the section's last line.
int TIniFile::sectionEnd(int start) const
{
    int i = start + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i]))
        ++i;
    return i;
}

// Lines without '=' and lines starting with ';' are skipped. The key is the text before the first
// '=', trimmed and compared without case, so "gridcol0 = 80" matches "GridCol0". The first match
// wins.
int TIniFile::keyLine(const QString &section, const QString &key) const
{
    const int start = sectionStart(section);
    if (start < 0)
        return -1;
    const int end = sectionEnd(start);
    for (int i = start + 1; i < end; ++i) {
        const QString &l = m_lines[i];
        const qsizetype eq = l.indexOf(u'=');
        if (eq < 0 || l.trimmed().startsWith(u';'))
            continue;
        if (l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> TIniFile::Read(const QString &section, const QString &key) const
{
    const int i = keyLine(section, key);
    if (i < 0)
        return std::nullopt;
    const QString &l = m_lines[i];
    // Everything after the first '=' is the value, so "a=b=c" gives "b=c", and "Key=" gives an
    // empty string rather than nothing.
    return l.mid(l.indexOf(u'=') + 1).trimmed();
}

void TIniFile::Write(const QString &section, const QString &key, const QString &value)
{
    // The line is written without spaces around '=', so replacing a key drops the spacing its old
    // line had.
    const QString line = key + u'=' + value;
    const int i = keyLine(section, key);
    if (i >= 0) {
        m_lines[i] = line;
        return;
    }
    int start = sectionStart(section);
    if (start < 0) {
        // A missing section is added at the end of the file, with no blank line before its header.
        m_lines << (u'[' + section + u']');
        start = int(m_lines.size()) - 1;
    }
    // After the section's last key, before any blank lines that close it.
    int end = sectionEnd(start);
    // For example, with the header at 3, a key at 4, a blank line at 5 and the next header at 6,
    // end moves from 6 to 5. The key is inserted at 5 and the blank line stays before the next
    // header. The test end - 1 > start keeps the insertion below the header.
    while (end - 1 > start && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
}

void TIniFile::Save() const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(m_path, f.errorString()).toStdString());
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString &l : m_lines)
        out << l << '\n';
    out.flush();
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(m_path, f.errorString()).toStdString());
}

// Empty text, or text with a space inside it, is rejected without trying toInt. The base is fixed
// at 10, so "0x10" fails. The message quotes the value as given, before trimming.
int SettingsInt(const QString &value)
{
    const QString t = value.trimmed();
    bool ok = false;
    int v = 0;
    if (!t.isEmpty() && !t.contains(u' '))
        v = t.toInt(&ok, 10);
    if (!ok)
        throw TSettingsError(QStringLiteral("\"%1\" is not a valid integer value").arg(value).toStdString());
    return v;
}

// ---- The main window's reader and writer ------------------------------------

void TMainForm::SetGridColumnWidth()
{
    const TIniFile ini(SettingsFileName);
    if (!ini.Exists())
        return;
    // Missing or empty keys leave a column's width as it is. A value that is not a number throws
    // out of this method, and the columns after it are not set.
    for (int i = 0; i < kJournalColumns; ++i) {
        const auto v = ini.Read(kSection, QStringLiteral("GridCol%1").arg(i));
        if (v && !v->isEmpty())
            JournalPage->SetColumnWidth(i, SettingsInt(*v));
    }
    const auto show = ini.Read(kSection, QStringLiteral("ShowAccountInList"));
    if (show && !show->isEmpty())
        CheckBoxShowAccountColumn->setChecked(SettingsInt(*show) == 1);
}

void TMainForm::ReadShowSettings()
{
    const TIniFile ini(SettingsFileName);
    if (!ini.Exists())
        return;
    // Only the text "1" shows these actions, so "01" does not. A missing key reads as an empty
    // string, and nothing here hides the actions again.
    if (ini.Read(kSection, QStringLiteral("Export")).value_or(QString()) == QLatin1String("1")) {
        Action(QStringLiteral("ActionSaveToXML"))->setVisible(true);
        Action(QStringLiteral("ActionLoadFromXML"))->setVisible(true);
        if (auto *sep = itmService->findChild<QAction *>(QStringLiteral("itmSepService")))
            sep->setVisible(true);
    }
    if (ini.Read(kSection, QStringLiteral("RateDigit")).value_or(QString()) == QLatin1String("1"))
        state().RateDecimals = 8;
    const auto size = ini.Read(kSection, QStringLiteral("GridFontSize"));
    if (size && !size->isEmpty()) {
        edtGridFontSize->setValue(SettingsInt(*size));
        // The field holds 8 to 24; a value outside becomes the nearest bound.
        state().GridFontSize = edtGridFontSize->value();
        state().GridRowHeight = state().GridFontSize + 10;
    }
    // This runs even without a GridFontSize key, using the metrics already in the state. A stored
    // size of 12 gives a row height of 22.
    ApplyGridMetrics(state().GridFontSize, state().GridRowHeight);
}

void TMainForm::SaveSettingsToIniFile()
{
    // The existing file is read first, so other sections and keys such as Export and RateDigit
    // keep their lines. Save's exception leaves this method.
    TIniFile ini(SettingsFileName);
    for (int i = 0; i < kJournalColumns; ++i)
        ini.Write(kSection, QStringLiteral("GridCol%1").arg(i), QString::number(JournalPage->ColumnWidth(i)));
    ini.Write(kSection, QStringLiteral("ShowAccountInList"),
              CheckBoxShowAccountColumn->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.Write(kSection, QStringLiteral("GridFontSize"), QString::number(edtGridFontSize->value()));
    ini.Save();
}
