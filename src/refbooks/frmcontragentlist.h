#pragma once
// The contragent list: the group tree beside the list of the chosen group's
// contragents, the group commands and the name search. Grid, sorting, keys,
// rights, delete flow and picker are those of every reference list.
#include "frmreflist.h"

#include <functional>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class TContragentListForm : public TRefListForm {
    Q_OBJECT
public:
    explicit TContragentListForm(QWidget *parent = nullptr);

    using TRefListForm::GetRecords;
    // The list of the group (all contragents for 0 or less) whose names
    // contain the search text; SelectedID := id, positioned on it.
    void GetRecords(qint64 id, const QString &sortField, const QString &sortOrder, const QString &search,
                    qint64 groupId);
    qint64 GetGroupID() const;
    void FillGroups();
    void PrepareAsPicker(qint64 currentId) override;

    void TreeViewChange();
    bool TreeViewKeyDown(int key);
    void ActionNewGroupExecute();
    void ActionEditGroupExecute();
    void ActionDeleteGroupExecute();
    void ActionSearchExecute();

    QTreeWidget *TreeView = nullptr;
    QSplitter *Splitter1 = nullptr;
    QAction *ActionSearch = nullptr;
    QAction *ActionNewGroup = nullptr;
    QAction *ActionEditGroup = nullptr;
    QAction *ActionDeleteGroup = nullptr;
    QMenu *PopupMenuG = nullptr;

protected:
    void newRecord() override;
    void editRecord(int row) override;
    ListQuery listQuery(const QString &sortField, const QString &sortOrder) const override;
    void reload(qint64 id) override;
    bool listUsable() const override;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *selectedNode() const;
    // A group command under the right of its command (the contragent book's
    // Add, Edit or Delete).
    void RunGroupCommand(QAction *command, const std::function<void()> &run);
    void NewGroup();
    void EditGroup();
    void DeleteGroupNode();

    // The filter of the list as last loaded.
    QString m_search;
    qint64 m_group = 0;
};
