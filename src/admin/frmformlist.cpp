/*
 * Runs the registry's form list on the shared list base and loads all forms on construction. The
 * command list reuses it as a picker. New and edit go through the form card and reopen the list on
 * the saved id.
 */
#include "frmformlist.h"
#include "frmform.h"
#include "registrydata.h"

#include "uiseam.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

TFormListForm::TFormListForm(QWidget *parent)
    : TRegistryListForm(QStringLiteral("FormListForm"),
                        {{QStringLiteral("FORMNAME"), 120, QStringLiteral("Имя формы"), QString()},
                         {QStringLiteral("DESCRIPTION"), 120, QStringLiteral("Описание формы"), QString()}},
                        parent)
{
    setWindowTitle(QStringLiteral("Формы приложения"));
    resize(273, 251);
    GetRecords(0);
}

void TFormListForm::GetRecords(qint64 id)
{
    loadRows(id, FormListQuery());
}

void TFormListForm::PrepareAsPicker(qint64 currentId)
{
    SelectMode = true;
    // Column 0 is FORMNAME, the first column given to the base. Hiding it and stretching the last
    // column leaves only the description.
    DBGrid->setColumnHidden(0, true);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    resize(250, height());
    // Reloaded so the picker opens on the filter's current form, or on the first row when the
    // filter is -1.
    GetRecords(currentId);
}

void TFormListForm::newRecord()
{
    TFormForm card(this);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // The id returned by InsertForm positions the reloaded list on the new row.
    GetRecords(InsertForm(card.edtDescription->text(), card.edtFormName->text()));
}

void TFormListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    const QString oldDescription = rows().text(row, QStringLiteral("DESCRIPTION"));
    const QString oldName = rows().text(row, QStringLiteral("FORMNAME"));
    TFormForm card(this);
    card.edtDescription->setText(oldDescription);
    card.edtFormName->setText(oldName);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const QString description = card.edtDescription->text();
    const QString name = card.edtFormName->text();
    if (!RegistryChanged(oldDescription, oldName, description, name))
        return;
    UpdateForm(id, description, name);
    GetRecords(id);
}

void TFormListForm::deleteRecord(qint64 id)
{
    DeleteForm(id);
}
