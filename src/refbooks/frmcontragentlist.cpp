/*
 * Puts a group tree beside the shared contragent grid; choosing a node reloads the grid with that
 * group's contragents. GetRecords stores the search text and group in m_search and m_group, and
 * listQuery builds ContragentListQuery from them. The group commands run through RunGroupCommand
 * under the book's rights and write through the contragentdata helpers. They then patch the tree
 * in place instead of refilling it. The tree's keys and double clicks reach those same commands
 * through eventFilter.
 */
#include "frmcontragentlist.h"
#include "actionrights.h"
#include "textutil.h"
#include "listgrid.h"
#include "contragentdata.h"
#include "frmcontragent.h"
#include "frmgroup.h"
#include "frmsearch.h"
#include "grouptree.h"

#include "common.h"
#include "errormessage.h"
#include "dmunit.h"
#include "uiseam.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The one table with groups; every group write and the tree fill use it.
const QString kTable = QStringLiteral("CONTRAGENT");

} // namespace

TContragentListForm::TContragentListForm(QWidget *parent) : TRefListForm(ContragentBook(), parent)
{
    // The group commands write rows of the contragent book and stand under
    // its Add, Edit and Delete rights (FormShow); the search is open to
    // everyone who may open the list. All four keep their Russian texts in
    // English.
    ActionSearch = MakeListAction(this, "ActionSearch", QStringLiteral("Фильтр"), QStringLiteral("Фильтр"), 37);
    ActionNewGroup = MakeListAction(this, "ActionNewGroup", QStringLiteral("Новая группа"),
                                 QStringLiteral("Добавить новую группу"), 38);
    ActionEditGroup = MakeListAction(this, "ActionEditGroup", QStringLiteral("Исправить группу"),
                                  QStringLiteral("Исправить группу"), 1);
    ActionDeleteGroup = MakeListAction(this, "ActionDeleteGroup", QStringLiteral("Удалить группу"),
                                    QStringLiteral("Удалить группу"), 2);
    connect(ActionSearch, &QAction::triggered, this, &TContragentListForm::ActionSearchExecute);
    connect(ActionNewGroup, &QAction::triggered, this, &TContragentListForm::ActionNewGroupExecute);
    connect(ActionEditGroup, &QAction::triggered, this, &TContragentListForm::ActionEditGroupExecute);
    connect(ActionDeleteGroup, &QAction::triggered, this, &TContragentListForm::ActionDeleteGroupExecute);

    // Tool bar: group commands, a divider, the row commands, search, refresh.
    const QList<QPair<QAction *, const char *>> groupButtons = {
        {ActionNewGroup, "btmNewGroup"}, {ActionEditGroup, "btnEditGroup"}, {ActionDeleteGroup, "btnDeleteGourp"}};
    // Each group action is inserted before ActionNew, so the three keep their listed order ahead
    // of the row commands. A button gets its object name only once the tool bar has made a widget
    // for it.
    for (const auto &[a, name] : groupButtons) {
        ToolBar->insertAction(ActionNew, a);
        if (QWidget *w = ToolBar->widgetForAction(a))
            w->setObjectName(QString::fromLatin1(name));
    }
    // This separator falls between the last group button and ActionNew.
    ToolBar->insertSeparator(ActionNew);
    ToolBar->insertAction(ActionRefresh, ActionSearch);
    if (QWidget *w = ToolBar->widgetForAction(ActionSearch))
        w->setObjectName(QStringLiteral("btnSearch"));
    // This second separator falls between the search button and refresh.
    ToolBar->insertSeparator(ActionRefresh);

    PopupMenuG = new QMenu(this);
    PopupMenuG->setObjectName(QStringLiteral("PopupMenuG"));
    PopupMenuG->addAction(ActionNewGroup);
    PopupMenuG->addAction(ActionEditGroup);
    PopupMenuG->addAction(ActionDeleteGroup);

    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setRootIsDecorated(true);
    AttachPopupMenu(TreeView, PopupMenuG);
    // Any change of the current node reloads the grid, whether it comes from the mouse, a key or
    // code.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
    // Both the tree and its viewport are filtered, because key events reach the tree while mouse
    // clicks reach the viewport.
    TreeView->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // The grid moves out of the form's layout into the splitter, right of the tree. Stretch factor
    // 1 gives the grid any width the window gains.
    m_layout->removeWidget(DBGrid);
    Splitter1->addWidget(TreeView);
    Splitter1->addWidget(DBGrid);
    Splitter1->setStretchFactor(1, 1);
    // Wide enough for every command of the tool bar, which carries more
    // captions than the other lists.
    resize(std::max(width(), ToolBar->sizeHint().width()), height());
    // The tree starts 213 pixels wide, and the grid gets the rest. This is set after the resize,
    // so it uses the final width.
    Splitter1->setSizes({213, width() - 213});
    m_layout->addWidget(Splitter1, 1);

    // Loads every contragent (group 0) by name, ascending, before the form is shown. FormShow then
    // makes the top node current.
    GetRecords(0, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"), QString(), 0);
}

void TContragentListForm::GetRecords(qint64 id, const QString &sortField, const QString &sortOrder,
                                     const QString &search, qint64 groupId)
{
    // The filter is stored before the shared load, because listQuery reads m_search and m_group
    // instead of taking them as arguments.
    m_search = search;
    m_group = groupId;
    SelectedID = id;
    TRefListForm::GetRecords(id, sortField, sortOrder);
}

ListQuery TContragentListForm::listQuery(const QString &sortField, const QString &sortOrder) const
{
    return ContragentListQuery(sortField, sortOrder, m_search, m_group);
}

void TContragentListForm::reload(qint64 id)
{
    // Every reload of a command drops a name filter and lists the chosen node.
    GetRecords(id, SortField, SortOrder, QString(), GetGroupID());
}

QTreeWidgetItem *TContragentListForm::selectedNode() const
{
    return TreeView->currentItem();
}

bool TContragentListForm::listUsable() const
{
    // True only while a tree node is current.
    return selectedNode() != nullptr;
}

qint64 TContragentListForm::GetGroupID() const
{
    // The group is read from the current node on each call, not cached.
    return NodeId(selectedNode());
}

void TContragentListForm::FillGroups()
{
    FillGroupTree(TreeView, kTable);
}

void TContragentListForm::PrepareAsPicker(qint64 currentId)
{
    // The picker starts on all contragents with no search, positioned on currentId.
    narrowForPicker();
    GetRecords(currentId, QStringLiteral("DESCRIPTION"), QStringLiteral("ASC"), QString(), 0);
}

void TContragentListForm::FormShow()
{
    TRefListForm::FormShow();
    // The three group commands follow the contragent book's Add, Edit and Delete rights, and only
    // when the book checks rights.
    if (book().checkRights)
        ApplyActionRights(book().objectName, {{QStringLiteral("Add"), ActionNewGroup},
                                              {QStringLiteral("Edit"), ActionEditGroup},
                                              {QStringLiteral("Delete"), ActionDeleteGroup}});
    // If the tree fill fails, the error is shown and the form still opens.
    try {
        FillGroups();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    TreeView->expandAll();
    // Making the top node current fires currentItemChanged. That reloads the grid for the top node
    // and keeps SelectedID.
    if (QTreeWidgetItem *top = TreeView->topLevelItem(0)) {
        top->setExpanded(true);
        TreeView->setCurrentItem(top); // lists every contragent, on SelectedID
    }
}

void TContragentListForm::TreeViewChange()
{
    // Every node change drops the search text but keeps SelectedID and the sort.
    GetRecords(SelectedID, SortField, SortOrder, QString(), GetGroupID());
}

bool TContragentListForm::TreeViewKeyDown(int key)
{
    // Hands the edit, delete and new group commands to RunListKey, in that order.
    return RunListKey(key, {[this] { ActionEditGroupExecute(); }, [this] { ActionDeleteGroupExecute(); },
                            [this] { ActionNewGroupExecute(); }});
}

void TContragentListForm::newRecord()
{
    QTreeWidgetItem *node = selectedNode();
    // Without a node there is no group to put on the new card.
    if (!node) {
        ui().message(this, GroupText::ChooseGroup);
        return;
    }
    TContragentForm card(this);
    card.setParentItem(node->text(0), NodeId(node));
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // The group is read back from the card because the user may change it with "...".
    const qint64 group = card.parentId();
    const qint64 id = InsertContragent(card.edtDescription->text(), card.memInfo->toPlainText(), group);
    // The chosen group is listed on the new row; the tree keeps its node.
    GetRecords(id, SortField, SortOrder, QString(), group);
    DBGrid->setFocus();
}

void TContragentListForm::editRecord(int row)
{
    const qint64 id = rows().id(row);
    // The old values are read before the dialog so that ContragentChanged can compare against
    // them.
    const qint64 oldGroup = rows().value(row, QStringLiteral("PARENTID")).toLongLong();
    const QString oldName = rows().text(row, QStringLiteral("DESCRIPTION"));
    const QString oldNote = rows().text(row, QStringLiteral("NOTE"));
    TContragentForm card(this);
    card.edtDescription->setText(oldName);
    card.memInfo->setPlainText(oldNote);
    card.setParentItem(GetDescriptionByID(kTable, oldGroup), oldGroup);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    const QString name = card.edtDescription->text();
    const QString note = card.memInfo->toPlainText();
    const qint64 group = card.parentId();
    // When nothing changed after trimming, there is no write and no reload.
    if (!ContragentChanged(oldName, oldNote, oldGroup, name, note, group))
        return;
    // The name and note are written as typed; only the comparison trimmed them.
    UpdateContragent(id, name, note, group);
    // The group the contragent was in before, whatever node is chosen.
    GetRecords(id, SortField, SortOrder, QString(), oldGroup);
}

void TContragentListForm::ActionNewGroupExecute()
{
    RunGroupCommand(ActionNewGroup, [this] { NewGroup(); });
}

void TContragentListForm::RunGroupCommand(QAction *command, const std::function<void()> &run)
{
    // Keys, the pop-up menu and double clicks reach here too.
    if (!CommandAllowed(command))
        return;
    try {
        // Read again now and before the write: the right may be gone
        // while the dialog is open.
        const RightScope rights(RightsOf(command));
        // The RightScope lives until run returns, so it covers the dialog and the write.
        run();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TContragentListForm::NewGroup()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node) {
        ui().message(this, GroupText::ChooseParent);
        return;
    }
    TGroupForm card(this);
    card.TableName = kTable;
    // The current node is offered as the parent of the new group.
    card.setParentItem(node->text(0), NodeId(node));
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // The same trimmed text is stored and shown on the new node.
    const QString name = card.edtDescription->text().trimmed();
    qint64 id = 0;
    // If the insert fails, the error is shown and the tree is left untouched.
    try {
        id = InsertGroup(kTable, name, card.parentId());
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    // The new node is made current, which reloads the grid for the new group.
    TreeView->setCurrentItem(AddGroupNode(TreeView, node, id, name));
}

void TContragentListForm::ActionEditGroupExecute()
{
    RunGroupCommand(ActionEditGroup, [this] { EditGroup(); });
}

void TContragentListForm::EditGroup()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node) {
        ui().message(this, GroupText::ChooseToEdit);
        return;
    }
    // The root group 0 is never edited; the command does nothing, with no message.
    if (NodeId(node) == 0)
        return;
    TGroupForm card(this);
    const QString oldName = node->text(0);
    card.edtDescription->setText(oldName);
    card.TableName = kTable;
    QTreeWidgetItem *parentNode = node->parent();
    // A top-level node has no parent, so the card gets an empty parent name and id 0.
    const qint64 oldParent = parentNode ? NodeId(parentNode) : 0;
    card.setParentItem(parentNode ? parentNode->text(0) : QString(), oldParent);
    if (ui().execDialog(&card) != QDialog::Accepted)
        return;
    // OK with nothing changed writes nothing: the stored name stays as it was.
    if (!NameChanged(oldName, card.edtDescription->text()) && card.parentId() == oldParent)
        return;
    try {
        // If the update fails, the error is shown and the node keeps its old text.
        UpdateGroup(kTable, NodeId(node), card.edtDescription->text(), card.parentId());
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    node->setText(0, card.edtDescription->text());
}

void TContragentListForm::ActionDeleteGroupExecute()
{
    RunGroupCommand(ActionDeleteGroup, [this] { DeleteGroupNode(); });
}

void TContragentListForm::DeleteGroupNode()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node) {
        ui().message(this, GroupText::ChooseToDelete);
        return;
    }
    const qint64 id = NodeId(node);
    // The root group 0 is skipped, with no message.
    if (id == 0)
        return;
    try {
        // This is checked before the confirmation, so the user is never asked about a group that
        // cannot be deleted.
        if (CheckGroupDeletable(kTable, id) != DeleteBlock::None) {
            ui().message(this, GroupText::HasReferences);
            return;
        }
        if (!ui().confirm(this, GroupText::DeleteConfirm + QuotedText(node->text(0)) + QStringLiteral("\"?")))
            return;
        DeleteGroup(kTable, id);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    // The parent is read before delete, which frees the node.
    QTreeWidgetItem *parentNode = node->parent();
    {
        // Signals stay blocked while the node is removed and its parent made current, so no reload
        // runs part-way. One reload follows for the parent.
        const QSignalBlocker block(TreeView);
        delete node;
        TreeView->setCurrentItem(parentNode);
    }
    TreeViewChange();
}

void TContragentListForm::ActionSearchExecute()
{
    QTreeWidgetItem *node = selectedNode();
    // Without a current node the search does nothing, with no message.
    if (!node)
        return;
    TSearchForm search(this);
    if (ui().execDialog(&search) != QDialog::Accepted)
        return;
    // The search is trimmed and scoped to the current node's group, with no row to position on.
    GetRecords(0, SortField, SortOrder, search.edtDescription->text().trimmed(), NodeId(node));
}

bool TContragentListForm::eventFilter(QObject *watched, QEvent *event)
{
    // Events that arrive before the tree exists go straight to the shared filter.
    if (!TreeView)
        return TRefListForm::eventFilter(watched, event);
    // When FilterListEvent returns a value, that value decides whether the event is consumed. Tree
    // keys go to TreeViewKeyDown, and a double click edits the group. Otherwise the event passes
    // on to the shared filter.
    if (const auto consumed = FilterListEvent(
            watched, event, TreeView, [this](int key) { return TreeViewKeyDown(key); },
            [this] { ActionEditGroupExecute(); }))
        return *consumed;
    return TRefListForm::eventFilter(watched, event);
}
