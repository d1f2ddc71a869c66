/*
 * The account card: the shared reference card bound to the ACCOUNT table.
 */
#include "frmaccount.h"

TAccountForm::TAccountForm(QWidget *parent)
    : TRefCardForm(QStringLiteral("AccountForm"), QStringLiteral("ACCOUNT"), QStringLiteral("Счет"),
                   QStringLiteral("Account"), parent)
{
}
