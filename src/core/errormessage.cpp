#include "errormessage.h"
#include "connectionlost.h"
#include "dberror.h"
#include "filewrite.h"
#include "uiseam.h"

void ShowErrorMessage(const std::exception &e, const QString &command)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        if (db->connectionLost())
            ShowConnectionLostMessage(*db, command);
        else
            ShowErrorMessage(db->text());
    } else if (const auto *file = dynamic_cast<const FileError *>(&e)) {
        ShowErrorMessage(file->text());
    } else {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    }
}

void ShowErrorMessage(const QString &text)
{
    if (hasUi())
        ui().message(nullptr, text, UiSeam::Icon::Error);
}
