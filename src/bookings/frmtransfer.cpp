/*
 * Extends the conversion dialog into a transfer between accounts: a read-only source account field
 * and a destination account list with a pick button, placed in grid rows TConvertForm keeps for
 * them. TabChain adds the destination list before the receiving sum and the source field at the
 * end. ApplyDestinationRule clears a destination whose text equals the source's, after a user
 * choice or a pick. CheckDestination refuses OK while no destination is shown, values() adds the
 * destination id to the conversion's values, and MakeTransferView disables every input.
 */
#include "frmtransfer.h"
#include "entryfields.h"

#include "programstate.h"
#include "refbooks.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTransferForm::TTransferForm(QWidget *parent) : TConvertForm(parent, Kind::Transfer)
{
    setObjectName(QStringLiteral("TransferForm"));
    setWindowTitle(QStringLiteral("Перевод"));

    lblAccountFrom = MakeBlueLabel(QStringLiteral("Со счета:"), this, "lblAccountFrom");
    edtAccountFrom = MakeEntryField(this, "edtAccountFrom");
    edtAccountFrom->setReadOnly(true);
    // Shown, not typed: it looks like the dialog, not like an entry field.
    QPalette p = edtAccountFrom->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    edtAccountFrom->setPalette(p);
    lblAccountTo = MakeBlueLabel(QStringLiteral("На счет:"), this, "lblAccountTo");
    cmbAccounts = MakeChoiceBox(this, "cmbAccounts", 20);
    btnRef4 = MakePickButton(this, "btnRef4", QStringLiteral("Выбрать счет"));

    m_grid->addWidget(lblAccountFrom, m_sourceRow, 0);
    m_grid->addWidget(edtAccountFrom, m_sourceRow, 1, 1, 3);
    m_grid->addWidget(lblAccountTo, m_destinationRow, 0);
    m_grid->addWidget(cmbAccounts, m_destinationRow, 1, 1, 2);
    m_grid->addWidget(btnRef4, m_destinationRow, 3);
    // Applied here because TabChain names widgets that exist only now; a virtual call made while
    // the base constructor runs reaches TConvertForm::TabChain, not this one.
    ApplyTabChain();

    connect(cmbAccounts, &QComboBox::activated, this, &TTransferForm::cmbAccountsChange);
    connect(btnRef4, &QPushButton::clicked, this, &TTransferForm::btnRef4Click);

    // Creation of the twin: receiving currency 1, no destination yet.
    FillCurrencyTo(1);
    FillAccounts(0);
    setFixedSize(sizeHint().expandedTo(QSize(433, 462)));
}

QList<QWidget *> TTransferForm::TabChain() const
{
    QList<QWidget *> chain = TConvertForm::TabChain();
    // The destination list goes directly before the receiving sum; the source field, only shown,
    // goes last.
    chain.insert(chain.indexOf(edtSumTo), cmbAccounts);
    chain.append(edtAccountFrom);
    return chain;
}

void TTransferForm::FillAccounts(qint64 id)
{
    FillChoiceList(cmbAccounts, ChoiceBook::Accounts);
    // Every id <= 0 is asked as 0.
    ChooseListItem(cmbAccounts, id > 0 ? id : 0);
}

void TTransferForm::ApplyDestinationRule()
{
    // Source and destination are compared by trimmed text, not by id, and only while an item is
    // chosen; a match clears the choice.
    if (cmbAccounts->currentIndex() >= 0 &&
        cmbAccounts->currentText().trimmed() == edtAccountFrom->text().trimmed())
        ChooseListItem(cmbAccounts, 0);
}

void TTransferForm::cmbAccountsChange()
{
    ApplyDestinationRule();
}

void TTransferForm::btnRef4Click()
{
    // The current item's id, or 0 with none chosen; on cancel, the list is refilled on this id.
    const qint64 previous = cmbAccounts->currentIndex() >= 0 ? cmbAccounts->currentData().toLongLong() : 0;
    const auto picked = PickAccount(this, previous);
    FillAccounts(picked ? *picked : previous);
    cmbAccounts->setFocus();
    // Run after the refill, so a picked account equal to the source is cleared as well.
    ApplyDestinationRule();
}

bool TTransferForm::CheckDestination()
{
    // An empty text counts as no destination; the message is in the current language.
    if (!cmbAccounts->currentText().isEmpty())
        return true;
    ui().message(this, UiText(QStringLiteral("Следует выбрать счет назначение перевода !!!"),
                              QStringLiteral("Input transfer destination !!!")));
    cmbAccounts->setFocus();
    return false;
}

void TTransferForm::SetTranslate()
{
    TConvertForm::SetTranslate();
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Transfer"));
    lblAccountFrom->setText(QStringLiteral("From account:"));
    lblAccountTo->setText(QStringLiteral("To account:"));
    btnRef4->setToolTip(QStringLiteral("Select account"));
}

ExchangeValues TTransferForm::values() const
{
    ExchangeValues v = TConvertForm::values();
    // 0 when no destination is chosen.
    v.destinationAccountId = cmbAccounts->currentIndex() >= 0 ? cmbAccounts->currentData().toLongLong() : 0;
    return v;
}

void TTransferForm::MakeTransferView()
{
    m_view = true;
    // Every input, including both sign boxes and the source field, is disabled; all six pick
    // buttons are hidden.
    for (QWidget *w : std::initializer_list<QWidget *>{
             edtDate, edtRateTo, edtSumTo, edtAccountFrom, edtRate, edtDescription, edtSum, CheckBoxPlan,
             cmbCurrencyTo, cmbAccounts, cmbArticles, cmbContragents, cmbCurrency, cmbProjects, edtOperNumber,
             IsSign, IsSignTo, edtCommission, edtCommissionTo, edtCommissionSum, edtCommissionSumTo})
        w->setEnabled(false);
    for (QPushButton *b : {btnRef, btnRef1, btnRef2, btnRef3, btnRef4, btnRef5})
        b->hide();
}
