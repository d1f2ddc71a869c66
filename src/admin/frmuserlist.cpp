/*
 * Users list on the shared list window. New and edit open the user dialog, write through
 * InsertUser or UpdateUser, then reload positioned on the user's id. Deletion refuses the current
 * user and id 1, and a refusal of id 1 sets m_keepPosition so that the next reload does nothing.
 */
#include "frmuserlist.h"
#include "frmuser.h"
#include "userdata.h"

#include "programstate.h"
#include "uiseam.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// Hashing a password takes a noticeable moment.
struct WaitCursor {
    // The override cursor is set only when the running application is a QApplication; m_on records
    // that, so the destructor restores only a cursor the constructor set.
    explicit WaitCursor(bool on) : m_on(on && qobject_cast<QApplication *>(QCoreApplication::instance()))
    {
        if (m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }
    bool m_on;
};

UserFields fieldsOf(const TUserForm &card)
{
    return {card.edtDescription->text(), card.edtLogin->text(), card.edtPwd->text()};
}

} // namespace

TUserListForm::TUserListForm(QWidget *parent) : TRefListForm(UserBook(), parent)
{
    GetRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"));
}

void TUserListForm::newRecord()
{
    TUserForm card(this);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const UserFields typed = fieldsOf(card);
    qint64 id = 0;
    {
        // The braces end the wait before the reload, and the destructor restores the cursor even
        // when InsertUser throws; an empty password means no hashing and so no wait cursor.
        WaitCursor wait(!typed.password.isEmpty());
        id = InsertUser(typed);
    }
    reload(id);
}

void TUserListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    // The old password is empty, so UserChanged sees a password change only when one was typed;
    // when no field changed, editRecord returns without a write or a reload.
    const UserFields old{rows().text(row, QStringLiteral("DESCRIPTION")), ReadUserLogin(id), QString()};
    TUserForm card(this);
    card.UserID = id;
    card.edtDescription->setText(old.name);
    card.edtLogin->setText(old.login);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const UserFields typed = fieldsOf(card);
    if (!UserChanged(old, typed))
        return;
    {
        WaitCursor wait(!typed.password.isEmpty());
        UpdateUser(id, old, typed);
    }
    reload(id);
}

bool TUserListForm::deleteAllowed(qint64 id)
{
    if (id == state().CurrentUserID)
        return false;
    return TRefListForm::deleteAllowed(id);
}

void TUserListForm::deleteRecord(qint64 id)
{
    if (id == 1) {
        ui().message(this, UiText(QStringLiteral("Пользователь является администратором системы !!!"),
                                  QStringLiteral("This is system administrator !!!")));
        m_keepPosition = true;
        return;
    }
    DeleteUser(id);
}

void TUserListForm::reload(qint64 id)
{
    // A refused deletion leaves the list where it was.
    if (m_keepPosition) {
        // The flag is cleared first, so only the one reload that follows a refusal is skipped.
        m_keepPosition = false;
        return;
    }
    TRefListForm::reload(id);
}
