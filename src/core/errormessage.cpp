#include "errormessage.h"
#include "connectionlost.h"
#include "dbbackend.h"
#include "dberror.h"
#include "language.h"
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

namespace {

// A key clash: a key the server's generator gave is already taken (the
// generator was put back by hand, rows were copied in with their keys).
// The booking is left as it was, so the user may simply try again.
QString KeyClashMessage()
{
    return UiText(QStringLiteral("Запись не сохранена: ключ новой строки уже занят другой строкой базы данных. "
                                 "Ничего не записано. Если это повторяется, сообщите администратору."),
                  QStringLiteral("Nothing was written: the key of the new row is already held by another row of "
                                 "the database. If this happens again, tell the administrator."));
}

[[maybe_unused]] const bool g_keyClashWordingRegistered = (SetKeyClashWording(&KeyClashMessage), true);

} // namespace
