#pragma once
// The report definition dialog. It edits a copy of one definition; the
// opener presets it, shows it through ui().execDialog and stores what it
// reads back. Its messages are Russian in both languages.
#include "reportdefinition.h"

#include <QDialog>
#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class TDateEdit;

class TReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportForm(QWidget *parent = nullptr);

    // The definition whose exclusion rows the item lists show (0: none).
    qint64 ReportID = 0;
    // Set by every toggle of a check box in the item lists.
    bool Modified = false;

    // The controls bound to the row's columns.
    void LoadFields(const TReportDefinition &d);
    void StoreFields(TReportDefinition &d) const;

    // Item filter: master states 0 none, 1 all, 2 some.
    int MasterState(TReportItemKind kind) const;
    void SetMasterState(TReportItemKind kind, int state);
    void SetMasterText(TReportItemKind kind, const QString &text);
    int GetListState(TReportItemKind kind) const;
    void SetDetailCheck(int index);
    void FillList(TReportItemKind kind);
    QListWidget *DetailList(TReportItemKind kind) const { return m_detail[static_cast<int>(kind)]; }
    // Ids of the unchecked items of a kind, in list order.
    std::vector<qint64> UncheckedIds(TReportItemKind kind) const;

    // Steps and handlers.
    void FormShow();
    bool FormClose();
    void SetTranslate();
    void CheckListBoxMasterClick();
    void CheckListBoxMasterItemClick(int index);
    void DetailItemClick(TReportItemKind kind);
    void CheckBoxToCurrChange();
    void DBRadioGroupPeriodChange();

    void done(int r) override;

    QGroupBox *GroupBoxReportName, *DBRadioGroupPeriod, *GroupBox1, *GroupBox3, *GroupBox4,
        *GroupBoxAdditional, *GroupBoxFilter;
    QLineEdit *edtDescription, *edtLastDays;
    std::array<QRadioButton *, 4> PeriodItems;
    QButtonGroup *PeriodGroup;
    QLabel *lblDays, *lblTo, *lblFilter;
    TDateEdit *edtDateFrom, *edtDateTo;
    QCheckBox *CheckBoxIncome, *CheckBoxOutcome, *CheckBoxOperIncome, *CheckBoxOperOutcome,
        *CheckBoxOperConvert, *CheckBoxOperTransfer, *CheckBoxOperDebtFrom, *CheckBoxOperDebtTo,
        *CheckBoxShowProjects, *CheckBoxDevideIncome, *CheckBoxShowArticles, *CheckBoxShowOperations,
        *CheckBoxShowContragents, *CheckBoxPlanFlag, *CheckBoxToCurr;
    QComboBox *cmbRateCurrency;
    QRadioButton *btnRateFlag1, *btnRateFlag2;
    QListWidget *CheckListBoxMaster;
    QListWidget *CheckListBoxArticles, *CheckListBoxProjects, *CheckListBoxContragents,
        *CheckListBoxCurrency, *CheckListBoxAccounts;
    QPushButton *btnOK, *btnCancel;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void OnItemChanged(QListWidget *list, QListWidgetItem *item);
    void SetState(QListWidgetItem *item, int state);
    std::array<QListWidget *, ReportItemKindCount> m_detail{};
    std::array<int, ReportItemKindCount> m_masterShown{}; // states as last set, to undo Qt's cycle
    int m_guard = 0; // >0 while the program itself changes check states
    bool m_shown = false;
    qint64 m_reportCurrID = 0;
};
