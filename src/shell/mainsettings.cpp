/*
 * Reads and writes the main window's settings in the "MainForm" section: journal column widths,
 * the account-column switch, grid font size, and the Export and RateDigit switches. SettingsInt
 * parses each numeric value and throws on bad text, so one bad value stops a reader part-way, with
 * earlier values already applied. A missing file or an empty value leaves the widgets as built.
 */
#include "mainsettings.h"
#include "frmmain.h"
#include "inifile.h"
#include "programstate.h"

#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {
const QString kSection = QStringLiteral("MainForm");
// Equals the journal's column count in mainlayout.cpp; the keys run GridCol0 to GridCol15.
constexpr int kJournalColumns = 16;
} // namespace

// Trims the text, rejects any inner space, then parses base 10. For example, " -12 " gives -12,
// while "1 2", "" and text beyond the int range all throw. The message quotes the untrimmed value.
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
    const IniFile ini(SettingsFileName);
    if (!ini.Exists())
        return;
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
    const IniFile ini(SettingsFileName);
    if (!ini.Exists())
        return;
    // Compares the raw text, so only a literal "1" shows the XML commands; " 1" does not. No value
    // here hides them.
    if (ini.Read(kSection, QStringLiteral("Export")).value_or(QString()) == QLatin1String("1")) {
        Action(QStringLiteral("ActionSaveToXML"))->setVisible(true);
        Action(QStringLiteral("ActionLoadFromXML"))->setVisible(true);
        if (auto *sep = itmService->findChild<QAction *>(QStringLiteral("itmSepService")))
            sep->setVisible(true);
    }
    // Any other value leaves RateDecimals as it was.
    if (ini.Read(kSection, QStringLiteral("RateDigit")).value_or(QString()) == QLatin1String("1"))
        state().RateDecimals = 8;
    const auto size = ini.Read(kSection, QStringLiteral("GridFontSize"));
    if (size && !size->isEmpty()) {
        // The stored column widths belong to the stored size: applied
        // below as they are, not refitted as a user's change would be.
        const QSignalBlocker quiet(edtGridFontSize);
        edtGridFontSize->setValue(SettingsInt(*size));
        // The field holds 8 to 24; a value outside becomes the nearest bound.
        state().GridFontSize = edtGridFontSize->value();
        // Row height follows the clamped font size; for example, 30 is clamped to 24, giving a
        // height of 34.
        state().GridRowHeight = state().GridFontSize + 10;
    }
    // Runs even without a stored size, applying whatever the program state already holds.
    ApplyGridMetrics(state().GridFontSize, state().GridRowHeight);
}

void TMainForm::SaveSettingsToIniFile()
{
    // Writes only the widths, the switch and the font size; Export and RateDigit are read here but
    // never written.
    IniFile ini(SettingsFileName);
    for (int i = 0; i < kJournalColumns; ++i)
        ini.Write(kSection, QStringLiteral("GridCol%1").arg(i), QString::number(JournalPage->ColumnWidth(i)));
    ini.Write(kSection, QStringLiteral("ShowAccountInList"),
              CheckBoxShowAccountColumn->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.Write(kSection, QStringLiteral("GridFontSize"), QString::number(edtGridFontSize->value()));
    ini.Save();
}
