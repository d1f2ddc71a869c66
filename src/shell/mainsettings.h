#pragma once
// "settings.ini": the main window's settings, section "MainForm", kept by
// IniFile (src/core/inifile.h) so that other keys survive a write.
#include <QString>
#include <stdexcept>

// A settings value that is not a whole number: the reader stops there.
class TSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole decimal number with an optional sign, as the settings reader
// accepts it; throws TSettingsError with the text shown to the user.
int SettingsInt(const QString &value);
