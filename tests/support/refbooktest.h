/*
 * Shortcuts for the reference-book tests onto the program's shared connection and state. TitleIcon
 * matches a column title's picture against each shared icon. SetMessageTexts fills the message
 * fields for a language. The row helpers each open their own Statement on conn(), run it at once
 * and return what it yields, so no helper keeps anything between calls.
 */
#pragma once
// Helpers of the reference-book tests: the shared message texts as the main
// window's translation step sets them, and small row writers.
#include "dmunit.h"
#include "programstate.h"
#include "statement.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QImage>
#include <QString>

// Which of the shared icons the column's title shows, told by its picture
// (-1: none, -2: a picture that is none of them).
inline int TitleIcon(const QAbstractItemModel *model, int column)
{
    // An invalid variant means the title has no decoration at all, which is told apart from a
    // picture that matches no icon.
    const QVariant shown = model->headerData(column, Qt::Horizontal, Qt::DecorationRole);
    if (!shown.isValid())
        return -1;
    // Both pictures are rendered at 16 pixels and compared as whole images, so a match needs the
    // same pixels. When two icons look alike, the lower index wins.
    const QImage picture = shown.value<QIcon>().pixmap(16).toImage();
    for (int i = 0; i < dm->ImageList.count(); ++i)
        if (dm->ImageList.pixmap(i).toImage() == picture)
            return i;
    return -2;
}

inline void SetMessageTexts(int language)
{
    ProgramState &s = state();
    s.CurrentLanguageID = language;
    // Only language 2 gets the English texts; every other id, 0 included, gets the Russian ones.
    if (language == 2) {
        // The confirmation text ends in an opening quote mark, with the text that follows it left
        // to whoever shows the message.
        s.msgDeleteConfirm = QStringLiteral("Delete record \"");
        s.msgHasReferences = QStringLiteral("This element is used of other objects !!!");
        s.msgNoAccess = QStringLiteral("No access !");
        s.msgInputDescription = QStringLiteral("Please, input description !");
        s.msgDuplicate = QStringLiteral("Such record already is in a database !");
        s.msgInputRate = QStringLiteral("Input rate !");
    } else {
        s.msgDeleteConfirm = QStringLiteral("Вы уверены, что хотите удалить запись \"");
        s.msgHasReferences = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
        s.msgNoAccess = QStringLiteral("Нет доступа !");
        s.msgInputDescription = QStringLiteral("Следует ввести наименование !!!");
        s.msgDuplicate = QStringLiteral("Такая запись уже есть в базе !!!");
        s.msgInputRate = QStringLiteral("Введите курс !");
    }
}

// Returns the number of rows the statement changed, as the Statement reports it.
inline qint64 Exec(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
    return st.rowsAffected();
}

inline qint64 Count(const QString &sqlCount)
{
    Statement st(conn(), sqlCount);
    st.exec();
    // -1 marks a statement that gave no row, so it cannot be mistaken for a count of 0.
    return st.next() ? st.value(0).toLongLong() : -1;
}

inline QString TextOf(const QString &table, qint64 id, const QString &column = QStringLiteral("DESCRIPTION"))
{
    // The column and table are pasted into the text and only the id is bound, so both must be
    // valid identifiers as written.
    Statement st(conn(), QStringLiteral("SELECT %1 FROM %2 WHERE ID = :ID").arg(column, table));
    st.bindInt("ID", id).exec();
    return st.next() ? st.value(0).toString() : QStringLiteral("<none>");
}

inline qint64 InsertRow(const QString &table, const QString &name)
{
    // OUSERID and EDITOUSERID are both written as 1, and the new key comes back through execInsert
    // on the same table.
    Statement st(conn(),
                 QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)").arg(table));
    st.bindText("D", name);
    return st.execInsert(table);
}

// One OPERATION row whose column holds the id (the other references left empty).
inline qint64 InsertOperationUsing(const QString &column, qint64 id, int opertype = 1, int isCommission = 0,
                                   int isDebt = 0)
{
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (OPERTYPE, ISCOMMISSION, ISDEBT, %1) VALUES (:T, :C, :D, :ID)")
                     .arg(column));
    st.bindInt("T", opertype).bindInt("C", isCommission).bindInt("D", isDebt).bindInt("ID", id);
    return st.execInsert("OPERATION");
}
