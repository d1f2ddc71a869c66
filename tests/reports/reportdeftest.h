#pragma once
// Helpers of the report definition tests: reference rows and exclusion rows.
#include "dmunit.h"
#include "reportstore.h"
#include "statement.h"

#include <QListWidget>
#include <QString>

// What a click on an item's box does: unchecked becomes checked, checked or
// grayed becomes unchecked; the list's change handler then runs.
inline void ToggleItem(QListWidget *list, int row)
{
    if (QListWidgetItem *it = list->item(row))
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// A kind's exclusion table with its item and flag columns, as the schema
// names them.
struct ReportParamNames {
    QString Table, Item, Flag;
};
inline ReportParamNames ParamNamesOf(TReportItemKind kind)
{
    switch (kind) {
    case TReportItemKind::Articles:
        return {"ARTICLEPARAM", "ARTICLEID", "ARTICLEFLAG"};
    case TReportItemKind::Projects:
        return {"PROJECTPARAM", "PROJECTID", "PROJECTFLAG"};
    case TReportItemKind::Contragents:
        return {"CONTRAGENTPARAM", "CONTRAGENTID", "CONTRAGENTFLAG"};
    case TReportItemKind::Currencies:
        return {"CURRENCYPARAM", "CURRENCYID", "CURRENCYFLAG"};
    case TReportItemKind::Accounts:
        break;
    }
    return {"ACCOUNTPARAM", "ACCOUNTID", "ACCOUNTFLAG"};
}

inline qint64 InsertNamed(const QString &table, const QString &name, int isGroup = -1)
{
    const QString sql = isGroup >= 0
                            ? QStringLiteral("INSERT INTO %1 (DESCRIPTION, ISGROUP) VALUES (:D, :G)").arg(table)
                            : QStringLiteral("INSERT INTO %1 (DESCRIPTION) VALUES (:D)").arg(table);
    Statement st(conn(), sql);
    st.bindText("D", name);
    if (isGroup >= 0)
        st.bindInt("G", isGroup);
    return st.execInsert(table);
}

inline int CountParams(TReportItemKind kind, qint64 report)
{
    Statement st(conn(),
                 QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE REPORTID = :R").arg(ParamNamesOf(kind).Table));
    st.bindInt("R", report).exec();
    st.next();
    return static_cast<int>(st.toInt("N"));
}

inline int RowOfText(const QListWidget *l, const QString &text)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text)
            return i;
    return -1;
}

inline QString CheckStates(const QListWidget *l)
{
    QString s;
    for (int i = 0; i < l->count(); ++i)
        s += l->item(i)->checkState() == Qt::Checked ? 'x' : l->item(i)->checkState() == Qt::Unchecked ? '.' : '?';
    return s;
}
