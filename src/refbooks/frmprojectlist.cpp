/*
 * A project list that runs the project card for new and edited rows. After OK it parses the
 * commission itself, because the card lets text that is not a number through. typedCommission
 * reports that text and the write is skipped. An edit writes only when ProjectChanged finds a
 * difference, then reloads onto the row.
 */
#include "frmprojectlist.h"
#include "frmproject.h"

#include "errormessage.h"
#include "numbers.h"
#include "uiseam.h"

#include <QLineEdit>

namespace {

// The commission as the list reads it after OK; an unfinished number is
// reported and nothing is written.
std::optional<double> typedCommission(const TProjectForm &card)
{
    const QString t = card.edtCommission->text();
    const auto v = ParseNumber(t);
    // The card has already closed at this point, so what the user typed is not kept once the error
    // is shown.
    if (!v)
        ShowErrorMessage(NotANumberText(t));
    return v;
}

} // namespace

TProjectListForm::TProjectListForm(QWidget *parent) : TRefListForm(ProjectBook(), parent)
{
    GetRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"));
}

void TProjectListForm::newRecord()
{
    TProjectForm card(this);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // No commission means no insert and no reload; the list stays as it was.
    const auto commission = typedCommission(card);
    if (!commission)
        return;
    reload(InsertProject(card.edtDescription->text(), *commission));
}

void TProjectListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    const QString oldName = rows().text(row, QStringLiteral("DESCRIPTION"));
    const double oldCommission = rows().value(row, QStringLiteral("COMMISSION")).toDouble();
    TProjectForm card(this);
    card.edtDescription->setText(oldName);
    // The stored value is shown with two decimals, for example 2.5 as "2.50".
    card.edtCommission->setText(FormatFixed(oldCommission, 2));
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const auto commission = typedCommission(card);
    if (!commission)
        return;
    // ProjectChanged is given the values the card opened with and the new ones. When it finds no
    // difference, neither the write nor the reload happens.
    if (!ProjectChanged(oldName, oldCommission, card.edtDescription->text(), *commission))
        return;
    UpdateProject(id, card.edtDescription->text(), *commission);
    reload(id);
}
