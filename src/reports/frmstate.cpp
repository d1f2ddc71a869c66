/*
 * Asks the user for a period, then shows one account's start, movement and end figures per
 * currency over that period. ActionShowStateExecute presets a TPeriodForm to the current month and
 * runs it through ui().execDialog. It then converts both typed dates again, by the same rule the
 * date edits parse with, and passes them to ShowAccountState, which fills a TStateForm before
 * showing it. TPeriodForm's texts are Russian from the constructor and switched to English by
 * FormShow, which must run before the dialog is shown so the texts are final when showEvent calls
 * GrowToLayout. A date that fails to convert, or a failing read, throws, and then no state window
 * appears.
 */
#include "frmstate.h"

#include "accountstate.h"
#include "dateedit.h"
#include "dberror.h"
#include "frmbuttons.h"
#include "languages.h"
#include "programstate.h"
#include "qttextfit.h"
#include "stategrid.h"
#include "textutil.h"
#include "uiseam.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A typed date as the short date format reads it: day, month and year
// separated by '.', day and month with or without a leading zero.
QDate TypedDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3)
        return {};
    bool okD = false, okM = false, okY = false;
    const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM);
    int y = parts[2].toInt(&okY);
    // A year of more than four characters is refused; the day and month ranges are left to QDate,
    // which returns an invalid date for "31.02.24".
    if (!okD || !okM || !okY || parts[2].size() > 4)
        return {};
    // One or two year digits count from 2000: "5.3.24" gives year 2024 and "5.3.7" year 2007,
    // while three or four digits stand as typed.
    if (parts[2].size() <= 2)
        y += 2000;
    return QDate(y, m, d);
}

// Converts an edit's text by the same rule as the edits' own parser, and throws DbError quoting
// the text when that gives no valid date.
QDate PeriodDate(const TDateEdit *edit)
{
    const QDate d = TypedDate(edit->text());
    if (!d.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(edit->text()));
    return d;
}

} // namespace

TPeriodForm::TPeriodForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PeriodForm"));
    setWindowTitle(QStringLiteral("Выбор периода"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(342, 112);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    lblDateFrom = new QLabel(QStringLiteral("Период с:"), GroupBox1);
    lblDateFrom->setObjectName(QStringLiteral("lblDateFrom"));
    lblDateTo = new QLabel(QStringLiteral("по:"), GroupBox1);
    lblDateTo->setObjectName(QStringLiteral("lblDateTo"));
    for (QLabel *l : {lblDateFrom, lblDateTo})
        l->setStyleSheet(QStringLiteral("color: #0000FF;"));
    edtDateFrom = new TDateEdit(QStringLiteral("edtDateFrom"), GroupBox1);
    edtDateTo = new TDateEdit(QStringLiteral("edtDateTo"), GroupBox1);
    edtDateFrom->setLabel(lblDateFrom);
    edtDateTo->setLabel(lblDateTo);
    // Both edits parse with TypedDate, the rule PeriodDate later applies to the accepted texts.
    edtDateFrom->setParser(TypedDate);
    edtDateTo->setParser(TypedDate);
    auto *g = new QHBoxLayout(GroupBox1);
    g->setContentsMargins(8, 6, 8, 6);
    g->addWidget(lblDateFrom);
    g->addWidget(edtDateFrom);
    g->addSpacing(8);
    g->addWidget(lblDateTo);
    g->addWidget(edtDateTo);
    g->addStretch(1);

    // "ОК" in Cyrillic letters, as the dialog has always read.
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The dialog is accepted only when TypedDatesValid returns true; otherwise it stays open.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (TypedDatesValid(this))
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(btnOK);
    b->addWidget(btnCancel);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(6, 4, 6, 6);
    v->addWidget(GroupBox1);
    v->addLayout(b);
}

void TPeriodForm::FormShow()
{
    // Only English changes anything; for every other language the Russian texts set in the
    // constructor stay.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Select period"));
    lblDateFrom->setText(QStringLiteral("Period from:"));
    lblDateTo->setText(QStringLiteral("to:"));
}

void TPeriodForm::showEvent(QShowEvent *event)
{
    // The texts are final now, in either language.
    GrowToLayout(this);
    QDialog::showEvent(event);
}

TStateForm::TStateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StateForm"));
    setWindowTitle(QStringLiteral("Состояние счета"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(467, 224);

    TotalGrid = new TStateGrid(QStringLiteral("TotalGrid"), this);
    // This window keeps the toolkit's default font and its own row height.
    TotalGrid->verticalHeader()->setDefaultSectionSize(17);

    ArrangeGridOverOkPanel(this, TotalGrid, Panel, btnOK);
}

void TStateForm::Fill(qint64 accountId, const QDate &from, const QDate &to)
{
    // The columns are added anew on each call, after ClearAll: currency, then the start, movement
    // and end of the period.
    TotalGrid->ClearAll();
    TotalGrid->AddColumn(100, Qt::AlignHCenter, UiText(QStringLiteral("Валюта"), QStringLiteral("Currency")));
    TotalGrid->AddColumn(120, Qt::AlignRight,
                         UiText(QStringLiteral("На начало периода"), QStringLiteral("The begin of period")));
    TotalGrid->AddColumn(120, Qt::AlignRight, UiText(QStringLiteral("Баланс"), QStringLiteral("Balance")));
    TotalGrid->AddColumn(120, Qt::AlignRight,
                         UiText(QStringLiteral("На конец периода"), QStringLiteral("The end of period")));
    // There is one grid row per row ReadAccountState returns. The currency cell gets the yellow
    // row object, and each figure in columns 1 to 3 gets a colour from FigureColor for its own
    // value.
    for (const TAccountStateRow &row : ReadAccountState(accountId, from, to)) {
        const int r = TotalGrid->AddRow();
        TotalGrid->SetCell(0, r, row.Currency);
        TotalGrid->SetObject(0, r, TSGRowObject{0, statecolor::Yellow});
        const double figures[3] = {row.Start, row.Movement, row.End};
        for (int k = 0; k < 3; ++k) {
            TotalGrid->SetCell(k + 1, r, FigureText(figures[k]));
            TotalGrid->SetObject(k + 1, r, TSGRowObject{0, FigureColor(figures[k])});
        }
    }
    // The caption is set after the rows, and the columns are fitted before WidenToGrid runs, so
    // the window is widened to the fitted widths.
    setWindowTitle(AccountStateCaption(accountId, DateText(from), DateText(to), InterfaceLanguage()));
    TotalGrid->FitColumns();
    WidenToGrid(this, TotalGrid);
}

void ShowAccountState(QWidget *parent, qint64 accountId, const QDate &from, const QDate &to)
{
    TStateForm form(parent);
    form.Fill(accountId, from, to); // an error ends the command before the window shows
    ui().execDialog(&form);
}

void ActionShowStateExecute(QWidget *parent, qint64 accountId)
{
    TPeriodForm dlg(parent);
    const QDate today = QDate::currentDate();
    // The period is preset from the first of the current month to today: on the 17th, days 1 to
    // 17.
    dlg.edtDateFrom->setText(DateText(QDate(today.year(), today.month(), 1)));
    dlg.edtDateTo->setText(DateText(today));
    dlg.FormShow();
    // Cancel, or closing the dialog, returns with nothing shown.
    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return;
    // The accepted texts are converted again here; a date that does not convert throws DbError
    // before any state window is built.
    const QDate from = PeriodDate(dlg.edtDateFrom);
    const QDate to = PeriodDate(dlg.edtDateTo);
    ShowAccountState(parent, accountId, from, to);
}
