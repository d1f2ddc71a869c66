#pragma once
// Contragents and their groups without windows. Both are rows of CONTRAGENT:
// ISGROUP 1 is a group, 0 a contragent, PARENTID the group a row belongs to.
// Row 0 is the root group, row 1 a permanent contragent.
#include "refbookdata.h"

const RefBookDef &ContragentBook();

// The contragent list: contragents only, of one group (all when groupId <= 0),
// whose name contains the search text (none when it is empty); the text is
// matched literally: '%', '_' and the escape character are escaped.
ListQuery ContragentListQuery(const QString &sortField, const QString &sortOrder, const QString &search,
                              qint64 groupId);

// The group tree as the windows show it.
struct GroupRow {
    qint64 id = 0;
    QString name;
    qint64 parentId = 0;
};
struct GroupTreeNode {
    qint64 id = 0;
    QString name;
    int parent = -1; // index of the parent node; -1 for the top node
};
// The group rows of the table (only "CONTRAGENT" has groups) ordered by
// PARENTID. Throws DbError.
std::vector<GroupRow> LoadGroupRows(const QString &table);
// The first row is the top node; every further row hangs under the first
// node added before it that carries its PARENTID; a row whose parent is not
// (yet) in the tree is left out.
std::vector<GroupTreeNode> BuildGroupTree(const std::vector<GroupRow> &rows);

// Contragent writes: name cut to 255 bytes, note to 2048, both untrimmed.
qint64 InsertContragent(const QString &name, const QString &note, qint64 groupId);
void UpdateContragent(qint64 id, const QString &name, const QString &note, qint64 groupId);
// An edit writes when the trimmed name or note, or the group, changed.
bool ContragentChanged(const QString &oldName, const QString &oldNote, qint64 oldGroup,
                       const QString &typedName, const QString &typedNote, qint64 newGroup);
QString StoredNote(const QString &typed);

// Group writes. The name is stored trimmed (and cut to 255 bytes).
qint64 InsertGroup(const QString &table, const QString &typedName, qint64 parentId);
// Rewrites name, parent and audit columns (the date alone) on every call.
void UpdateGroup(const QString &table, qint64 id, const QString &typedName, qint64 parentId);
// The root never goes; a group with members or sub-groups neither.
DeleteBlock CheckGroupDeletable(const QString &table, qint64 id);
void DeleteGroup(const QString &table, qint64 id);

// The fixed Russian texts of the group commands (both languages).
namespace GroupText {
inline const QString AccessDenied = QStringLiteral("Отказано в доступе !!!");
inline const QString ChooseGroup = QStringLiteral("Следует выбрать группу!");
inline const QString ChooseParent = QStringLiteral("Следует выбрать группу родитель!");
inline const QString ChooseToEdit = QStringLiteral("Следует выбрать группу для редактирования!");
inline const QString ChooseToDelete = QStringLiteral("Следует выбрать группу для удаления!");
inline const QString HasReferences = QStringLiteral("Объект имеет связанные ссылки, удаление невозможно !!!");
inline const QString DeleteConfirm = QStringLiteral("Вы уверены, что хотите удалить группу \"");
inline const QString InputName = QStringLiteral("Следует ввести наименование !!!");
inline const QString Duplicate = QStringLiteral("Такая запись уже есть в базе !!!");
} // namespace GroupText
