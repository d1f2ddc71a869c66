/*
 * Drives the conversion and transfer windows the way a user would. Choose and Type go through the
 * widgets' own signals and key handling. The picker helpers queue a script on the FakeUi for the
 * next list dialog of that name. SampleExchange fills one fixed set of values.
 */
#include "converttestutil.h"

#include "frmreflist.h"
#include "refbookdata.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

void Choose(QComboBox *list, qint64 id)
{
    const int i = list->findData(QVariant(id));
    ASSERT_GE(i, 0) << "no item carries " << id;
    list->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, the signal Qt sends only on a user's choice,
    // so it is emitted by hand for the window's change step to run.
    emit list->activated(i);
}

void Type(QLineEdit *field, const QString &keys, bool replace)
{
    if (replace)
        field->selectAll();
    QTest::keyClicks(field, keys);
}

bool PercentChangeRecomputes(QLineEdit *sum, QLineEdit *percent, QLineEdit *commissionSum)
{
    sum->setText(QStringLiteral("1000.00"));
    commissionSum->setText(QStringLiteral("0.00"));
    // The new percent always differs from the current one, so setText really changes it: 12.34 on
    // a sum of 1000.00 must give 123.40, and 43.21 must give 432.10.
    const QString other = percent->text() == QStringLiteral("12.34") ? QStringLiteral("43.21") : QStringLiteral("12.34");
    percent->setText(other);
    return commissionSum->text() == (other == QStringLiteral("12.34") ? QStringLiteral("123.40") : QStringLiteral("432.10"));
}

void PickerChooses(FakeUi &fake, const QString &listForm, qint64 id)
{
    fake.onDialog(listForm, [id](QDialog *d) {
        auto &f = static_cast<TRefListForm &>(*d);
        const int row = f.rows().rowOf(id);
        EXPECT_GE(row, 0) << "the picker has no row " << id;
        f.setCurrentRow(row);
        // The double click confirms the row as the user's OK would; the script hands back whatever
        // result that left on the dialog.
        f.DBGridDblClick();
        return f.result();
    });
}

void PickerCancels(FakeUi &fake, const QString &listForm)
{
    fake.onDialog(listForm, [](QDialog *d) {
        d->reject();
        return d->result();
    });
}

ExchangeValues SampleExchange()
{
    ExchangeValues v;
    v.date = QDate(2025, 12, 1);
    v.number = QStringLiteral("7");
    v.description = QStringLiteral("Обмен");
    v.currencyFromId = 1;
    v.currencyToId = 2;
    v.sumFrom = 3000;
    v.rateFrom = 30;
    v.sumTo = 100;
    v.rateTo = 30;
    return v;
}
