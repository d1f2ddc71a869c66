/*
 * Builds paths in the current directory, always adding a trailing slash before the name.
 */
#include "workingfolder.h"

#include <QDir>

QString WorkingFolder()
{
    QString folder = QDir::currentPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString WorkingFilePath(const QString &fileName)
{
    return WorkingFolder() + fileName;
}
