#pragma once
// The rights editor: one user at a time, every registered form with a
// three-state check (none, all or some of its commands allowed) and the
// commands of the selected form with a check each. Every click is stored at
// once; OK only closes the window.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

class TUserRightForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserRightForm(QWidget *parent = nullptr);

    void FillUsers(qint64 id);
    void FillForms(qint64 userId, qint64 selectId);
    void FillActions(qint64 formId, qint64 selectId);
    // The selected user / form; 0 when none is selected.
    qint64 GetUserID() const;
    qint64 GetFormID() const;
    // The form right the command checks add up to (0, 1 or 2).
    int GetDetailState() const;

    void cmbUsersChange();
    void CheckListBoxMasterClick();
    void CheckListBoxMasterItemClick(int index);
    void CheckListBoxDetailItemClick(int index);
    void btnRefClick();

    // The right an item stands for: unchecked 0, checked 1, grayed 2.
    static int RightOf(const QListWidgetItem *item);

    QGroupBox *GroupBoxFilter = nullptr;
    QLabel *lblUser = nullptr;
    QComboBox *cmbUsers = nullptr;
    QToolButton *btnRef = nullptr;
    QGroupBox *GroupBox = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblForm = nullptr;
    QListWidget *CheckListBoxMaster = nullptr;
    QLabel *lblAction = nullptr;
    QListWidget *CheckListBoxDetail = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
    void SetTranslate();

private:
    // The first form's id; 0 when there is none.
    qint64 firstFormId() const;
    void setItemRight(QListWidgetItem *item, int right);
    void restoreItem(QListWidgetItem *item);
    void itemChanged(QListWidget *list, QListWidgetItem *item);

    bool m_filling = false;
};
