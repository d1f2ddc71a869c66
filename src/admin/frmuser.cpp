/*
 * Builds the user dialog: full name, login and password in a group box, with OK and Cancel. Each
 * field's input is capped in bytes. The caller sets UserID before exec. The show handler then
 * locks the login and password for user 1, applies English texts when that language is current,
 * and for an existing user explains what an empty password means.
 */
#include "frmuser.h"

#include "frmbuttons.h"
#include "frmrefcard.h"
#include "programstate.h"
#include "qttextlimit.h"
#include "userdata.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TUserForm::TUserForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(QStringLiteral("Пользователь"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    // Labels and edits are parented to the group box, whose grid layout places them.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, GroupBox);
        l->setObjectName(QString::fromLatin1(name));
        MakeBlue(l);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(GroupBox);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    lblDescription = label("lblDescription", QStringLiteral("ФИО:"));
    edtDescription = edit("edtDescription");
    lblLogin = label("lblLogin", QStringLiteral("Логин:"));
    edtLogin = edit("edtLogin");
    lblPwd = label("lblPwd", QStringLiteral("Пароль:"));
    edtPwd = edit("edtPwd");
    LimitTextBytes(edtDescription, StoredNameBytes());
    LimitTextBytes(edtLogin, LoginBytes());
    LimitTextBytes(edtPwd, kPasswordBytes);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    lblDescription->setBuddy(edtDescription);
    lblLogin->setBuddy(edtLogin);
    lblPwd->setBuddy(edtPwd);

    // The grid sits inside the group box; column 1 stretches so the edits take the width the
    // labels leave.
    auto *fields = new QGridLayout(GroupBox);
    fields->setVerticalSpacing(4);
    fields->addWidget(lblDescription, 0, 0);
    fields->addWidget(edtDescription, 0, 1);
    fields->addWidget(lblLogin, 1, 0);
    fields->addWidget(edtLogin, 1, 1);
    fields->addWidget(lblPwd, 2, 0);
    fields->addWidget(edtPwd, 2, 1);
    fields->setColumnStretch(1, 1);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 4, 6, 6);
    main->addWidget(GroupBox);
    main->addLayout(MakeOkCancelRow(this, btnOK, btnCancel));
    // The fixed size, together with the fixed-size hint, keeps the dialog from being resized.
    setFixedSize(338, 158);
}

void TUserForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only exec's show runs FormShow, after the caller has set UserID.
    if (!event->spontaneous())
        FormShow();
}

void TUserForm::FormShow()
{
    // The administrator's name can change; his login and password cannot.
    if (UserID == 1) {
        // Disabled fields keep whatever text the caller put in them.
        edtLogin->setEnabled(false);
        edtPwd->setEnabled(false);
    }
    SetTranslate();
    // An existing user's password is not shown; the field says what empty means.
    if (UserID > 0 && UserID != 1)
        edtPwd->setPlaceholderText(
            UiText(QStringLiteral("без изменений, если пусто"), QStringLiteral("unchanged when empty")));
}

void TUserForm::SetTranslate()
{
    // The Russian texts set in the constructor stay for any language other than English.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("User"));
    lblDescription->setText(QStringLiteral("User:"));
    lblLogin->setText(QStringLiteral("Login:"));
    lblPwd->setText(QStringLiteral("Password:"));
}
