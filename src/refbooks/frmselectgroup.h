#pragma once
// The group picker (Russian only): the group tree; a double click on a node
// chooses it.
#include <QDialog>

class QTreeWidget;

class TSelectGroupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectGroupForm(QWidget *parent = nullptr);

    QTreeWidget *TreeView = nullptr;
    QString TableName;
    qint64 GroupID = 0;  // preselected when shown; the choice after OK
    QString GroupName;   // the choice's name after OK

    void FillGroups();
    void GetCurrentID();
    void TreeViewDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
