#pragma once
// Bar chart of an account's balance (or all accounts') day by day over a
// period, converted into one currency.
#include "accountdynamics.h"

#include <QDialog>
#include <vector>

class QBarSeries;
class QBarSet;
class QCategoryAxis;
class QChart;
class QGraphicsSimpleTextItem;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TAccountDynamicForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccountDynamicForm(QWidget *parent = nullptr);

    void FillAccounts(qint64 id);
    void FillCurrencies(qint64 id);
    void FormShow();
    void SetTranslate();
    void UpdateTitle();
    void btnDoClick();
    void btnNullClick();
    void btnRefClick();
    void cmbAccountsChange();

    qint64 SelectedAccountID() const;  // -1: no account, all accounts
    qint64 SelectedCurrencyID() const; // -1: none

    // The bars of the last build, in the chart's order.
    std::vector<TDynamicPoint> Points;

    QWidget *PanelTop = nullptr, *PanelBottom = nullptr, *PanelCenter = nullptr;
    QLabel *lblFrom = nullptr, *lblTo = nullptr, *lblAccount = nullptr, *lblCurrency = nullptr;
    QDateEdit *edtDateFrom = nullptr, *edtDateTo = nullptr;
    QComboBox *cmbAccounts = nullptr, *cmbCurrency = nullptr;
    QPushButton *btnRef = nullptr, *btnNull = nullptr, *btnDo = nullptr;
    QRadioButton *btnRateFlag1 = nullptr, *btnRateFlag2 = nullptr;
    QProgressBar *ReportProgressBar = nullptr;
    QChartView *AccountDynemicChart = nullptr;
    QChart *Chart = nullptr;
    QBarSeries *BarSeries = nullptr;
    // Both axes carry labels of their own: dates, as many as fit the
    // plot's width, and marks of round amounts grouped like amounts.
    QCategoryAxis *AxisDate = nullptr;
    QCategoryAxis *AxisSum = nullptr;

    // Places the date labels and shows the bars' values where they fit;
    // again whenever the plot changes its size.
    void PlaceLabels();

private:
    void placeValues(const QRectF &plot, double slot);
    bool valuesFit(double slot) const;
    // Marks the value axis so that the values shown have room.
    void fitValueAxis();

    QString m_dateFormat;
    int m_dateStep = 0;
    double m_placedWidth = -1;
    bool m_placing = false;
    double m_scaleStep = 0;
    std::vector<QGraphicsSimpleTextItem *> m_values; // the bars' value labels, owned by the chart
};

// The main window's command: the chart on the first day of this month to today.
void ShowAccountDynamic(QWidget *parent);
