/*
 * The dialog that edits a report definition. LoadFields copies a TReportDefinition into the
 * controls, and StoreFields copies them back, keeping the stored values where a control has no
 * valid choice. The filter has a master list with one three-state item for each of the five item
 * kinds, plus one detail list per kind. All detail lists sit in the same place, and the master
 * list's current row decides which one shows. Checking a master item checks or clears its whole
 * detail list; changing a detail item sets the master item to none, some or all. m_guard counts
 * programmatic check changes so that itemChanged does not feed back on itself. OK closes the
 * dialog only when FormClose accepts the choices.
 */
#include "frmreport.h"

#include "errormessage.h"
#include "dateedit.h"
#include "taborder.h"
#include "programstate.h"
#include "qttextlimit.h"
#include "reportstore.h"
#include "uiseam.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QGuiApplication>

namespace {

// Creates the widget with its object name. The text becomes the caption for check boxes, radio
// buttons, labels and push buttons, and the title for a group box; other widget types ignore it.
template <typename W> W *Make(QWidget *parent, const char *name, const QString &text = {})
{
    W *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_same_v<W, QCheckBox> || std::is_same_v<W, QRadioButton> ||
                  std::is_same_v<W, QLabel> || std::is_same_v<W, QPushButton>)
        w->setText(text);
    if constexpr (std::is_same_v<W, QGroupBox>)
        w->setTitle(text);
    return w;
}

// ItemsAll maps to Checked and ItemsSome to PartiallyChecked; any other value maps to Unchecked.
// StateOf below maps back the other way.
Qt::CheckState QtState(int s)
{
    return s == ItemsAll ? Qt::Checked : s == ItemsSome ? Qt::PartiallyChecked : Qt::Unchecked;
}

int StateOf(Qt::CheckState s)
{
    return s == Qt::Checked ? ItemsAll : s == Qt::PartiallyChecked ? ItemsSome : ItemsNone;
}

// Only a stored 1 checks the box; a 2, for example, leaves it unchecked. CheckValue writes back
// only 0 or 1.
void SetCheck(QCheckBox *b, int value) { b->setChecked(value == 1); }
int CheckValue(const QCheckBox *b) { return b->isChecked() ? 1 : 0; }

// Indexed by the TReportItemKind value. The order has to match the master list's rows and
// m_detail, since all three are addressed by the same index.
const char *const kMasterTexts[ReportItemKindCount] = {"статьи", "проекты", "контрагенты", "валюты", "счета"};
// For each kind: [0] is the Russian message and [1] the English one, chosen by UiText.
const char *const kNoneMessages[ReportItemKindCount][2] = {
    {"Следует выбрать статьи !!!", "Choose the items !!!"},
    {"Следует выбрать проекты !!!", "Choose the projects !!!"},
    {"Следует выбрать контрагенты !!!", "Choose the contractors !!!"},
    {"Следует выбрать валюты !!!", "Choose the currencies !!!"},
    {"Следует выбрать счета !!!", "Choose the accounts !!!"}};

} // namespace

TReportForm::TReportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Отчет"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(714, 524);
    // Captions in blue; edits, lists and buttons draw with other roles.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);

    GroupBoxReportName = Make<QGroupBox>(this, "GroupBoxReportName", QStringLiteral("Наименование отчета"));
    GroupBoxReportName->setGeometry(9, 5, 696, 48);
    edtDescription = Make<QLineEdit>(GroupBoxReportName, "edtDescription");
    LimitTextBytes(edtDescription, ReportNameBytes());
    edtDescription->setGeometry(8, 19, 680, 22);

    DBRadioGroupPeriod = Make<QGroupBox>(this, "DBRadioGroupPeriod", QStringLiteral("Период"));
    DBRadioGroupPeriod->setGeometry(9, 54, 333, 133);
    PeriodGroup = new QButtonGroup(this);
    const char *periods[4] = {"Все время работы", "Текущий месяц", "Последние", "Интервал"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(periods[i]), DBRadioGroupPeriod);
        b->setObjectName(QStringLiteral("DBRadioGroupPeriodItem%1").arg(i + 1));
        b->setGeometry(10, 20 + i * 27, 140, 22);
        // Button ids run from 1 to 4 (index + 1). LoadFields finds the button by the stored
        // PeriodFlag, and DBRadioGroupPeriodChange compares the checked id with PeriodLastDays and
        // PeriodInterval.
        PeriodGroup->addButton(b, i + 1);
        PeriodItems[size_t(i)] = b;
    }
    edtLastDays = Make<QLineEdit>(DBRadioGroupPeriod, "edtLastDays");
    // Three bytes at most; StoreFields keeps the stored count when the text does not parse as a
    // number.
    LimitTextBytes(edtLastDays, 3);
    edtLastDays->setGeometry(150, 74, 50, 22);
    lblDays = Make<QLabel>(DBRadioGroupPeriod, "lblDays", QStringLiteral("дней"));
    lblDays->setGeometry(206, 76, 60, 18);
    edtDateFrom = new TDateEdit(QStringLiteral("edtDateFrom"), DBRadioGroupPeriod);
    edtDateFrom->setGeometry(98, 100, 110, 24);
    lblTo = Make<QLabel>(DBRadioGroupPeriod, "lblTo", QStringLiteral("-"));
    lblTo->setGeometry(211, 103, 8, 18);
    edtDateTo = new TDateEdit(QStringLiteral("edtDateTo"), DBRadioGroupPeriod);
    edtDateTo->setGeometry(220, 100, 110, 24);
    // Both dates belong to the "Интервал" choice, which names them.
    edtDateFrom->setLabel(PeriodItems[3]);
    edtDateTo->setLabel(PeriodItems[3]);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", QStringLiteral("Вычисления"));
    GroupBox1->setGeometry(9, 190, 333, 66);
    CheckBoxIncome = Make<QCheckBox>(GroupBox1, "CheckBoxIncome", QStringLiteral("Вычислять доходную часть"));
    CheckBoxIncome->setGeometry(10, 18, 310, 20);
    CheckBoxOutcome = Make<QCheckBox>(GroupBox1, "CheckBoxOutcome", QStringLiteral("Вычислять расходную часть"));
    CheckBoxOutcome->setGeometry(10, 40, 310, 20);

    GroupBox3 = Make<QGroupBox>(this, "GroupBox3", QStringLiteral("Содержание (операции)"));
    GroupBox3->setGeometry(9, 257, 333, 85);
    CheckBoxOperIncome = Make<QCheckBox>(GroupBox3, "CheckBoxOperIncome", QStringLiteral("Приходы"));
    CheckBoxOperOutcome = Make<QCheckBox>(GroupBox3, "CheckBoxOperOutcome", QStringLiteral("Расходы"));
    CheckBoxOperConvert = Make<QCheckBox>(GroupBox3, "CheckBoxOperConvert", QStringLiteral("Конвертации"));
    CheckBoxOperTransfer = Make<QCheckBox>(GroupBox3, "CheckBoxOperTransfer", QStringLiteral("Переводы"));
    CheckBoxOperDebtFrom = Make<QCheckBox>(GroupBox3, "CheckBoxOperDebtFrom", QStringLiteral("Долги нам"));
    CheckBoxOperDebtTo = Make<QCheckBox>(GroupBox3, "CheckBoxOperDebtTo", QStringLiteral("Долги наши"));
    const QCheckBox *ops[6] = {CheckBoxOperIncome, CheckBoxOperOutcome, CheckBoxOperConvert,
                               CheckBoxOperTransfer, CheckBoxOperDebtFrom, CheckBoxOperDebtTo};
    // The first three boxes make the left column (x = 10) and the other three the right column (x
    // = 170), with rows 21 px apart by i % 3. For example, i = 4 (DebtFrom) sits at (170, 39).
    for (int i = 0; i < 6; ++i)
        const_cast<QCheckBox *>(ops[i])->setGeometry(i < 3 ? 10 : 170, 18 + (i % 3) * 21, 150, 20);

    GroupBox4 = Make<QGroupBox>(this, "GroupBox4", QStringLiteral("Детализация"));
    GroupBox4->setGeometry(9, 344, 333, 133);
    CheckBoxShowProjects = Make<QCheckBox>(GroupBox4, "CheckBoxShowProjects", QStringLiteral("Показывать проекты"));
    CheckBoxDevideIncome =
        Make<QCheckBox>(GroupBox4, "CheckBoxDevideIncome", QStringLiteral("Разделять доходы / расходы "));
    CheckBoxShowArticles = Make<QCheckBox>(GroupBox4, "CheckBoxShowArticles", QStringLiteral("Показывать статьи"));
    CheckBoxShowOperations =
        Make<QCheckBox>(GroupBox4, "CheckBoxShowOperations", QStringLiteral("Показывать операции"));
    CheckBoxShowContragents =
        Make<QCheckBox>(GroupBox4, "CheckBoxShowContragents", QStringLiteral("Показывать контрагентов"));
    QCheckBox *details[5] = {CheckBoxShowProjects, CheckBoxDevideIncome, CheckBoxShowArticles,
                             CheckBoxShowOperations, CheckBoxShowContragents};
    for (int i = 0; i < 5; ++i)
        details[i]->setGeometry(10, 18 + i * 22, 310, 20);

    GroupBoxAdditional = Make<QGroupBox>(this, "GroupBoxAdditional", QStringLiteral("Дополнительно"));
    GroupBoxAdditional->setGeometry(349, 54, 356, 98);
    CheckBoxPlanFlag =
        Make<QCheckBox>(GroupBoxAdditional, "CheckBoxPlanFlag", QStringLiteral("Учитывать планируемые операции"));
    CheckBoxPlanFlag->setGeometry(10, 18, 330, 20);
    CheckBoxToCurr = Make<QCheckBox>(GroupBoxAdditional, "CheckBoxToCurr", QStringLiteral("Пересчет в"));
    // Clear of the currency list beside it.
    CheckBoxToCurr->setGeometry(10, 55, 94, 20);
    cmbRateCurrency = Make<QComboBox>(GroupBoxAdditional, "cmbRateCurrency");
    cmbRateCurrency->setGeometry(105, 53, 92, 24);
    btnRateFlag1 = Make<QRadioButton>(GroupBoxAdditional, "btnRateFlag1", QStringLiteral("по текущему курсу"));
    btnRateFlag1->setGeometry(203, 44, 152, 20);
    btnRateFlag2 = Make<QRadioButton>(GroupBoxAdditional, "btnRateFlag2", QStringLiteral("по курсу операции"));
    btnRateFlag2->setGeometry(203, 68, 152, 20);

    GroupBoxFilter = Make<QGroupBox>(this, "GroupBoxFilter", QStringLiteral("Фильтрация"));
    GroupBoxFilter->setGeometry(349, 157, 356, 320);
    lblFilter = Make<QLabel>(GroupBoxFilter, "lblFilter",
                             QStringLiteral("Для изменений условий отбора установите или\n"
                                            "снимите флажок, соответствующий признаку.\n"
                                            "Затененный флажок означает частичный выбор."));
    lblFilter->setGeometry(8, 17, 340, 40);
    CheckListBoxMaster = Make<QListWidget>(GroupBoxFilter, "CheckListBoxMaster");
    CheckListBoxMaster->setGeometry(8, 57, 336, 94);
    // Master items are user-checkable, but OnItemChanged decides their state, not the list's own
    // click cycle.
    for (int i = 0; i < ReportItemKindCount; ++i) {
        auto *it = new QListWidgetItem(QString::fromUtf8(kMasterTexts[i]), CheckListBoxMaster);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    const char *lists[ReportItemKindCount] = {"CheckListBoxArticles", "CheckListBoxProjects",
                                               "CheckListBoxContragents", "CheckListBoxCurrency",
                                               "CheckListBoxAccounts"};
    // All five detail lists share one rectangle, so only their visibility decides which one shows.
    // Each handler captures its own list so that OnItemChanged can tell which kind changed.
    for (int i = 0; i < ReportItemKindCount; ++i) {
        m_detail[size_t(i)] = Make<QListWidget>(GroupBoxFilter, lists[i]);
        m_detail[size_t(i)]->setGeometry(8, 160, 336, 131);
        QListWidget *l = m_detail[size_t(i)];
        connect(l, &QListWidget::itemChanged, this, [this, l](QListWidgetItem *it) { OnItemChanged(l, it); });
    }
    CheckListBoxArticles = m_detail[0];
    CheckListBoxProjects = m_detail[1];
    CheckListBoxContragents = m_detail[2];
    CheckListBoxCurrency = m_detail[3];
    CheckListBoxAccounts = m_detail[4];
    connect(CheckListBoxMaster, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *it) { OnItemChanged(CheckListBoxMaster, it); });
    // Changing the master list's current row only switches which detail list is visible; it does
    // not change any checks.
    connect(CheckListBoxMaster, &QListWidget::currentRowChanged, this, [this] { CheckListBoxMasterClick(); });

    btnOK = Make<QPushButton>(this, "btnOK", QStringLiteral("ОК"));
    btnOK->setGeometry(269, 489, 75, 25);
    btnOK->setDefault(true);
    btnCancel = Make<QPushButton>(this, "btnCancel", QStringLiteral("Отмена"));
    btnCancel->setGeometry(349, 489, 75, 25);
    // OK goes through accept() to done(), where FormClose can keep the dialog open.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // idToggled fires both for the button that turns off and for the one that turns on; only the
    // second refreshes the enabled fields.
    connect(PeriodGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            DBRadioGroupPeriodChange();
    });
    connect(CheckBoxToCurr, &QCheckBox::toggled, this, [this] { CheckBoxToCurrChange(); });

    // The currency choices are opened with the dialog.
    try {
        // Id 0 is passed as the report here. If reading fails, the error is shown and the dialog
        // is still built, with an empty currency list.
        for (const TReportItemChoice &c : ReportItemChoices(TReportItemKind::Currencies, 0))
            cmbRateCurrency->addItem(c.Description, c.ID);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The window reads as two columns: Tab goes down the left one, then down
    // the right one, then to the buttons (reading order would zigzag).
    QList<QWidget *> chain{edtDescription};
    for (QRadioButton *b : PeriodItems)
        chain << b;
    chain << edtLastDays << edtDateFrom << edtDateTo << CheckBoxIncome << CheckBoxOutcome << CheckBoxOperIncome
          << CheckBoxOperOutcome << CheckBoxOperConvert << CheckBoxOperTransfer << CheckBoxOperDebtFrom
          << CheckBoxOperDebtTo;
    for (QCheckBox *b : details)
        chain << b;
    chain << CheckBoxPlanFlag << CheckBoxToCurr << cmbRateCurrency << btnRateFlag1 << btnRateFlag2
          << CheckListBoxMaster;
    for (QListWidget *l : m_detail)
        chain << l;
    chain << btnOK << btnCancel;
    SetTabChain(chain);
}

void TReportForm::LoadFields(const TReportDefinition &d)
{
    edtDescription->setText(d.Description);
    // button() returns null for a PeriodFlag that is not one of the ids 1 to 4, and the period
    // choice then stays as it was.
    if (QAbstractButton *b = PeriodGroup->button(d.PeriodFlag))
        b->setChecked(true);
    edtLastDays->setText(QString::number(d.LastDays));
    SetCheck(CheckBoxIncome, d.IncomeFlag);
    SetCheck(CheckBoxOutcome, d.OutcomeFlag);
    SetCheck(CheckBoxOperIncome, d.OperIncomeFlag);
    SetCheck(CheckBoxOperOutcome, d.OperOutcomeFlag);
    SetCheck(CheckBoxOperConvert, d.OperConvertFlag);
    SetCheck(CheckBoxOperTransfer, d.OperTransferFlag);
    SetCheck(CheckBoxOperDebtFrom, d.OperDebtFromFlag);
    SetCheck(CheckBoxOperDebtTo, d.OperDebtToFlag);
    SetCheck(CheckBoxShowProjects, d.ShowProjects);
    SetCheck(CheckBoxShowArticles, d.ShowArticles);
    SetCheck(CheckBoxShowContragents, d.ShowContragents);
    SetCheck(CheckBoxShowOperations, d.ShowOperations);
    SetCheck(CheckBoxDevideIncome, d.DevideIncome);
    SetCheck(CheckBoxPlanFlag, d.PlanFlag);
    SetCheck(CheckBoxToCurr, d.ToCurr);
    // Keeps the stored currency id so that StoreFields can write it back when findData finds no
    // matching item and the combo stays at index −1.
    m_reportCurrID = d.ReportCurrID;
    cmbRateCurrency->setCurrentIndex(cmbRateCurrency->findData(d.ReportCurrID));
}

void TReportForm::StoreFields(TReportDefinition &d) const
{
    d.Description = edtDescription->text();
    // checkedId() is −1 when no period button is checked; the stored PeriodFlag is then kept.
    if (PeriodGroup->checkedId() > 0)
        d.PeriodFlag = PeriodGroup->checkedId();
    // The field takes up to three characters; a text that is no number
    // keeps the stored count.
    bool ok = false;
    // Example: " 7 " trims to 7 and is stored, while "ab" fails the parse and leaves LastDays
    // unchanged.
    const int days = edtLastDays->text().trimmed().toInt(&ok);
    if (ok)
        d.LastDays = days;
    d.IncomeFlag = CheckValue(CheckBoxIncome);
    d.OutcomeFlag = CheckValue(CheckBoxOutcome);
    d.OperIncomeFlag = CheckValue(CheckBoxOperIncome);
    d.OperOutcomeFlag = CheckValue(CheckBoxOperOutcome);
    d.OperConvertFlag = CheckValue(CheckBoxOperConvert);
    d.OperTransferFlag = CheckValue(CheckBoxOperTransfer);
    d.OperDebtFromFlag = CheckValue(CheckBoxOperDebtFrom);
    d.OperDebtToFlag = CheckValue(CheckBoxOperDebtTo);
    d.ShowProjects = CheckValue(CheckBoxShowProjects);
    d.ShowArticles = CheckValue(CheckBoxShowArticles);
    d.ShowContragents = CheckValue(CheckBoxShowContragents);
    d.ShowOperations = CheckValue(CheckBoxShowOperations);
    d.DevideIncome = CheckValue(CheckBoxDevideIncome);
    d.PlanFlag = CheckValue(CheckBoxPlanFlag);
    d.ToCurr = CheckValue(CheckBoxToCurr);
    // With no current item the combo has no data, so the id loaded by LoadFields is written back.
    d.ReportCurrID = cmbRateCurrency->currentIndex() >= 0 ? cmbRateCurrency->currentData().toLongLong()
                                                          : m_reportCurrID;
}

int TReportForm::MasterState(TReportItemKind kind) const
{
    // The master row index equals the kind's value; this assumes the item exists, which the
    // constructor guarantees for every kind.
    return StateOf(CheckListBoxMaster->item(static_cast<int>(kind))->checkState());
}

void TReportForm::SetState(QListWidgetItem *item, int state)
{
    // While m_guard is raised, the itemChanged signal caused by this change is ignored by
    // OnItemChanged. A counter allows nested calls.
    ++m_guard;
    item->setCheckState(QtState(state));
    --m_guard;
}

void TReportForm::SetMasterState(TReportItemKind kind, int state)
{
    const int i = static_cast<int>(kind);
    // Records the state the dialog chose. When OnItemChanged runs, the list has already changed
    // the check state itself, so the next state is worked out from this value.
    m_masterShown[size_t(i)] = state;
    SetState(CheckListBoxMaster->item(i), state);
}

void TReportForm::SetMasterText(TReportItemKind kind, const QString &text)
{
    ++m_guard;
    CheckListBoxMaster->item(static_cast<int>(kind))->setText(text);
    --m_guard;
}

// A partially checked item counts as on. Example: 3 of 5 checked gives ItemsSome. An empty list
// returns ItemsNone before the comparison with count().
int TReportForm::GetListState(TReportItemKind kind) const
{
    const QListWidget *l = DetailList(kind);
    int on = 0;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->checkState() != Qt::Unchecked)
            ++on;
    if (on == 0)
        return ItemsNone;
    return on == l->count() ? ItemsAll : ItemsSome;
}

void TReportForm::SetDetailCheck(int index)
{
    if (index < 0 || index >= ReportItemKindCount)
        return;
    const auto kind = static_cast<TReportItemKind>(index);
    // A master state of some or all checks every detail item; none clears them all. Indexes
    // outside the kinds are ignored.
    const int state = MasterState(kind) != ItemsNone ? ItemsAll : ItemsNone;
    QListWidget *l = DetailList(kind);
    for (int i = 0; i < l->count(); ++i)
        SetState(l->item(i), state);
}

void TReportForm::FillList(TReportItemKind kind)
{
    QListWidget *l = DetailList(kind);
    // Clearing is guarded as well, so removing items sends no changes through OnItemChanged.
    ++m_guard;
    l->clear();
    --m_guard;
    const bool all = MasterState(kind) == ItemsAll;
    for (const TReportItemChoice &c : ReportItemChoices(kind, ReportID)) {
        auto *it = new QListWidgetItem(c.Description);
        it->setData(Qt::UserRole, c.ID);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        ++m_guard;
        // An item starts checked when the master item is at ItemsAll or the choice is Included in
        // report ReportID; otherwise it starts unchecked.
        it->setCheckState(all || c.Included ? Qt::Checked : Qt::Unchecked);
        l->addItem(it);
        --m_guard;
    }
}

std::vector<qint64> TReportForm::UncheckedIds(TReportItemKind kind) const
{
    std::vector<qint64> ids;
    const QListWidget *l = DetailList(kind);
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->checkState() == Qt::Unchecked)
            ids.push_back(l->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

void TReportForm::showEvent(QShowEvent *e)
{
    // The lists are filled on the first show only, and before the base show, so the window appears
    // with them already filled.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(e);
}

void TReportForm::FormShow()
{
    SetTranslate();
    // A reference book that cannot be read leaves its list (and those after
    // it) empty; the error is shown, the dialog stays usable.
    try {
        for (TReportItemKind kind : AllReportItemKinds)
            FillList(kind);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
    for (int i = 0; i < ReportItemKindCount; ++i)
        m_detail[size_t(i)]->setVisible(i == 0);
    // These two calls bring the enabled and visible controls in line with the values LoadFields
    // set.
    DBRadioGroupPeriodChange();
    CheckBoxToCurrChange();
}

void TReportForm::DBRadioGroupPeriodChange()
{
    const int p = PeriodGroup->checkedId();
    // The day count is editable only for the "last days" period, and the two dates only for the
    // interval.
    edtLastDays->setEnabled(p == PeriodLastDays);
    edtDateFrom->setEnabled(p == PeriodInterval);
    edtDateTo->setEnabled(p == PeriodInterval);
}

void TReportForm::CheckBoxToCurrChange()
{
    const bool on = CheckBoxToCurr->isChecked();
    cmbRateCurrency->setEnabled(on);
    // The two rate choices are hidden, not just disabled, while no conversion is asked for.
    btnRateFlag1->setVisible(on);
    btnRateFlag2->setVisible(on);
}

void TReportForm::CheckListBoxMasterClick()
{
    const int i = CheckListBoxMaster->currentRow();
    // A current row of −1 (no row) or one beyond the kinds leaves the visible list as it is.
    if (i < 0 || i >= ReportItemKindCount)
        return;
    for (int k = 0; k < ReportItemKindCount; ++k)
        m_detail[size_t(k)]->setVisible(k == i);
}

void TReportForm::CheckListBoxMasterItemClick(int index)
{
    // Any check change by the person marks the definition as modified before the detail list
    // follows.
    Modified = true;
    SetDetailCheck(index);
}

void TReportForm::DetailItemClick(TReportItemKind kind)
{
    Modified = true;
    SetMasterState(kind, GetListState(kind));
}

void TReportForm::OnItemChanged(QListWidget *list, QListWidgetItem *item)
{
    // Changes the dialog makes itself, counted by m_guard, are not treated as clicks.
    if (m_guard > 0)
        return;
    if (list == CheckListBoxMaster) {
        const int i = list->row(item);
        if (i < 0 || i >= ReportItemKindCount)
            return;
        // A grayed item becomes unchecked, whatever the list's own cycle did.
        const int next = m_masterShown[size_t(i)] == ItemsNone ? ItemsAll : ItemsNone;
        SetMasterState(static_cast<TReportItemKind>(i), next);
        CheckListBoxMasterItemClick(i);
        return;
    }
    // The changed detail list is found by comparing pointers, and its kind becomes the master row
    // to update.
    for (int k = 0; k < ReportItemKindCount; ++k)
        if (m_detail[size_t(k)] == list)
            DetailItemClick(static_cast<TReportItemKind>(k));
}

bool TReportForm::FormClose()
{
    auto fail = [this](const char *ru, const char *en) {
        ui().message(this, UiText(QString::fromUtf8(ru), QString::fromUtf8(en)));
        return false;
    };
    // The checks run in order, and the first one that fails keeps the dialog open: dates, then
    // income or outlay, then operations, then each kind's master state, then detail. Each later
    // failure shows its message.
    if (!TypedDatesValid(this))
        return false;
    if (!CheckBoxIncome->isChecked() && !CheckBoxOutcome->isChecked())
        return fail("Не выбраны ни доходная, ни расходная части !!!",
                    "Neither the income nor the outlay part is chosen !!!");
    const bool anyOper = CheckBoxOperIncome->isChecked() || CheckBoxOperOutcome->isChecked() ||
                         CheckBoxOperConvert->isChecked() || CheckBoxOperTransfer->isChecked() ||
                         CheckBoxOperDebtFrom->isChecked() || CheckBoxOperDebtTo->isChecked();
    if (!anyOper)
        return fail("Не выбраны операции !!!", "No operations are chosen !!!");
    for (int i = 0; i < ReportItemKindCount; ++i)
        if (MasterState(static_cast<TReportItemKind>(i)) == ItemsNone)
            return fail(kNoneMessages[i][0], kNoneMessages[i][1]);
    // Only projects, articles and the income/outlay split count as detail here; showing operations
    // or contragents alone is not enough.
    if (!CheckBoxShowProjects->isChecked() && !CheckBoxShowArticles->isChecked() &&
        !CheckBoxDevideIncome->isChecked())
        return fail("Следует выбрать параметры детализации !!!", "Choose what the report details !!!");
    return true;
}

void TReportForm::done(int r)
{
    // Only an accepted result is checked; Cancel and other results close the dialog without any
    // checks.
    if (r == QDialog::Accepted && !FormClose())
        return;
    QDialog::done(r);
}

void TReportForm::SetTranslate()
{
    // The Russian texts come from the constructor, and English replaces them only when the
    // language is English; nothing switches them back.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Report"));
    GroupBoxReportName->setTitle(QStringLiteral("Report name"));
    DBRadioGroupPeriod->setTitle(QStringLiteral("Period"));
    const char *periods[4] = {"For all time", "For current month", "For last", "Interval"};
    for (int i = 0; i < 4; ++i)
        PeriodItems[size_t(i)]->setText(QString::fromLatin1(periods[i]));
    GroupBoxFilter->setTitle(QStringLiteral("Filter"));
    lblFilter->setText(QStringLiteral("For changes of selection conditions establish or\n"
                                      "remove a tag corresponding to a sign.\n"
                                      "The shaded tag means a partial choice."));
    GroupBoxAdditional->setTitle(QStringLiteral("Additional"));
    CheckBoxPlanFlag->setText(QStringLiteral("To consider planned operations"));
    CheckBoxToCurr->setText(QStringLiteral("Calculate to"));
    btnRateFlag1->setText(QStringLiteral("for current rate"));
    btnRateFlag2->setText(QStringLiteral("for operation rate"));
    lblDays->setText(QStringLiteral("days"));
    GroupBox1->setTitle(QStringLiteral("Calculate"));
    CheckBoxIncome->setText(QStringLiteral("Income part"));
    CheckBoxOutcome->setText(QStringLiteral("Outlay part"));
    GroupBox3->setTitle(QStringLiteral("Operations"));
    CheckBoxOperIncome->setText(QStringLiteral("Income"));
    CheckBoxOperOutcome->setText(QStringLiteral("Outlay"));
    CheckBoxOperConvert->setText(QStringLiteral("Exchange"));
    CheckBoxOperTransfer->setText(QStringLiteral("Transfer"));
    CheckBoxOperDebtFrom->setText(QStringLiteral("Give credit"));
    CheckBoxOperDebtTo->setText(QStringLiteral("Drawing up"));
    GroupBox4->setTitle(QStringLiteral("Detailed"));
    CheckBoxShowProjects->setText(QStringLiteral("Show projects"));
    CheckBoxDevideIncome->setText(QStringLiteral("To divide incomes / outlays"));
    CheckBoxShowArticles->setText(QStringLiteral("Show items"));
    CheckBoxShowOperations->setText(QStringLiteral("Show operations"));
    CheckBoxShowContragents->setText(QStringLiteral("Show contractors"));
}
