#pragma once
// The registry's command list (Russian only, no rights): every command with
// its form, narrowed by a form filter chosen in the drop-down list or through
// the form list as a picker.
#include "registrylist.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

class TActionListForm : public TRegistryListForm {
    Q_OBJECT
public:
    explicit TActionListForm(QWidget *parent = nullptr);

    // Refills the filter choice and selects the form carrying the id (none
    // when the id is 0 or below, or no form carries it).
    void FillForms(qint64 id);
    // The filter form; -1 when none is chosen.
    qint64 GetFormID() const;
    // Reopens the list of the form's commands (every command for 0 or -1),
    // positioned on the id.
    void GetRecords(qint64 id, qint64 formId);

    void cmbFormsChange();
    void btnNullClick();
    void btnRefClick();

    QGroupBox *GroupBoxFilter = nullptr;
    QLabel *lblForm = nullptr;
    QComboBox *cmbForms = nullptr;
    QToolButton *btnRef = nullptr;
    QToolButton *btnNull = nullptr;

protected:
    void newRecord() override;
    void editRecord(int row) override;
    void deleteRecord(qint64 id) override;
    void reload(qint64 id) override { GetRecords(id, GetFormID()); }
    void showEvent(QShowEvent *event) override;

private:
    bool m_filling = false;
};
