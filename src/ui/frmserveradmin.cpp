/*
 * Builds the dialog that asks for the database server administrator's name and password: a
 * wrapping explanation above a name and password grid, then the shared OK/Cancel row. Every text
 * passes through the local helper. While the interface language is still unknown, the helper shows
 * Russian and English together; otherwise UiText picks one. The name field starts as SYSDBA, and
 * focus goes to the password field.
 */
#include "frmserveradmin.h"
#include "frmbuttons.h"
#include "language.h"
#include "programstate.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Before the login the interface language is not known yet: both then.
QString text(const char *ru, const char *en)
{
    // For example, with the language unknown the title reads "Администратор сервера / Server
    // administrator".
    if (state().language() == Language::Unknown)
        return QString::fromUtf8(ru) + QStringLiteral(" / ") + QString::fromUtf8(en);
    return UiText(QString::fromUtf8(ru), QString::fromUtf8(en));
}

} // namespace

TServerAdminForm::TServerAdminForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerAdminForm"));
    setWindowTitle(text("Администратор сервера", "Server administrator"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    const QString ru = QStringLiteral("Имя и пароль администратора сервера баз данных нужны один раз, чтобы создать "
                                      "учетную запись администратора программы. Они нигде не сохраняются.");
    const QString en = QStringLiteral("The database server administrator's name and password are needed once, to "
                                      "create the program administrator's account. They are not stored anywhere.");
    // The long explanation joins its two languages with a blank line instead of the slash used by
    // the short texts.
    lblInfo->setText(state().language() == Language::Unknown ? ru + QStringLiteral("\n\n") + en : UiText(ru, en));

    lblUser = new QLabel(text("Имя:", "Name:"), this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    // SYSDBA is only a default; the person can type another name.
    edtUser = new QLineEdit(QStringLiteral("SYSDBA"), this);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    lblPwd = new QLabel(text("Пароль:", "Password:"), this);
    lblPwd->setObjectName(QStringLiteral("lblPwd"));
    edtPwd = new QLineEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    lblUser->setBuddy(edtUser);
    lblPwd->setBuddy(edtPwd);

    auto *grid = new QGridLayout;
    grid->addWidget(lblUser, 0, 0);
    grid->addWidget(edtUser, 0, 1);
    grid->addWidget(lblPwd, 1, 0);
    grid->addWidget(edtPwd, 1, 1);
    grid->setColumnStretch(1, 1);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(lblInfo);
    outer->addLayout(grid);
    outer->addLayout(MakeOkCancelRow(this, btnOK, btnCancel));
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed label width bounds the wrapped text, and through SetFixedSize it also fixes the
    // dialog's width.
    lblInfo->setFixedWidth(360);

    setTabOrder(edtUser, edtPwd);
    setTabOrder(edtPwd, btnOK);
    setTabOrder(btnOK, btnCancel);
    // The name is prefilled, so focus starts in the password field.
    edtPwd->setFocus();
}

TServerAdminForm::~TServerAdminForm()
{
    // The password stays in no widget longer than the dialog.
    edtPwd->clear();
}
