/*
 * The account list: a name-only list over AccountBook that opens TAccountForm cards and writes
 * through InsertAccount and UpdateAccount.
 */
#include "frmaccountlist.h"
#include "frmaccount.h"

TAccountListForm::TAccountListForm(QWidget *parent)
    : TNameOnlyListForm(AccountBook(),
                        {[](QWidget *p) -> TRefCardForm * { return new TAccountForm(p); }, &InsertAccount,
                         &UpdateAccount},
                        parent)
{
}
