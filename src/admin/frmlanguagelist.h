#pragma once
// The language list: a small captionless dialog that offers the interface
// languages and hands back the chosen one. Never translated.
#include <QDialog>

class AdminGridModel;
class QAction;
class QMenu;
class QPushButton;
class QTableView;

class TLanguageListForm : public QDialog {
    Q_OBJECT
public:
    explicit TLanguageListForm(QWidget *parent = nullptr);

    // The chosen language; 0 until one is chosen.
    qint64 SelectedID = 0;

    // Reopens the list positioned on the id (the first row when absent).
    void GetRecords(qint64 id);
    // Chooses the current row and closes with OK.
    void ActionSetExecute();
    void btnOKClick() { ActionSetExecute(); }
    void DBGridDblClick() { ActionSetExecute(); }

    qint64 currentId() const;
    int rowCount() const;
    void setCurrentRow(int row);

    QTableView *DBGrid = nullptr;
    QPushButton *btnOK = nullptr;
    QAction *ActionSet = nullptr;
    QMenu *PopupMenuList = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AdminGridModel *m_model = nullptr;
};
