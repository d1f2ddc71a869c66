#include "xmltestutil.h"

#include "dialect.h"
#include "dmunit.h"
#include "statement.h"

#include <QStringList>

qint64 Insert(const QString &table, const QVariantMap &values)
{
    QStringList cols, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << (it.key() == QLatin1String("PLAN") ? PlanColumn() : it.key());
        params << u':' + it.key();
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), params.join(u',')));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QDate)
            st.bindDate(it.key(), it.value().toDate());
        else if (it.value().typeId() == QMetaType::QByteArray)
            st.bindBytes(it.key(), it.value().toByteArray());
        else
            st.bind(it.key(), it.value());
    }
    return st.execInsert(table);
}
