#pragma once
// The users window: the list-window family's design on OUSER, for the
// administrator only (it tests no rights), and the user picker of the rights
// editor.
#include "frmreflist.h"

class TUserListForm : public TRefListForm {
    Q_OBJECT
public:
    explicit TUserListForm(QWidget *parent = nullptr);

protected:
    void newRecord() override;
    void editRecord(int row) override;
    // Nobody deletes himself; a user who created operations stays.
    bool deleteAllowed(qint64 id) override;
    // The administrator is refused with a message after the confirmation.
    void deleteRecord(qint64 id) override;
    void reload(qint64 id) override;

private:
    bool m_keepPosition = false;
};
