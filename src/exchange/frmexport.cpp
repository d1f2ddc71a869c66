#include "frmexport.h"

#include "common.h"
#include "dateedit.h"
#include "dberror.h"
#include "dmunit.h"
#include "importparts.h"
#include "programstate.h"
#include "qttextfit.h"
#include "refbooks.h"
#include "statement.h"
#include "textutil.h"
#include "uiseam.h"
#include "xmlexchange.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *BlueLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: #0000FF;"));
    return l;
}

QToolButton *SmallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(21, 21);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton *RowButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedSize(115, 25);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setPointSize(8);
    b->setFont(f);
    return b;
}

} // namespace

TExportForm::TExportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TExportForm"));
    setWindowTitle(QStringLiteral("Экспорт операций"));
    setFixedSize(657, 550);

    lblDateFrom = BlueLabel(QStringLiteral("lblDateFrom"), QStringLiteral("Период с:"), this);
    edtDateFrom = new TDateEdit(QStringLiteral("edtDateFrom"), this);
    lblDateTo = BlueLabel(QStringLiteral("lblDateTo"), QStringLiteral("по:"), this);
    edtDateTo = new TDateEdit(QStringLiteral("edtDateTo"), this);
    lblAccount = BlueLabel(QStringLiteral("lblAccount"), QStringLiteral("Счет:"), this);
    cmbAccounts = new QComboBox(this);
    cmbAccounts->setObjectName(QStringLiteral("cmbAccounts"));
    cmbAccounts->setEditable(true);
    cmbAccounts->setInsertPolicy(QComboBox::NoInsert);
    cmbAccounts->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cmbAccounts->setMinimumWidth(150);
    cmbAccounts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbAccounts->setMinimumContentsLength(12);
    btnRef1 = SmallButton(QStringLiteral("btnRef1"), QStringLiteral("..."), this);
    btnNull = SmallButton(QStringLiteral("btnNull"), QStringLiteral("X"), this);
    btnNull->setToolTip(QStringLiteral("Все счета"));
    lblCatalog = BlueLabel(QStringLiteral("lblCatalog"), QStringLiteral("Каталог:"), this);
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setEnabled(false);
    btnRef = SmallButton(QStringLiteral("btnRef"), QStringLiteral("..."), this);
    CheckListBoxOperations = new QListWidget(this);
    CheckListBoxOperations->setObjectName(QStringLiteral("CheckListBoxOperations"));
    CheckListBoxOperations->setFixedSize(639, 392);

    ActionFillOperationList = new QAction(dm->ImageList.icon(36), QStringLiteral("Заполнить список"), this);
    ActionFillOperationList->setObjectName(QStringLiteral("ActionFillOperationList"));
    btnFill = RowButton(QStringLiteral("btnFill"), ActionFillOperationList->text(), this);
    btnFill->setIcon(ActionFillOperationList->icon());
    btnFill->setIconSize(QSize(12, 12));
    btnCheckAll = RowButton(QStringLiteral("btnCheckAll"), QStringLiteral("Отметить все"), this);
    btnUnCheckAll = RowButton(QStringLiteral("btnUnCheckAll"), QStringLiteral("Снять отметки"), this);
    btnExport = RowButton(QStringLiteral("btnExport"), QStringLiteral("Экспорт"), this);
    btnClose = RowButton(QStringLiteral("btnClose"), QStringLiteral("Закрыть"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(lblDateFrom);
    top->addWidget(edtDateFrom);
    top->addWidget(lblDateTo);
    top->addWidget(edtDateTo);
    top->addSpacing(12);
    top->addWidget(lblAccount);
    top->addWidget(cmbAccounts, 1);
    top->addWidget(btnRef1);
    top->addWidget(btnNull);
    auto *path = new QHBoxLayout;
    path->addWidget(lblCatalog);
    path->addWidget(edtPath, 1);
    path->addWidget(btnRef);
    auto *buttons = new QHBoxLayout;
    for (auto *b : {btnFill, btnCheckAll, btnUnCheckAll, btnExport, btnClose})
        buttons->addWidget(b);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(9, 9, 9, 9);
    v->addLayout(top);
    v->addLayout(path);
    v->addWidget(CheckListBoxOperations);
    v->addLayout(buttons);

    connect(ActionFillOperationList, &QAction::triggered, this, [this] { FillOperations(); });
    connect(btnFill, &QPushButton::clicked, ActionFillOperationList, &QAction::trigger);
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { btnCheckAllClick(); });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] { btnUnCheckAllClick(); });
    connect(btnNull, &QToolButton::clicked, this, [this] { btnNullClick(); });
    connect(btnRef1, &QToolButton::clicked, this, [this] { btnRef1Click(); });
    connect(btnRef, &QToolButton::clicked, this, [this] { btnRefClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto clear = [this] {
        if (!m_filling)
            CheckListBoxOperations->clear();
    };
    connect(cmbAccounts, &QComboBox::currentIndexChanged, this, clear);
    connect(edtDateFrom->Edit, &QLineEdit::textChanged, this, clear);
    connect(edtDateTo->Edit, &QLineEdit::textChanged, this, clear);

    // FormCreate: the account list with account 1 chosen.
    FillAccounts(1);
}

void TExportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetTranslate();
    // The buttons keep their width unless a caption with its picture needs more.
    for (QPushButton *b : {btnFill, btnCheckAll, btnUnCheckAll, btnExport, btnClose})
        GrowButton(b);
    GrowToLayout(this);
}

void TExportForm::SetTranslate()
{
    if (!state().isEnglish())
        return;
    setWindowTitle(QStringLiteral("Export"));
    lblDateFrom->setText(QStringLiteral("Period from:"));
    lblDateTo->setText(QStringLiteral("to:"));
    lblAccount->setText(QStringLiteral("Account:"));
    btnNull->setToolTip(QStringLiteral("All accounts"));
    lblCatalog->setText(QStringLiteral("Folder:"));
    ActionFillOperationList->setText(QStringLiteral("Fill list"));
    btnFill->setText(QStringLiteral("Fill list"));
    btnCheckAll->setText(QStringLiteral("Check all"));
    btnUnCheckAll->setText(QStringLiteral("Clear check"));
    btnExport->setText(QStringLiteral("Export"));
    btnClose->setText(QStringLiteral("Close"));
}

void TExportForm::FillAccounts(qint64 id)
{
    m_filling = true;
    cmbAccounts->clear();
    Statement st(dm->ZConnection, QStringLiteral("SELECT * FROM ACCOUNT ORDER BY DESCRIPTION"));
    st.exec();
    while (st.next())
        cmbAccounts->addItem(CutUtf8(st.toText(QStringLiteral("DESCRIPTION")), 255), st.toInt(QStringLiteral("ID")));
    cmbAccounts->setCurrentIndex(id > 0 ? cmbAccounts->findData(id) : -1);
    m_filling = false;
}

qint64 TExportForm::ChosenAccount() const
{
    const int i = cmbAccounts->currentIndex();
    return i < 0 ? -1 : cmbAccounts->itemData(i).toLongLong();
}

bool TExportForm::ReadPeriod(QDate &from, QDate &to) const
{
    from = DateFromText(edtDateFrom->text());
    to = DateFromText(edtDateTo->text());
    if (!from.isValid())
        throw DbError(QStringLiteral("\"%1\" is not a valid date").arg(edtDateFrom->text()));
    if (!to.isValid())
        throw DbError(QStringLiteral("\"%1\" is not a valid date").arg(edtDateTo->text()));
    return true;
}

void TExportForm::FillOperations()
{
    try {
        CheckListBoxOperations->clear();
        QDate from, to;
        ReadPeriod(from, to);
        for (const auto &item : ExportCandidates(from, to, ChosenAccount())) {
            auto *w = new QListWidgetItem(item.Text, CheckListBoxOperations);
            w->setData(Qt::UserRole, item.ID);
            w->setFlags(w->flags() | Qt::ItemIsUserCheckable);
            w->setCheckState(Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TExportForm::btnCheckAllClick()
{
    for (int i = 0; i < CheckListBoxOperations->count(); ++i)
        CheckListBoxOperations->item(i)->setCheckState(Qt::Checked);
}

void TExportForm::btnUnCheckAllClick()
{
    for (int i = 0; i < CheckListBoxOperations->count(); ++i)
        CheckListBoxOperations->item(i)->setCheckState(Qt::Unchecked);
}

void TExportForm::btnNullClick()
{
    cmbAccounts->setCurrentIndex(-1);
    cmbAccounts->setFocus();
    CheckListBoxOperations->clear();
}

void TExportForm::btnRef1Click()
{
    const qint64 noted = ChosenAccount();
    try {
        const std::optional<qint64> picked = PickAccount(this, noted);
        if (picked) {
            FillAccounts(*picked);
            CheckListBoxOperations->clear();
        } else {
            FillAccounts(noted);
        }
        cmbAccounts->setFocus();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

void TExportForm::btnRefClick()
{
    const QString dir = ui().folderName(this, lblCatalog->text(), QDir::currentPath());
    if (!dir.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(dir));
}

QList<qint64> TExportForm::TickedIds() const
{
    QList<qint64> ids;
    for (int i = 0; i < CheckListBoxOperations->count(); ++i) {
        const auto *w = CheckListBoxOperations->item(i);
        if (w->checkState() == Qt::Checked)
            ids.append(w->data(Qt::UserRole).toLongLong());
    }
    return ids;
}

void TExportForm::btnExportClick()
{
    if (edtPath->text().isEmpty()) {
        ui().message(this, QStringLiteral("Необходимо выбрать каталог экспорта !!!"));
        return;
    }
    if (CheckListBoxOperations->count() == 0) {
        ui().message(this, QStringLiteral("Необходимо заполнить список операций !!!"));
        return;
    }
    const QList<qint64> ticked = TickedIds();
    if (ticked.isEmpty()) {
        ui().message(this, QStringLiteral("Необходимо выбрать оперции для экспорта !!!"));
        return;
    }
    const bool written = RunBusy([&] {
        QDate from, to;
        ReadPeriod(from, to);
        const QSet<qint64> ids(ticked.begin(), ticked.end());
        WriteExchangeFile(QDir::fromNativeSeparators(edtPath->text()), from, to, ChosenAccount(), ids);
    });
    if (!written)
        return;
    ui().message(this, QStringLiteral("Экспорт операций успешно завершен !!!"));
}

void ShowExportForm(QWidget *parent)
{
    TExportForm form(parent);
    const QDate today = QDate::currentDate();
    form.edtDateFrom->setText(DateText(QDate(today.year(), today.month(), 1)));
    form.edtDateTo->setText(DateText(today));
    form.CheckListBoxOperations->clear();
    ui().execDialog(&form);
}
