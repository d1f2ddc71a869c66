/*
 * Builds the message for a typed text that is not a date, and checks a window's date fields before
 * OK, stopping at the first bad one.
 */
#include "qtdatefields.h"
#include "programstate.h"
#include "uiseam.h"

#include <QWidget>

QString BadDateMessage(const QString &label, const QString &typed)
{
    // The label as shown is cleaned, so "&From:" names the field "From".
    QString name = label;
    name.remove(u'&');
    name = name.trimmed();
    while (name.endsWith(u':'))
        name.chop(1);
    if (state().language() == Language::English) {
        if (name.isEmpty())
            name = QStringLiteral("Date");
        return QStringLiteral("\"%1\" is not a date. Enter the date in the field \"%2\" as dd.mm.yyyy.")
            .arg(typed.trimmed(), name);
    }
    if (name.isEmpty())
        name = QStringLiteral("Дата");
    return QStringLiteral("«%1» - не дата. Введите в поле «%2» дату в виде дд.мм.гггг.").arg(typed.trimmed(), name);
}

bool TypedDatesValid(QWidget *window)
{
    // A missing window holds no fields, so it passes.
    if (!window)
        return true;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        auto *field = dynamic_cast<TTypedDateField *>(w);
        if (!field || !field->HoldsBadDate())
            continue;
        ui().message(window, BadDateMessage(field->LabelText(), field->TypedText()));
        field->FocusText();
        return false;
    }
    return true;
}
