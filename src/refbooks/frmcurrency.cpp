/*
 * A currency card: the reference card plus a rate field, a read-only unit label and a hidden
 * invert box, with the rate checked on OK. Typing a name, or toggling the invert box, rebuilds the
 * unit label from the base currency name read when the card is built. Leaving the rate field
 * rewrites its text with four decimals. rate() parses the field and gives 0 for text that is not a
 * number, so extraCheck refuses both a zero and an unparsable rate, and then any rate the RATE
 * column cannot keep.
 */
#include "frmcurrency.h"
#include "storedtable.h"

#include "common.h"
#include "numbers.h"
#include "programstate.h"
#include "qtnumberfield.h"
#include "qttextlimit.h"
#include "refbookdata.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TCurrencyForm::TCurrencyForm(QWidget *parent)
    : TRefCardForm(QStringLiteral("CurrencyForm"), QStringLiteral("OCURRENCY"), QStringLiteral("Валюта"),
                   QStringLiteral("Currency"), parent)
{
    LimitTextBytes(edtDescription, StoredNameBytes(), 5);
    lblRate = new QLabel(QStringLiteral("Курс:"), GroupBox);
    lblRate->setObjectName(QStringLiteral("lblRate"));
    MakeBlue(lblRate);
    edtRate = new QLineEdit(GroupBox);
    edtRate->setObjectName(QStringLiteral("edtRate"));
    edtRate->setAlignment(Qt::AlignRight);
    lblRate->setBuddy(edtRate);
    edtCurrunit = new QLineEdit(GroupBox);
    edtCurrunit->setObjectName(QStringLiteral("edtCurrunit"));
    edtCurrunit->setReadOnly(true);
    edtCurrunit->setFocusPolicy(Qt::NoFocus);
    CheckBoxInvert = new QCheckBox(QStringLiteral("инвертировать"), GroupBox);
    CheckBoxInvert->setObjectName(QStringLiteral("CheckBoxInvert"));
    MakeBlue(CheckBoxInvert);
    CheckBoxInvert->hide();
    m_fields->addWidget(lblRate, 1, 0);
    m_fields->addWidget(edtRate, 1, 1);
    // The unit label spans grid columns 2 and 3 of row 1, to the right of the rate.
    m_fields->addWidget(edtCurrunit, 1, 2, 1, 2);

    LimitNumberField(edtRate, LimitsOf(CurrencyBook().storedTable().column(QStringLiteral("RATE"))));
    connect(edtDescription, &QLineEdit::textChanged, this, &TCurrencyForm::edtDescriptionChange);
    // The invert box is hidden and never placed in the grid, but a toggle made from code still
    // rebuilds the label as a name edit does.
    connect(CheckBoxInvert, &QCheckBox::toggled, this, &TCurrencyForm::edtDescriptionChange);
    connect(edtRate, &QLineEdit::editingFinished, this, &TCurrencyForm::edtRateEditingDone);

    // Read once per card, so every label this card builds uses the name currency 1 had at that
    // moment.
    BaseCurrencyName = GetDescriptionByID(QStringLiteral("OCURRENCY"), 1);
    resize(355, 124);
}

void TCurrencyForm::edtDescriptionChange()
{
    edtCurrunit->setText(CurrencyUnitLabel(BaseCurrencyName, edtDescription->text()));
}

void TCurrencyForm::edtRateEditingDone()
{
    const QString t = edtRate->text();
    // An empty field or a lone "." would not parse, so both become an explicit zero rather than
    // staying as typed.
    if (t.isEmpty() || t == QLatin1String(".")) {
        edtRate->setText(QStringLiteral("0.0000"));
        return;
    }
    // For example "12.5" becomes "12.5000". Text that does not parse is left as typed; rate() then
    // gives 0 and extraCheck refuses it.
    if (const auto v = ParseNumber(t))
        edtRate->setText(FormatFixed(*v, 4));
}

double TCurrencyForm::rate() const
{
    return ParseNumber(edtRate->text()).value_or(0.0);
}

void TCurrencyForm::FormShow()
{
    TRefCardForm::FormShow();
    // The base step runs first (it records the name and sets focus and translation). A rate the
    // list filled in as "1.5" is then shown as "1.5000".
    edtRate->setText(FormatFixed(rate(), 4));
}

void TCurrencyForm::SetTranslate()
{
    TRefCardForm::SetTranslate();
    // Any other language keeps the Russian label set in the constructor.
    if (state().language() == Language::English)
        lblRate->setText(QStringLiteral("Rate:"));
}

bool TCurrencyForm::extraCheck()
{
    // One test covers both a typed zero and text that is not a number, because rate() gives 0 for
    // each.
    if (rate() == 0.0) {
        ui().message(this, state().msgInputRate);
        return false;
    }
    // The rate its column holds, and no other.
    const QString label = lblRate->text().chopped(lblRate->text().endsWith(u':') ? 1 : 0);
    // One trailing colon is dropped, so "Курс:" becomes "Курс" and "Rate:" becomes "Rate". The
    // result is passed as both label arguments.
    if (const auto refusal = ColumnRefusal(CurrencyBook().storedTable().column(QStringLiteral("RATE")), rate(),
                                           label, label)) {
        ui().message(this, refusal->text());
        return false;
    }
    return true;
}
