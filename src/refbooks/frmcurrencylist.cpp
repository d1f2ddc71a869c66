/*
 * A currency list sorted by name, which runs the currency card for new and edited rows. After OK
 * it writes through InsertCurrency or UpdateCurrency and reloads onto the written row. A new card
 * starts with a zero rate and the unit label for an empty name.
 */
#include "frmcurrencylist.h"
#include "frmcurrency.h"

#include "uiseam.h"

#include <QCheckBox>
#include <QLineEdit>

TCurrencyListForm::TCurrencyListForm(QWidget *parent) : TRefListForm(CurrencyBook(), parent)
{
    // Id 0 selects no particular record, so the first row becomes current.
    GetRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"));
}

void TCurrencyListForm::newRecord()
{
    TCurrencyForm card(this);
    card.edtCurrunit->setText(CurrencyUnitLabel(card.BaseCurrencyName, QString()));
    // Set before showing, so FormShow keeps it as zero. extraCheck then refuses OK until a rate is
    // typed.
    card.edtRate->setText(QStringLiteral("0.0000"));
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // The id returned by the insert is the row selected after the reload.
    reload(InsertCurrency(card.edtDescription->text(), card.rate(), card.edtCurrunit->text()));
}

void TCurrencyListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    TCurrencyForm card(this);
    card.edtDescription->setText(rows().text(row, QStringLiteral("DESCRIPTION")));
    card.CheckBoxInvert->hide();
    // Fifteen significant digits keep the stored value. FormShow then reshows it with four
    // decimals.
    card.edtRate->setText(QString::number(rows().value(row, QStringLiteral("RATE")).toDouble(), 'g', 15));
    // The stored label is not read: it is rebuilt from today's base name.
    card.edtCurrunit->setText(CurrencyUnitLabel(card.BaseCurrencyName, card.edtDescription->text()));
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // Always written, so OK alone refreshes the label and the audit columns.
    UpdateCurrency(id, card.edtDescription->text(), card.rate(), card.edtCurrunit->text());
    reload(id);
}
