#pragma once
// The working folder: the folder the program is started in. "data.db3",
// "settings.ini", "tobrix.ini", "connection.ini", the templates of "Reports"
// and every exported document live there. Nothing is written beside the
// executable: an installed program's folder is not writable, and it would
// be one file for every user of the computer.
#include <QString>

// Absolute, with a trailing separator.
QString WorkingFolder();
QString WorkingFilePath(const QString &fileName);
