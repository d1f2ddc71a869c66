/*
 * Keeps the data side of contragents and their groups, which share the CONTRAGENT table.
 * ContragentBook describes the list window, and ContragentListQuery builds its filtered query on
 * top of RefListQuery. LoadGroupRows and BuildGroupTree turn the group rows into nodes indexed by
 * their parent. The insert, update and delete helpers write through the shared named-row and
 * stored-table calls. Each group function except BuildGroupTree passes its table name through
 * CheckedGroupTable before any query, so any other table throws DbError.
 */
#include "contragentdata.h"
#include "refbooks.h"

#include "dberror.h"
#include "dmunit.h"
#include "programstate.h"
#include "refbookdata.h"
#include "sqltext.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"

namespace {

// Only this table keeps groups.
const QString &CheckedGroupTable(const QString &table)
{
    // The table name is later pasted into SQL text rather than bound, so only this one name
    // passes.
    if (table != QLatin1String("CONTRAGENT"))
        throw DbError(QStringLiteral("No groups in table \"%1\"").arg(table));
    return table;
}

} // namespace

const RefBookDef &ContragentBook()
{
    // The lambda runs once, on the first call; every later call returns the same definition.
    static const RefBookDef b = [] {
        RefBookDef s;
        s.objectName = QStringLiteral("ContragentListForm");
        s.noAccessText = GroupText::AccessDenied;
        s.table = QStringLiteral("CONTRAGENT");
        s.caption = QStringLiteral("Контрагенты");
        s.captionEn = QStringLiteral("Contractors");
        s.width = 772;
        s.height = 392;
        s.selectAfterName = {QStringLiteral("CONTRAGENT.NOTE,")};
        s.selectAfterEditDate = {QStringLiteral("CONTRAGENT.PARENTID,"), QStringLiteral("CONTRAGENT.ISGROUP,")};
        s.selectTail = {QStringLiteral(", CONT.DESCRIPTION AS GROUPDESC")};
        // The self-join aliased CONT supplies the group's name as GROUPDESC, which the group
        // column shows. LEFT OUTER keeps a contragent whose PARENTID matches no row.
        s.joins = {QStringLiteral("LEFT OUTER JOIN CONTRAGENT AS CONT ON CONTRAGENT.PARENTID=CONT.ID")};
        std::vector<GridColumn> c;
        c.push_back({QStringLiteral("PIC"), 34, QStringLiteral(" "), QString()});
        c.push_back({QStringLiteral("DESCRIPTION"), 200, QStringLiteral("Контрагент"), QStringLiteral("Contractor")});
        c.push_back({QStringLiteral("GROUPDESC"), 150, QStringLiteral("Группа"), QString()});
        c.push_back({QStringLiteral("OUSERDESC"), 150, QStringLiteral("Автор записи"), QStringLiteral("Record author")});
        c.push_back({QStringLiteral("EDITOUSERDESC"), 150, QStringLiteral("Изменил запись"),
                     QStringLiteral("Record editor")});
        c.push_back({QStringLiteral("EDITDATE"), 150, QStringLiteral("Дата и время записи"),
                     QStringLiteral("Record date and time")});
        s.columns = c;
        // Rows 0 and 1 are the root group and the permanent contragent named in the header.
        s.protectedIds = {0, 1};
        // Names OPERATION.CONTRAGENTID as the column where a contragent is referred to.
        s.usage = {{QStringLiteral("OPERATION"), QStringLiteral("CONTRAGENTID")}};
        s.deletes = {{QStringLiteral("CONTRAGENT"), QStringLiteral("ID")}};
        s.pickerLastHidden = 4; // the date column stays beside the name
        s.pickerWidth = 543;
        s.pickerNameWidth = 200; // not widened: the date column shares the room
        return s;
    }();
    return b;
}

ListQuery ContragentListQuery(const QString &sortField, const QString &sortOrder, const QString &search,
                              qint64 groupId)
{
    // The ISGROUP filter always comes first, so group rows are left out whatever else is filtered.
    QStringList where = {QStringLiteral("WHERE (CONTRAGENT.ISGROUP=0)")};
    std::vector<std::pair<QString, QVariant>> binds;
    // Example: groupId 0 adds no PARENTID filter and lists contragents of every group; groupId 5
    // lists only rows with PARENTID 5.
    if (groupId > 0) {
        where << QStringLiteral("AND (CONTRAGENT.PARENTID=:PARENTID)");
        binds.emplace_back(QStringLiteral("PARENTID"), groupId);
    }
    if (!search.isEmpty()) {
        const TSqlText like = LikeContainsFilter(QStringLiteral("CONTRAGENT.DESCRIPTION"), StoredNameBytes(),
                                                 QStringLiteral("DESCR"), search, conn().dialect());
        where << QStringLiteral("AND ") + like.Sql;
        // The LIKE pattern's binds are appended after PARENTID, so both sets reach the query.
        binds.insert(binds.end(), like.Binds.begin(), like.Binds.end());
    }
    ListQuery q = RefListQuery(ContragentBook(), sortField, sortOrder, where);
    // Replaces whatever binds RefListQuery put in the query with this function's own.
    q.binds = std::move(binds);
    return q;
}

std::vector<GroupRow> LoadGroupRows(const QString &table)
{
    Statement st(conn(), QStringLiteral("SELECT * FROM ") + CheckedGroupTable(table) +
                             QStringLiteral(" WHERE ISGROUP=1 ORDER BY PARENTID, ID"));
    st.exec();
    std::vector<GroupRow> rows;
    while (st.next())
        rows.push_back({st.toInt("ID"), st.toText("DESCRIPTION"), st.toInt("PARENTID")});
    return rows;
}

std::vector<GroupTreeNode> BuildGroupTree(const std::vector<GroupRow> &rows)
{
    std::vector<GroupTreeNode> nodes;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first row becomes the top node whatever its PARENTID.
        if (i == 0) {
            nodes.push_back({rows[i].id, rows[i].name, -1});
            continue;
        }
        // The nodes built so far are searched in order. Example: rows (0, parent 0), (3, parent
        // 0), (7, parent 3), (5, parent 9) give 0 at the top, 3 under index 0 and 7 under index 1.
        // Row 5 is dropped because no node 9 exists.
        for (size_t n = 0; n < nodes.size(); ++n) {
            if (nodes[n].id == rows[i].parentId) {
                nodes.push_back({rows[i].id, rows[i].name, int(n)});
                break;
            }
        }
    }
    return nodes;
}

QString StoredNote(const QString &typed)
{
    // The note is cut the same way before every write and every comparison.
    return CutUtf8(typed, 2048);
}

qint64 InsertContragent(const QString &name, const QString &note, qint64 groupId)
{
    // ISGROUP 0 marks the row as a contragent, and groupId becomes its PARENTID. The name and note
    // go in untrimmed.
    return InsertNamedRow(QStringLiteral("CONTRAGENT"), name,
                          {{QStringLiteral("ISGROUP"), 0},
                           {QStringLiteral("PARENTID"), groupId},
                           {QStringLiteral("NOTE"), StoredNote(note)}});
}

void UpdateContragent(qint64 id, const QString &name, const QString &note, qint64 groupId)
{
    // ISGROUP is not rewritten, so an update keeps a contragent a contragent.
    UpdateNamedRow(QStringLiteral("CONTRAGENT"), id, name,
                   {{QStringLiteral("NOTE"), StoredNote(note)}, {QStringLiteral("PARENTID"), groupId}});
}

bool ContragentChanged(const QString &oldName, const QString &oldNote, qint64 oldGroup,
                       const QString &typedName, const QString &typedNote, qint64 newGroup)
{
    // The typed note is cut as it would be stored before the comparison. Example: if the old note
    // equals the first 2048 of a longer typed note and nothing else changed, the result is false.
    return NameChanged(oldName, typedName) || StoredNote(typedNote).trimmed() != oldNote.trimmed() ||
           oldGroup != newGroup;
}

qint64 InsertGroup(const QString &table, const QString &typedName, qint64 parentId)
{
    // Group names are trimmed here, unlike contragent names.
    return InsertNamedRow(CheckedGroupTable(table), typedName.trimmed(),
                          {{QStringLiteral("PARENTID"), parentId}, {QStringLiteral("ISGROUP"), 1}});
}

void UpdateGroup(const QString &table, qint64 id, const QString &typedName, qint64 parentId)
{
    // Unlike UpdateContragent, this passes EditDateToday to UpdateNamedRow.
    UpdateNamedRow(CheckedGroupTable(table), id, typedName.trimmed(), {{QStringLiteral("PARENTID"), parentId}},
                   EditDateToday());
}

DeleteBlock CheckGroupDeletable(const QString &table, qint64 id)
{
    // The root group 0 is refused before any query runs.
    if (id == 0)
        return DeleteBlock::Protected;
    // Any row whose PARENTID is this id blocks the delete, whether it is a contragent or a
    // sub-group.
    return GetReferenceCount(CheckedGroupTable(table), QStringLiteral("PARENTID"), id) > 0 ? DeleteBlock::InUse
                                                                                          : DeleteBlock::None;
}

void DeleteGroup(const QString &table, qint64 id)
{
    // The root is refused here too, for callers that skip CheckGroupDeletable.
    if (id == 0)
        throw DbError(QStringLiteral("The root group is never deleted"));
    // Deletes by ID only; references are not counted here.
    DeleteStoredRows(StoredTableNamed(CheckedGroupTable(table)), {{QStringLiteral("ID"), id}});
}
