#include "frmaccountdynamic.h"
#include "chartaxis.h"
#include "entryfields.h"
#include "errormessage.h"
#include "dmunit.h"
#include "programstate.h"
#include "choicelists.h"
#include "refbooks.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor kBlue(0, 0, 255);
// Between a bar's end and its value, in pixels.
constexpr double kValueGap = 3;
// Higher than every layer the chart stacks its own items in.
constexpr double kValuesAboveBars = 100;

QLabel *BlueLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: #0000FF;"));
    return l;
}

void FillCombo(QComboBox *combo, ChoiceBook book, qint64 id)
{
    const QSignalBlocker quiet(combo);
    FillChoiceList(combo, book);
    combo->setCurrentIndex(id > 0 ? combo->findData(id) : -1);
}

qint64 ComboID(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toLongLong();
}

} // namespace

TAccountDynamicForm::TAccountDynamicForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountDynamicForm"));
    setWindowTitle(QStringLiteral("Динамика счета за период"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(720, 476);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(65);
    lblFrom = BlueLabel(QStringLiteral("lblFrom"), QStringLiteral("Период с:"), PanelTop);
    lblTo = BlueLabel(QStringLiteral("lblTo"), QStringLiteral("по:"), PanelTop);
    lblAccount = BlueLabel(QStringLiteral("lblAccount"), QStringLiteral("Счет:"), PanelTop);
    lblCurrency = BlueLabel(QStringLiteral("lblCurrency"), QStringLiteral("Валюта:"), PanelTop);
    // No typing: the calendar only.
    auto dateField = [this](const char *name) { return new TCalendarDateEdit(PanelTop, QLatin1String(name)); };
    edtDateFrom = dateField("edtDateFrom");
    edtDateTo = dateField("edtDateTo");
    cmbAccounts = new QComboBox(PanelTop);
    cmbAccounts->setObjectName(QStringLiteral("cmbAccounts"));
    cmbAccounts->setMinimumWidth(180);
    btnRef = new QPushButton(QStringLiteral("..."), PanelTop);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setToolTip(QStringLiteral("Выбрать счет"));
    btnNull = new QPushButton(QStringLiteral("Х"), PanelTop);
    btnNull->setObjectName(QStringLiteral("btnNull"));
    btnNull->setToolTip(QStringLiteral("Очистить счет"));
    for (QPushButton *b : {btnRef, btnNull}) {
        b->setFixedWidth(26);
        b->setAutoDefault(false);
    }
    cmbCurrency = new QComboBox(PanelTop);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    btnRateFlag1 = new QRadioButton(QStringLiteral("по текущему курсу"), PanelTop);
    btnRateFlag1->setObjectName(QStringLiteral("btnRateFlag1"));
    btnRateFlag2 = new QRadioButton(QStringLiteral("по курсу операции"), PanelTop);
    btnRateFlag2->setObjectName(QStringLiteral("btnRateFlag2"));

    auto *g = new QGridLayout(PanelTop);
    g->setContentsMargins(8, 4, 8, 4);
    g->addWidget(lblFrom, 0, 0);
    g->addWidget(edtDateFrom, 0, 1);
    g->addWidget(lblTo, 0, 2);
    g->addWidget(edtDateTo, 0, 3);
    g->addWidget(lblCurrency, 0, 4);
    g->addWidget(cmbCurrency, 0, 5);
    g->addWidget(btnRateFlag1, 0, 6);
    g->addWidget(lblAccount, 1, 0);
    auto *acc = new QHBoxLayout;
    acc->addWidget(cmbAccounts, 1);
    acc->addWidget(btnRef);
    acc->addWidget(btnNull);
    g->addLayout(acc, 1, 1, 1, 5);
    g->addWidget(btnRateFlag2, 1, 6);
    g->setColumnStretch(7, 1);

    Chart = new QChart;
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setBackgroundBrush(Qt::white);
    Chart->setPlotAreaBackgroundVisible(true);
    Chart->setPlotAreaBackgroundPen(QPen(Qt::gray));
    Chart->setTitleBrush(kBlue);
    Chart->legend()->setVisible(false);
    BarSeries = new QBarSeries;
    BarSeries->setObjectName(QStringLiteral("BarSeries"));
    // The bars' values are drawn by PlaceLabels: grouped like amounts, and
    // only where they fit.
    BarSeries->setLabelsVisible(false);
    Chart->addSeries(BarSeries);
    // Bar i stands at x = i; each axis shows the labels PlaceLabels and the
    // build give it, at their values.
    AxisDate = new QCategoryAxis;
    AxisDate->setTitleText(QStringLiteral("Дата"));
    AxisSum = new QCategoryAxis;
    AxisSum->setTitleText(QStringLiteral("Сумма"));
    for (QCategoryAxis *a : {AxisDate, AxisSum}) {
        a->setGridLineVisible(false);
        a->setTitleBrush(kBlue);
        a->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    }
    Chart->addAxis(AxisDate, Qt::AlignBottom);
    Chart->addAxis(AxisSum, Qt::AlignLeft);
    BarSeries->attachAxis(AxisDate);
    BarSeries->attachAxis(AxisSum);
    // Without bars an axis has nothing to mark and its title would stand
    // alone in a corner: the axes appear with the first build.
    AxisDate->setVisible(false);
    AxisSum->setVisible(false);

    PanelCenter = new QWidget(this);
    PanelCenter->setObjectName(QStringLiteral("PanelCenter"));
    AccountDynemicChart = new QChartView(Chart, PanelCenter);
    AccountDynemicChart->setObjectName(QStringLiteral("AccountDynemicChart"));
    AccountDynemicChart->setRenderHint(QPainter::Antialiasing);
    auto *c = new QVBoxLayout(PanelCenter);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(AccountDynemicChart);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(45);
    btnDo = new QPushButton(QStringLiteral("Сформировать"), PanelBottom);
    btnDo->setObjectName(QStringLiteral("btnDo"));
    btnDo->setAutoDefault(false);
    if (dm)
        btnDo->setIcon(dm->ImageList.icon(17));
    ReportProgressBar = new QProgressBar(PanelBottom);
    ReportProgressBar->setObjectName(QStringLiteral("ReportProgressBar"));
    ReportProgressBar->hide();
    auto *b = new QHBoxLayout(PanelBottom);
    b->setContentsMargins(8, 4, 8, 4);
    b->addWidget(btnDo);
    b->addWidget(ReportProgressBar, 1);
    b->addStretch(0);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(PanelTop);
    v->addWidget(PanelCenter, 1);
    v->addWidget(PanelBottom);

    // Handlers run at the window's boundary: an error is shown, never thrown on.
    auto guarded = [this](void (TAccountDynamicForm::*fn)()) {
        return [this, fn] {
            try {
                (this->*fn)();
            } catch (const std::exception &e) {
                ShowErrorMessage(e);
            }
        };
    };
    connect(btnDo, &QPushButton::clicked, this, guarded(&TAccountDynamicForm::btnDoClick));
    connect(btnNull, &QPushButton::clicked, this, guarded(&TAccountDynamicForm::btnNullClick));
    connect(btnRef, &QPushButton::clicked, this, guarded(&TAccountDynamicForm::btnRefClick));
    connect(cmbAccounts, &QComboBox::currentIndexChanged, this, guarded(&TAccountDynamicForm::cmbAccountsChange));
    connect(cmbCurrency, &QComboBox::currentIndexChanged, this, guarded(&TAccountDynamicForm::cmbAccountsChange));
    connect(Chart, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
}

namespace {

void ClearCategories(QCategoryAxis *axis)
{
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
}

} // namespace

void TAccountDynamicForm::placeValues(const QRectF &plot, double slot)
{
    for (QGraphicsSimpleTextItem *item : m_values)
        delete item;
    m_values.clear();
    // A value stands upright over its own bar, drawn when the bar's slot is
    // as wide as a line of text, so that neighbours never touch. The axis
    // leaves room for it beyond the bar's end; where the plot is too low for
    // that room, the value stands inside the bar's end (black reads on the
    // green and on the red), and always within the plot.
    const QFont font = AxisSum->labelsFont();
    const QFontMetricsF fm(font);
    if (!valuesFit(slot))
        return;
    constexpr double gap = kValueGap;
    const QPointF zero = Chart->mapToPosition(QPointF(0, 0), BarSeries);
    for (size_t i = 0; i < Points.size(); ++i) {
        const double balance = Points[i].Balance;
        const QString text = AxisMarkText(balance, 2);
        const double length = fm.horizontalAdvance(text);
        if (length + 2 > plot.height())
            continue;
        const QPointF end = Chart->mapToPosition(QPointF(double(i), balance), BarSeries);
        const bool up = balance >= 0;
        const double room = up ? end.y() - plot.top() : plot.bottom() - end.y();
        const double bar = std::abs(zero.y() - end.y());
        // Where the text's foot stands: it runs upwards from there.
        double foot;
        if (length + gap <= room || length + 2 * gap > bar)
            foot = up ? end.y() - gap : end.y() + gap + length;
        else
            foot = up ? end.y() + gap + length : end.y() - gap;
        foot = std::clamp(foot, plot.top() + length + 1, plot.bottom() - 1);
        auto *item = new QGraphicsSimpleTextItem(text, Chart);
        item->setFont(font);
        // A value that stands inside its bar would be painted over by the bar
        // (the chart stacks its series above plain child items).
        item->setZValue(kValuesAboveBars);
        item->setRotation(-90);
        item->setPos(end.x() - fm.height() / 2, foot);
        m_values.push_back(item);
    }
}

bool TAccountDynamicForm::valuesFit(double slot) const
{
    // Upright values side by side: a slot as wide as a line of text.
    return slot >= QFontMetricsF(AxisSum->labelsFont()).height() + 2;
}

void TAccountDynamicForm::fitValueAxis()
{
    if (Points.empty())
        return;
    const QRectF plot = Chart->plotArea();
    const QFontMetricsF fm(AxisSum->labelsFont());
    double lo = 0, hi = 0, above = 0, below = 0;
    for (const TDynamicPoint &p : Points) {
        lo = std::min(lo, p.Balance);
        hi = std::max(hi, p.Balance);
        const double length = fm.horizontalAdvance(AxisMarkText(p.Balance, 2)) + kValueGap;
        (p.Balance >= 0 ? above : below) = std::max(p.Balance >= 0 ? above : below, length);
    }
    // Zero always on the axis. Where the values are shown the axis leaves
    // them room beyond the highest and the lowest bar; otherwise a little
    // room above and below the bars, then widened to round marks.
    TAxisScale scale;
    const bool shown = plot.height() > 0 && valuesFit(plot.width() / double(Points.size()));
    // The room may take more marks than the bars alone: never so many that a
    // mark has less than a line of text, which Qt would shorten to dots.
    const int maxMarks = std::clamp(int(plot.height() / (2 * (fm.height() + 4))), 1, 8);
    if (!shown || !RoomyAxisScale(lo, hi, plot.height(), above, below, scale, maxMarks)) {
        double pad = (hi - lo) * 0.35;
        if (pad == 0)
            pad = 1;
        scale = RoundAxisScale(lo < 0 ? lo - pad : 0, hi + pad);
    }
    if (m_scaleStep == scale.Step && AxisSum->min() == scale.Min && AxisSum->max() == scale.Max)
        return;
    m_scaleStep = scale.Step;
    ClearCategories(AxisSum);
    AxisSum->setStartValue(scale.Min);
    AxisSum->setRange(scale.Min, scale.Max);
    const int marks = int(std::lround((scale.Max - scale.Min) / scale.Step));
    for (int i = 0; i <= marks; ++i) {
        const double v = scale.Min + i * scale.Step;
        AxisSum->append(AxisMarkText(v, scale.Decimals), v);
    }
}

void TAccountDynamicForm::PlaceLabels()
{
    const int n = int(Points.size());
    const QRectF plot = Chart->plotArea();
    if (n == 0 || plot.width() <= 0 || m_placing)
        return;
    const double slot = plot.width() / n;
    fitValueAxis();
    // A bar a few pixels wide would be all outline: it is drawn without one.
    for (QBarSet *set : BarSeries->barSets())
        set->setPen(slot < 6 ? QPen(Qt::NoPen) : QPen(QColor(192, 192, 192)));
    placeValues(plot, slot);

    // Dates: two blanks on either side of each, and no label past
    // either end of the plot.
    const QFontMetricsF fm(AxisDate->labelsFont());
    const double label = fm.horizontalAdvance(QDate(2000, 12, 28).toString(m_dateFormat)) +
                         2 * fm.horizontalAdvance(QStringLiteral("  "));
    const int step = DateLabelStep(slot, label);
    if (step == m_dateStep && std::abs(plot.width() - m_placedWidth) < 1)
        return;
    m_placing = true;
    m_dateStep = step;
    m_placedWidth = plot.width();
    ClearCategories(AxisDate);
    AxisDate->setStartValue(-0.5);
    AxisDate->setRange(-0.5, n - 0.5);
    const int first = std::max(0, int(std::ceil(label / 2 / slot - 0.5)));
    for (int i = first; i < n && (i + 0.5) * slot + label / 2 <= plot.width() + 0.5; i += step)
        AxisDate->append(Points[size_t(i)].Day.toString(m_dateFormat), i);
    m_placing = false;
}

void TAccountDynamicForm::FillAccounts(qint64 id)
{
    FillCombo(cmbAccounts, ChoiceBook::Accounts, id);
}

void TAccountDynamicForm::FillCurrencies(qint64 id)
{
    FillCombo(cmbCurrency, ChoiceBook::CurrenciesByName, id);
}

void TAccountDynamicForm::FormShow()
{
    FillAccounts(1);
    FillCurrencies(1);
    btnRateFlag1->setChecked(true);
    UpdateTitle();
    SetTranslate();
}

void TAccountDynamicForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Accounts dynamic for period"));
    lblCurrency->setText(QStringLiteral("Currency:"));
    btnRateFlag1->setText(QStringLiteral("for current rate"));
    btnRateFlag2->setText(QStringLiteral("for operation rate"));
    AxisSum->setTitleText(QStringLiteral("Sum"));
    AxisDate->setTitleText(QStringLiteral("Date"));
    lblFrom->setText(QStringLiteral("Period from:"));
    lblTo->setText(QStringLiteral("to:"));
    lblAccount->setText(QStringLiteral("Account:"));
    btnDo->setText(QStringLiteral("Show"));
}

void TAccountDynamicForm::UpdateTitle()
{
    const QString name = cmbAccounts->currentIndex() < 0 ? QString() : cmbAccounts->currentText();
    Chart->setTitle(DynamicsTitle(name, DateText(edtDateFrom->date()), DateText(edtDateTo->date()),
                                  state().isEnglish()));
}

qint64 TAccountDynamicForm::SelectedAccountID() const
{
    return ComboID(cmbAccounts);
}

qint64 TAccountDynamicForm::SelectedCurrencyID() const
{
    return ComboID(cmbCurrency);
}

void TAccountDynamicForm::cmbAccountsChange()
{
    UpdateTitle();
}

void TAccountDynamicForm::btnNullClick()
{
    cmbAccounts->setCurrentIndex(-1);
    cmbAccounts->setFocus();
    UpdateTitle();
}

void TAccountDynamicForm::btnRefClick()
{
    const qint64 kept = SelectedAccountID();
    const std::optional<qint64> picked = PickAccount(this, kept);
    FillAccounts(picked ? *picked : kept);
    cmbAccounts->setFocus();
    if (picked)
        UpdateTitle();
}

void TAccountDynamicForm::btnDoClick()
{
    const qint64 account = SelectedAccountID();
    const qint64 target = SelectedCurrencyID();
    const int rateMode = btnRateFlag1->isChecked() ? 1 : 0;
    const QDate from = edtDateFrom->date(), to = edtDateTo->date();

    BarSeries->clear();
    Points.clear();
    // Nothing of the last chart stays while the new one is read: a read that
    // fails leaves the chart empty, not old values on axes that no longer fit.
    placeValues({}, 0);
    AxisDate->setVisible(false);
    AxisSum->setVisible(false);
    ReportProgressBar->setRange(1, DynamicsBarCount(from, to));
    ReportProgressBar->setValue(1);
    ReportProgressBar->show();
    repaint();
    struct HideBar {
        QProgressBar *bar;
        ~HideBar() { bar->hide(); }
    } hide{ReportProgressBar};

    Points = ComputeDynamics(account, target, rateMode, from, to,
                             [this](int i) { ReportProgressBar->setValue(i); });

    // The title names the period the bars now show.
    UpdateTitle();

    // One bar set, green; bars below zero are drawn red through the set's
    // per-bar selection colour.
    auto *set = new QBarSet(state().isEnglish() ? QStringLiteral("Sum") : QStringLiteral("Сумма"));
    set->setColor(QColor(0, 128, 0));
    set->setSelectedColor(QColor(255, 0, 0));
    set->setBorderColor(QColor(192, 192, 192));
    set->setLabelColor(Qt::black);
    for (size_t i = 0; i < Points.size(); ++i) {
        const TDynamicPoint &p = Points[i];
        set->append(p.Balance);
        if (p.Color == DynamicsRed)
            set->selectBar(static_cast<int>(i));
    }
    BarSeries->append(set);
    // A period within one year is told by day and month; a longer one needs
    // the year as well.
    m_dateFormat = Points.empty() || Points.front().Day.year() == Points.back().Day.year()
                       ? QStringLiteral("dd.MM")
                       : QStringLiteral("dd.MM.yy");
    m_dateStep = 0;
    m_placedWidth = -1;
    ClearCategories(AxisDate);
    AxisDate->setStartValue(-0.5);
    AxisDate->setRange(-0.5, double(Points.size()) - 0.5);
    m_scaleStep = 0;
    fitValueAxis();
    AxisDate->setVisible(true);
    AxisSum->setVisible(true);
    PlaceLabels();
}

void ShowAccountDynamic(QWidget *parent)
{
    TAccountDynamicForm form(parent);
    const QDate today = QDate::currentDate();
    form.edtDateFrom->setDate(QDate(today.year(), today.month(), 1));
    form.edtDateTo->setDate(today);
    form.FormShow();
    ui().execDialog(&form);
}
