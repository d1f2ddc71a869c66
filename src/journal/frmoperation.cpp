#include "frmoperation.h"
#include "choicelists.h"

#include "common.h"
#include "dmunit.h"
#include "numbers.h"
#include "programstate.h"
#include "refbooks.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *kWantedId = "tobrixWantedId";

// The date is picked from the calendar only: keys that would type or step a
// date are swallowed, the keys that move focus or open the calendar pass.
class CalendarOnlyDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_F4:
            QDateEdit::keyPressEvent(e);
            return;
        case Qt::Key_Down:
            if (e->modifiers() & Qt::AltModifier) {
                QDateEdit::keyPressEvent(e);
                return;
            }
            break;
        default:
            break;
        }
        e->accept();
    }
    void wheelEvent(QWheelEvent *e) override { e->ignore(); }
    // Tab leaves the field instead of stepping through day, month and year.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QLabel *BlueLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

QCheckBox *BlueCheckBox(const QString &text, QWidget *parent, const char *name)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    QPalette p = c->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    p.setColor(QPalette::ButtonText, Qt::blue);
    c->setPalette(p);
    return c;
}

QLineEdit *Edit(QWidget *parent, const char *name, bool numeric)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (numeric) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only typed digits and one separator get in: no paste, no drop.
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setAcceptDrops(false);
    }
    return e;
}

QComboBox *List(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false); // pick only; typing a prefix chooses the item
    c->setMinimumContentsLength(24);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QPushButton *PickButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus); // not visited by Tab
    b->setFixedWidth(28);
    return b;
}

// Empty text and a lone separator count as 0; nothing for other non-numbers.
std::optional<double> AmountOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("."))
        return 0.0;
    return ParseNumber(t);
}

} // namespace

TOperationForm::TOperationForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OperationForm"));
    setWindowTitle(QStringLiteral("Операция"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    lblDate = BlueLabel(QStringLiteral("Дата:"), this, "lblDate");
    edtDate = new CalendarOnlyDateEdit(this);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setCalendarPopup(true);
    edtDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edtDate->setDate(QDate::currentDate());
    CheckBoxPlan = BlueCheckBox(QStringLiteral("планируемая операция"), this, "CheckBoxPlan");
    lblOperNumber = BlueLabel(QStringLiteral("№:"), this, "lblOperNumber");
    edtOperNumber = Edit(this, "edtOperNumber", false);
    edtOperNumber->setMaxLength(25);
    lblDescription = BlueLabel(QStringLiteral("Описание:"), this, "lblDescription");
    edtDescription = Edit(this, "edtDescription", false);
    lbSum = BlueLabel(QStringLiteral("Сумма:"), this, "lbSum");
    edtSum = Edit(this, "edtSum", true);
    cmbCurrency = List(this, "cmbCurrency");
    btnRef = PickButton(this, "btnRef", QStringLiteral("Выбрать валюту"));
    lblCommission = BlueLabel(QStringLiteral("Комиссия:"), this, "lblCommission");
    edtCommission = Edit(this, "edtCommission", true);
    lblPersent = BlueLabel(QStringLiteral("%"), this, "lblPersent");
    IsSign = BlueCheckBox(QStringLiteral("расходовать со счета"), this, "IsSign");
    lblCommissionSum = BlueLabel(QStringLiteral("Сумма комиссии:"), this, "lblCommissionSum");
    edtCommissionSum = Edit(this, "edtCommissionSum", true);
    lblCurrencyCommissionSum = BlueLabel(QString(), this, "lblCurrencyCommissionSum");
    lbRate = BlueLabel(QStringLiteral("Курс:"), this, "lbRate");
    edtRate = Edit(this, "edtRate", true);
    lblCurrency = BlueLabel(QString(), this, "lblCurrency");
    lblArticle = BlueLabel(QStringLiteral("Статья:"), this, "lblArticle");
    cmbArticles = List(this, "cmbArticles");
    btnRef1 = PickButton(this, "btnRef1", QStringLiteral("Выбрать статью"));
    lblProject = BlueLabel(QStringLiteral("Проект:"), this, "lblProject");
    cmbProjects = List(this, "cmbProjects");
    btnRef2 = PickButton(this, "btnRef2", QStringLiteral("Выбрать проект"));
    lblContragent = BlueLabel(QStringLiteral("Контрагент:"), this, "lblContragent");
    cmbContragents = List(this, "cmbContragents");
    btnRef3 = PickButton(this, "btnRef3", QStringLiteral("Выбрать контрагента"));
    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel})
        b->setMinimumWidth(90);
    for (QLineEdit *e : {edtSum, edtCommission, edtCommissionSum, edtRate})
        e->setFixedWidth(120);

    // Layout: one grid, labels in the first column.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto *top = new QHBoxLayout;
    edtDate->setMinimumWidth(120);
    top->addWidget(edtDate);
    top->addSpacing(12);
    top->addWidget(CheckBoxPlan);
    top->addStretch(1);
    top->addSpacing(12);
    top->addWidget(lblOperNumber);
    edtOperNumber->setFixedWidth(110);
    top->addWidget(edtOperNumber);
    int r = 0;
    grid->addWidget(lblDate, r, 0);
    grid->addLayout(top, r, 1, 1, 3);
    ++r;
    grid->addWidget(lblDescription, r, 0);
    grid->addWidget(edtDescription, r, 1, 1, 3);
    ++r;
    grid->addWidget(lbSum, r, 0);
    grid->addWidget(edtSum, r, 1);
    grid->addWidget(cmbCurrency, r, 2);
    grid->addWidget(btnRef, r, 3);
    ++r;
    grid->addWidget(lblCommission, r, 0);
    grid->addWidget(edtCommission, r, 1);
    auto *pct = new QHBoxLayout;
    pct->addWidget(lblPersent);
    pct->addSpacing(12);
    pct->addWidget(IsSign);
    pct->addStretch(1);
    grid->addLayout(pct, r, 2, 1, 2);
    ++r;
    grid->addWidget(lblCommissionSum, r, 0);
    grid->addWidget(edtCommissionSum, r, 1);
    grid->addWidget(lblCurrencyCommissionSum, r, 2, 1, 2);
    ++r;
    grid->addWidget(lbRate, r, 0);
    grid->addWidget(edtRate, r, 1);
    grid->addWidget(lblCurrency, r, 2, 1, 2);
    ++r;
    grid->addWidget(lblArticle, r, 0);
    grid->addWidget(cmbArticles, r, 1, 1, 2);
    grid->addWidget(btnRef1, r, 3);
    ++r;
    grid->addWidget(lblProject, r, 0);
    grid->addWidget(cmbProjects, r, 1, 1, 2);
    grid->addWidget(btnRef2, r, 3);
    ++r;
    grid->addWidget(lblContragent, r, 0);
    grid->addWidget(cmbContragents, r, 1, 1, 2);
    grid->addWidget(btnRef3, r, 3);
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);

    // Tab order: description first, the date, plan and number last.
    QWidget *order[] = {edtDescription, edtSum,  cmbCurrency, edtCommission,  IsSign,
                        edtCommissionSum, edtRate, cmbArticles, cmbProjects,   cmbContragents,
                        btnOK,          btnCancel, edtDate,   CheckBoxPlan,   edtOperNumber};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    edtDescription->setFocus();

    for (QLineEdit *e : {edtSum, edtCommission, edtCommissionSum, edtRate})
        e->installEventFilter(this);
    // User choices only: presets by the caller do not run the change steps.
    connect(cmbCurrency, &QComboBox::activated, this, &TOperationForm::cmbCurrencyChange);
    connect(cmbProjects, &QComboBox::activated, this, &TOperationForm::cmbProjectsChange);
    connect(edtSum, &QLineEdit::textChanged, this, &TOperationForm::edtSumChange);
    connect(edtCommission, &QLineEdit::textChanged, this, &TOperationForm::edtCommissionChange);
    connect(edtSum, &QLineEdit::editingFinished, this, &TOperationForm::edtSumEditingDone);
    connect(edtCommission, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionEditingDone);
    connect(edtCommissionSum, &QLineEdit::editingFinished, this, &TOperationForm::edtCommissionSumEditingDone);
    connect(edtRate, &QLineEdit::editingFinished, this, &TOperationForm::edtRateEditingDone);
    connect(btnRef, &QPushButton::clicked, this, &TOperationForm::btnRefClick);
    connect(btnRef1, &QPushButton::clicked, this, &TOperationForm::btnRef1Click);
    connect(btnRef2, &QPushButton::clicked, this, &TOperationForm::btnRef2Click);
    connect(btnRef3, &QPushButton::clicked, this, &TOperationForm::btnRef3Click);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Creation: lists on id 1, currency 2's rate and label, zero figures.
    // A database error here ends the creation; the caller shows it.
    FillArticles(1);
    FillProjects(1);
    FillContragents(1);
    FillCurrency(1);
    lblCurrency->setText(GetCurrencyUnit(2));
    edtRate->setText(FormatFixed(GetCurrencyRate(2), 4));
    edtSum->setText(FormatFixed(0, 2));
    edtCommission->setText(FormatFixed(0, 2));
    edtCommissionSum->setText(FormatFixed(0, 2));
    CommissionSumTyped = false;

    setFixedSize(sizeHint().expandedTo(QSize(470, 0)));
}

void TOperationForm::FillList(QComboBox *list, ChoiceBook book, qint64 id)
{
    FillChoiceList(list, book);
    ChooseItem(list, id > 0 ? id : 1);
}

void TOperationForm::FillArticles(qint64 id)
{
    FillList(cmbArticles, ChoiceBook::Articles, id);
}

void TOperationForm::FillProjects(qint64 id)
{
    FillList(cmbProjects, ChoiceBook::Projects, id);
}

void TOperationForm::FillContragents(qint64 id)
{
    FillList(cmbContragents, ChoiceBook::Contragents, id);
}

void TOperationForm::FillCurrency(qint64 id)
{
    FillList(cmbCurrency, ChoiceBook::CurrenciesById, id);
}

void TOperationForm::ChooseItem(QComboBox *list, qint64 id)
{
    list->setProperty(kWantedId, QVariant(id));
    list->setCurrentIndex(list->findData(QVariant(id)));
}

qint64 TOperationForm::ChosenId(const QComboBox *list)
{
    if (list->currentIndex() >= 0)
        return list->currentData().toLongLong();
    return list->property(kWantedId).toLongLong();
}

void TOperationForm::CalculateCommissionSum()
{
    if (edtSum->text().isEmpty() || edtCommission->text().isEmpty())
        return;
    // A lone separator while typing is no number yet: leave the sum alone.
    const auto sum = ParseNumber(edtSum->text());
    const auto pct = ParseNumber(edtCommission->text());
    if (!sum || !pct)
        return;
    edtCommissionSum->setText(FormatFixed(*sum * *pct / 100.0, 2));
}

void TOperationForm::edtSumChange()
{
    CalculateCommissionSum();
}

void TOperationForm::edtCommissionChange()
{
    if (CommissionSumTyped) {
        CommissionSumTyped = false;
        return;
    }
    CalculateCommissionSum();
}

void TOperationForm::cmbCurrencyChange()
{
    lblCurrencyCommissionSum->setText(cmbCurrency->currentText());
    const qint64 c = ChosenId(cmbCurrency);
    const qint64 rateOf = (c == 1 || c == 2) ? 2 : c;
    lblCurrency->setText(GetCurrencyUnit(rateOf));
    edtRate->setText(FormatFixed(GetCurrencyRate(rateOf), 4));
}

void TOperationForm::cmbProjectsChange()
{
    edtCommission->setText(FormatFixed(GetProjectCommission(ChosenId(cmbProjects)), 2));
}

void TOperationForm::NormaliseField(QLineEdit *field, int decimals)
{
    const auto v = AmountOf(field->text());
    if (v)
        field->setText(FormatFixed(*v, decimals));
    // Anything else stays as typed and is refused on OK.
}

void TOperationForm::edtSumEditingDone()
{
    NormaliseField(edtSum, 2);
}

void TOperationForm::edtCommissionEditingDone()
{
    NormaliseField(edtCommission, 2);
}

void TOperationForm::edtRateEditingDone()
{
    NormaliseField(edtRate, 4);
}

void TOperationForm::edtCommissionSumEditingDone()
{
    NormaliseField(edtCommissionSum, 2);
    const auto sum = AmountOf(edtSum->text());
    const auto cs = AmountOf(edtCommissionSum->text());
    if (!sum || !cs || *sum == 0.0)
        return;
    edtCommission->setText(FormatFixed(*cs / *sum * 100.0, 2));
    // The percent derived from a typed sum must not recompute that sum,
    // whether or not its text changed (an unchanged text fires no change
    // step that would clear the mark).
    CommissionSumTyped = false;
}

bool TOperationForm::NumericKeyPress(QLineEdit *field, QKeyEvent *key)
{
    if (key->matches(QKeySequence::Paste))
        return true;
    const QString t = key->text();
    if (t.isEmpty())
        return false; // arrows, Home, End and the like
    const QChar c = t.at(0);
    if (c >= u'0' && c <= u'9')
        return false;
    if (c == u'\b' || c == u'\r' || c == u'\n' || c == u'\t' || c == QChar(0x1b) || c == QChar(0x7f))
        return false; // Backspace, Enter, Tab, Escape, Delete
    if (c == u',' || c == u'.') {
        // A separator inside the selection is about to be replaced.
        QString rest = field->text();
        if (field->hasSelectedText())
            rest.remove(field->selectionStart(), field->selectedText().size());
        if (!rest.contains(u'.'))
            field->insert(QStringLiteral("."));
        return true;
    }
    if (key->modifiers() & Qt::ControlModifier)
        return false; // select all, copy, cut, undo
    return true;
}

bool TOperationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field) {
            if (field == edtCommissionSum && !key->text().isEmpty() && key->key() != Qt::Key_Tab &&
                key->key() != Qt::Key_Backtab)
                CommissionSumTyped = true;
            return NumericKeyPress(field, key);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOperationForm::btnRefClick()
{
    const qint64 previous = ChosenId(cmbCurrency);
    const auto picked = PickCurrency(this, previous);
    if (picked) {
        FillCurrency(*picked);
        cmbCurrencyChange();
    } else {
        FillCurrency(previous);
    }
    cmbCurrency->setFocus();
}

void TOperationForm::btnRef1Click()
{
    const qint64 previous = ChosenId(cmbArticles);
    const auto picked = PickArticle(this, previous);
    FillArticles(picked ? *picked : previous);
    cmbArticles->setFocus();
}

void TOperationForm::btnRef2Click()
{
    const qint64 previous = ChosenId(cmbProjects);
    const auto picked = PickProject(this, previous);
    if (picked) {
        FillProjects(*picked);
        edtCommission->setText(FormatFixed(GetProjectCommission(*picked), 2));
    } else {
        FillProjects(previous);
    }
    cmbProjects->setFocus();
}

void TOperationForm::btnRef3Click()
{
    const qint64 previous = ChosenId(cmbContragents);
    const auto picked = PickContragent(this, previous);
    FillContragents(picked ? *picked : previous);
    cmbContragents->setFocus();
}

bool TOperationForm::FormClose()
{
    const ProgramState &s = state();
    if (edtDescription->text().isEmpty()) {
        ui().message(this, s.msgInputDescription);
        edtDescription->setFocus();
        return false;
    }
    const auto sum = AmountOf(edtSum->text());
    if (!sum || *sum == 0.0) {
        ui().message(this, s.msgInputSum);
        edtSum->setFocus();
        return false;
    }
    const auto rate = AmountOf(edtRate->text());
    if (!rate || *rate == 0.0) {
        ui().message(this, s.msgInputRate);
        edtRate->setFocus();
        return false;
    }
    // The commission figures may be 0, but never a text that is no number.
    for (QLineEdit *f : {edtCommission, edtCommissionSum}) {
        if (!AmountOf(f->text())) {
            ui().message(this, s.msgInputSum);
            f->setFocus();
            return false;
        }
    }
    return true;
}

void TOperationForm::done(int r)
{
    // The read-only view writes nothing, so it has nothing to validate.
    if (r == QDialog::Accepted && !m_view && !FormClose())
        return;
    QDialog::done(r);
}

void TOperationForm::showEvent(QShowEvent *e)
{
    if (!m_translated) {
        m_translated = true;
        SetTranslate();
    }
    QDialog::showEvent(e);
}

void TOperationForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    lblDate->setText(QStringLiteral("Date:"));
    CheckBoxPlan->setText(QStringLiteral("plan operation"));
    lblDescription->setText(QStringLiteral("Description:"));
    lbSum->setText(QStringLiteral("Sum:"));
    btnRef->setToolTip(QStringLiteral("Select currency"));
    lblCommission->setText(QStringLiteral("Commission:"));
    lblCommissionSum->setText(QStringLiteral("Commission sum:"));
    lbRate->setText(QStringLiteral("Rate:"));
    lblArticle->setText(QStringLiteral("Item:"));
    btnRef1->setToolTip(QStringLiteral("Select item"));
    lblProject->setText(QStringLiteral("Project:"));
    btnRef2->setToolTip(QStringLiteral("Select project"));
    lblContragent->setText(QStringLiteral("Contractor:"));
    btnRef3->setToolTip(QStringLiteral("Select contractor"));
}

OperationValues TOperationForm::values() const
{
    OperationValues v;
    v.date = edtDate->date();
    v.number = edtOperNumber->text();
    v.description = edtDescription->text();
    v.articleId = ChosenId(cmbArticles);
    v.projectId = ChosenId(cmbProjects);
    v.contragentId = ChosenId(cmbContragents);
    v.currencyId = ChosenId(cmbCurrency);
    v.sum = AmountOf(edtSum->text()).value_or(0.0);
    v.rate = AmountOf(edtRate->text()).value_or(0.0);
    v.commission = AmountOf(edtCommission->text()).value_or(0.0);
    v.commissionSum = AmountOf(edtCommissionSum->text()).value_or(0.0);
    v.plan = CheckBoxPlan->isChecked();
    v.isSign = IsSign->isChecked();
    return v;
}

QString TOperationForm::dateText() const
{
    return DateText(edtDate->date());
}

void TOperationForm::setDateText(const QString &text)
{
    const QDate d = DateFromText(text);
    if (d.isValid())
        edtDate->setDate(d);
}

void TOperationForm::MakeCommissionView()
{
    m_view = true;
    setWindowTitle(QStringLiteral("Комиссия"));
    IsSign->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{edtDate, edtRate, edtSum, edtDescription, CheckBoxPlan,
                                                         cmbCurrency, cmbArticles, cmbContragents, cmbProjects,
                                                         edtOperNumber, edtCommission, edtCommissionSum})
        w->setEnabled(false);
    for (QPushButton *b : {btnRef, btnRef1, btnRef2, btnRef3})
        b->hide();
}
