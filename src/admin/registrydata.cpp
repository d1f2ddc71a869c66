#include "registrydata.h"

#include "dmunit.h"
#include "languages.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"

int RegistryTextBytes()
{
    static const int bytes = FormTable().column(QStringLiteral("FORMNAME")).length;
    return bytes;
}

QString RegistryText(const QString &typed)
{
    return CutUtf8(typed, RegistryTextBytes());
}

ListQuery FormListQuery()
{
    // The key as a second order keeps forms of one description in one
    // order, so the neighbour of a deleted row is the one the user saw.
    return {QStringLiteral("SELECT\nFORM.ID,\nFORM.DESCRIPTION,\nFORM.FORMNAME\nFROM FORM\n"
                           "ORDER BY FORM.DESCRIPTION, FORM.ID"),
            {}};
}

ListQuery ActionListQuery(qint64 formId)
{
    QString sql = QStringLiteral("SELECT\nACTION.ID,\nACTION.FORMID,\nACTION.DESCRIPTION,\nACTION.ACTIONNAME,\n"
                                 "FRM.DESCRIPTION AS FORMDESC\nFROM ACTION\n"
                                 "LEFT OUTER JOIN FORM AS FRM ON ACTION.FORMID=FRM.ID\n");
    ListQuery q;
    if (formId != 0 && formId != -1) {
        sql += QStringLiteral("WHERE ACTION.FORMID=:FORMID ORDER BY FRM.DESCRIPTION, ACTION.ID");
        q.binds.emplace_back(QStringLiteral("FORMID"), formId);
    } else {
        sql += QStringLiteral("ORDER BY FRM.DESCRIPTION, ACTION.ID");
    }
    q.sql = sql;
    return q;
}

namespace {

StoredRow FormRow(const QString &description, const QString &formName)
{
    StoredRow r(FormTable());
    r.setText("DESCRIPTION", RegistryText(description)).setText("FORMNAME", RegistryText(formName));
    return r;
}

StoredRow ActionRow(const QString &description, const QString &actionName)
{
    StoredRow r(ActionTable());
    r.setText("DESCRIPTION", RegistryText(description)).setText("ACTIONNAME", RegistryText(actionName));
    return r;
}

} // namespace

qint64 InsertForm(const QString &description, const QString &formName)
{
    return FormRow(description, formName).insert();
}

void UpdateForm(qint64 id, const QString &description, const QString &formName)
{
    FormRow(description, formName).update(id);
}

void DeleteForm(qint64 id)
{
    DeleteStoredRows(FormTable(), {{QStringLiteral("ID"), id}});
}

qint64 InsertAction(const QString &description, const QString &actionName, qint64 formId)
{
    return ActionRow(description, actionName).setInt("FORMID", formId).insert();
}

void UpdateAction(qint64 id, const QString &description, const QString &actionName)
{
    ActionRow(description, actionName).update(id);
}

void DeleteAction(qint64 id)
{
    DeleteStoredRows(ActionTable(), {{QStringLiteral("ID"), id}});
}

bool RegistryChanged(const QString &oldDescription, const QString &oldName, const QString &description,
                     const QString &name)
{
    // A stored text longer than the field lets anyone type, shown and left
    // as it was, is no change; nor is a typed one whose stored form is the
    // old text.
    const auto changed = [](const QString &old, const QString &typed) {
        return typed.trimmed() != old.trimmed() && RegistryText(typed).trimmed() != old.trimmed();
    };
    return changed(oldDescription, description) || changed(oldName, name);
}

ListQuery LanguageListQuery()
{
    return {QStringLiteral("SELECT\nOLANGUAGE.ID,\nOLANGUAGE.DESCRIPTION,\nOLANGUAGE.ISMAIN\nFROM OLANGUAGE\n"
                           "ORDER BY OLANGUAGE.ID"),
            {}};
}

bool SwitchLanguage(int chosenId)
{
    // No row chosen (an empty list) must not clear the main language.
    if (chosenId <= 0 || chosenId == state().CurrentLanguageID)
        return false;
    return SetMainLanguage(state().CurrentLanguageID, chosenId);
}
