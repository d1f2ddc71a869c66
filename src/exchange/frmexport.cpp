/*
 * The XML export dialog builds its widgets in code, lets the user set a period, one account or
 * all, a folder and the operations to tick, and writes the file through WriteExchangeFile while
 * busy, with a progress. TExportCandidateModel holds the candidates and keeps the ticks as one
 * shared state plus the set of rows that differ from it, so that "Check all" and "Clear check"
 * cost nothing per row. choice() turns that pair into sorted keys for the writer. A change of
 * account or of either date empties the list, except while the account list itself is being
 * refilled, so a list filled under one filter is not exported under another.
 */
#include "frmexport.h"

#include "errormessage.h"
#include "gridview.h"
#include "mainpage.h"
#include "dateedit.h"
#include "dberror.h"
#include "dmunit.h"
#include "importparts.h"
#include "programstate.h"
#include "qttextfit.h"
#include "choicelists.h"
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
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace {

QLabel *BlueLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: #0000FF;"));
    return l;
}

// Fixed at 21×21 and never focused, so a click leaves the focus in the field the user was in.
QToolButton *SmallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(21, 21);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Not auto-default, so pressing Enter in a field of the dialog does not press this button.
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

// The export window's list: the candidates' keys, and the ticks as the
// rows that differ from one state for all (after "Check all", none do), so
// that ticking a million rows holds nothing per row.
class TExportCandidateModel : public TGridModel {
public:
    using TGridModel::TGridModel;

    // Ticks go back to none before the read. If the read throws, the list is emptied and the reset
    // is still ended before the exception goes on, so the view is never left inside an unfinished
    // reset.
    void fill(const QDate &from, const QDate &to, qint64 accountId)
    {
        beginResetModel();
        resetTicks(false);
        try {
            m_list.read(from, to, accountId);
        } catch (...) {
            m_list.clear();
            endResetModel();
            throw;
        }
        endResetModel();
    }
    void clear()
    {
        beginResetModel();
        m_list.clear();
        resetTicks(false);
        endResetModel();
    }
    // Signals only the check role over all rows. The signal is skipped on an empty list, where
    // index(-1, 0) would be invalid.
    void tickAll(bool ticked)
    {
        resetTicks(ticked);
        if (m_list.size() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }
    // A row that matches the shared state leaves the set, and any other row joins it. For example,
    // with all ticked, unticking row 5 stores {5}, and ticking it again empties the set.
    void tick(int row, bool ticked)
    {
        if (ticked != m_allTicked)
            m_differing.insert(row);
        else
            m_differing.erase(row);
        emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    }
    // Ticked when exactly one of "all ticked" and "row in the set" holds.
    bool isTicked(int row) const { return m_allTicked != (m_differing.count(row) > 0); }
    // The ticked operations as the rows that differ: their keys, bounded
    // by what the user ticked or left out one by one.
    TExportChoice choice() const
    {
        // With AllBut set, Keys are the rows left out; without it, Keys are the rows ticked. Row
        // indexes become operation IDs, narrowed to qint32 and sorted ascending. HighestListed
        // gives the list's highest ID. Count is the number exported: 1000 rows all ticked with 3
        // unticked gives 997.
        TExportChoice c;
        c.AllBut = m_allTicked;
        c.Keys.reserve(m_differing.size());
        for (const int row : m_differing)
            c.Keys.push_back(qint32(m_list.id(size_t(row))));
        std::sort(c.Keys.begin(), c.Keys.end());
        c.HighestListed = m_list.highestId();
        c.Count = int(m_allTicked ? m_list.size() - m_differing.size() : m_differing.size());
        return c;
    }
    // With all ticked, some row is ticked only while the set is smaller than the list. For
    // example, 10 rows with all 10 unticked one by one give none.
    bool anyTicked() const { return m_allTicked ? m_differing.size() < m_list.size() : !m_differing.empty(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: child indexes have no rows.
        return parent.isValid() ? 0 : int(m_list.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
    // Indexes past the list's end give an empty value. UserRole carries the operation ID.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_list.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_list.text(size_t(index.row()));
        if (role == Qt::CheckStateRole)
            return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::UserRole)
            return m_list.id(size_t(index.row()));
        return {};
    }
    // Only the check role is accepted. Any value other than Qt::Checked unticks the row.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || size_t(index.row()) >= m_list.size())
            return false;
        tick(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The table model's default flags plus a user-checkable box.
        return QAbstractTableModel::flags(index) | Qt::ItemIsUserCheckable;
    }
    qint64 IdAt(int row) const override
    {
        return row >= 0 && size_t(row) < m_list.size() ? m_list.id(size_t(row)) : 0;
    }
    // A linear scan that returns the first row with that ID, or -1 when none has it.
    int RowOfId(qint64 id) const override
    {
        for (size_t i = 0; i < m_list.size(); ++i)
            if (m_list.id(i) == id)
                return int(i);
        return -1;
    }
    // The column is ignored; every role is answered as column 0.
    QVariant Cell(int row, const TGridColumn &, int role) const override { return data(index(row, 0), role); }

private:
    void resetTicks(bool ticked)
    {
        m_allTicked = ticked;
        // Swapping with an empty set releases its buckets, which clear() would keep after a
        // million rows.
        std::unordered_set<int>().swap(m_differing);
    }

    TExportCandidates m_list;
    bool m_allTicked = false;
    std::unordered_set<int> m_differing; // rows
};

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
    // Typed text only picks or completes an existing account; NoInsert keeps it from adding an
    // item.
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
    // Disabled, so the folder is set only through btnRef.
    edtPath->setEnabled(false);
    btnRef = SmallButton(QStringLiteral("btnRef"), QStringLiteral("..."), this);
    // A list view lays out every row it is given; the grid view holds the
    // rows in sight, whatever the number of operations.
    CheckListBoxOperations = new TGridView(this);
    CheckListBoxOperations->setObjectName(QStringLiteral("CheckListBoxOperations"));
    CheckListBoxOperations->horizontalHeader()->hide();
    CheckListBoxOperations->horizontalHeader()->setStretchLastSection(true);
    CheckListBoxOperations->verticalHeader()->hide();
    CheckListBoxOperations->verticalHeader()->setMinimumSectionSize(1);
    // Row height is the font's height plus 4, and the minimum section size of 1 lets rows be that
    // short.
    CheckListBoxOperations->verticalHeader()->setDefaultSectionSize(CheckListBoxOperations->fontMetrics().height() + 4);
    CheckListBoxOperations->setShowGrid(false);
    CheckListBoxOperations->setWordWrap(false);
    // Edits are off; ticks arrive through setData from the row's box or Space.
    CheckListBoxOperations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CheckListBoxOperations->setSelectionBehavior(QAbstractItemView::SelectRows);
    CheckListBoxOperations->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBoxOperations->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Parented to the dialog, so it is deleted with it.
    m_operations = new TExportCandidateModel(this);
    CheckListBoxOperations->SetRows(m_operations);
    CheckListBoxOperations->setFixedSize(639, 392);

    ActionFillOperationList = new QAction(dm->ImageList.icon(36), QStringLiteral("Заполнить список"), this);
    ActionFillOperationList->setObjectName(QStringLiteral("ActionFillOperationList"));
    // The button copies the action's text and icon once, so SetTranslate must set both.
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
    // The button triggers the action, so both routes run FillOperations.
    connect(btnFill, &QPushButton::clicked, ActionFillOperationList, &QAction::trigger);
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { btnCheckAllClick(); });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] { btnUnCheckAllClick(); });
    connect(btnNull, &QToolButton::clicked, this, [this] { btnNullClick(); });
    connect(btnRef1, &QToolButton::clicked, this, [this] { btnRef1Click(); });
    connect(btnRef, &QToolButton::clicked, this, [this] { btnRefClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The m_filling guard lets FillAccounts change the current index without emptying the list.
    auto clear = [this] {
        if (!m_filling)
            m_operations->clear();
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
    // The texts are set before the buttons and the dialog are grown, so the sizes fit the captions
    // actually shown, on every show.
    SetTranslate();
    // The buttons keep their width unless a caption with its picture needs more.
    for (QPushButton *b : {btnFill, btnCheckAll, btnUnCheckAll, btnExport, btnClose})
        GrowButton(b);
    GrowToLayout(this);
}

void TExportForm::SetTranslate()
{
    // Any language other than English keeps the Russian captions from the constructor.
    if (state().language() != Language::English)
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

// An id of 0 or less, or one not in the list (findData gives -1), leaves no account chosen.
// m_filling stays set throughout, so the list of operations is not cleared.
void TExportForm::FillAccounts(qint64 id)
{
    m_filling = true;
    FillChoiceList(cmbAccounts, ChoiceBook::Accounts);
    cmbAccounts->setCurrentIndex(id > 0 ? cmbAccounts->findData(id) : -1);
    m_filling = false;
}

qint64 TExportForm::ChosenAccount() const
{
    const int i = cmbAccounts->currentIndex();
    // The chosen item's data is the account ID.
    return i < 0 ? -1 : cmbAccounts->itemData(i).toLongLong();
}

// Throws DbError naming the text that is not a date; otherwise returns true, so a failure comes
// only as the exception.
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
        // Emptied first, so a bad date or a failed read leaves an empty list rather than an old
        // one. Errors are shown here, not passed on.
        m_operations->clear();
        QDate from, to;
        ReadPeriod(from, to);
        m_operations->fill(from, to, ChosenAccount());
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
    }
}

int TExportForm::OperationCount() const
{
    return m_operations->rowCount();
}

void TExportForm::btnCheckAllClick()
{
    m_operations->tickAll(true);
}

void TExportForm::btnUnCheckAllClick()
{
    m_operations->tickAll(false);
}

void TExportForm::btnNullClick()
{
    // Clears the list explicitly as well, because currentIndexChanged is not emitted when no
    // account was chosen already.
    cmbAccounts->setCurrentIndex(-1);
    cmbAccounts->setFocus();
    m_operations->clear();
}

void TExportForm::btnRef1Click()
{
    // On a cancelled pick, the account noted here is chosen again after the refill. The list is
    // kept then, since m_filling suppresses the clearing; only a pick empties it.
    const qint64 noted = ChosenAccount();
    try {
        const std::optional<qint64> picked = PickAccount(this, noted);
        if (picked) {
            FillAccounts(*picked);
            m_operations->clear();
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
    // The chooser opens at the current directory, titled with the label's text. A cancel leaves
    // the path as it was; the path is stored with native separators for display.
    const QString dir = ui().folderName(this, lblCatalog->text(), QDir::currentPath());
    if (!dir.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(dir));
}


void TExportForm::btnExportClick()
{
    // The checks run in order: folder, a filled list, at least one tick. Each check shows its
    // message and stops.
    if (edtPath->text().isEmpty()) {
        ui().message(this, UiText(QStringLiteral("Необходимо выбрать каталог экспорта !!!"),
                                  QStringLiteral("Choose the export folder !!!")));
        return;
    }
    if (OperationCount() == 0) {
        ui().message(this, UiText(QStringLiteral("Необходимо заполнить список операций !!!"),
                                  QStringLiteral("Fill the list of operations !!!")));
        return;
    }
    if (!m_operations->anyTicked()) {
        ui().message(this, UiText(QStringLiteral("Необходимо выбрать оперции для экспорта !!!"),
                                  QStringLiteral("Choose the operations to export !!!")));
        return;
    }
    QString path;
    const bool written = RunBusy([&] {
        QDate from, to;
        // The period is read again at export time; any edit since the fill has emptied the list,
        // so it still matches the candidates.
        ReadPeriod(from, to);
        const TExportChoice chosen = m_operations->choice();
        const std::unique_ptr<UiProgress> progress =
            ui().progress(this, UiText(QStringLiteral("Экспорт операций в XML…"), QStringLiteral("Exporting the operations to XML…")));
        // The path is turned back from native separators. Today's date goes to the writer, and the
        // progress' steps let the user stop it.
        path = WriteExchangeFile(QDir::fromNativeSeparators(edtPath->text()), from, to, ChosenAccount(), chosen,
                                 QDate::currentDate(), progress->steps());
    });
    // Stopped: the file that was there stays, and nothing is said.
    if (!written || path.isEmpty())
        return;
    ui().message(this, UiText(QStringLiteral("Экспорт операций успешно завершен !!!"),
                              QStringLiteral("The operations were exported !!!")));
}

void ShowExportForm(QWidget *parent)
{
    TExportForm form(parent);
    const QDate today = QDate::currentDate();
    // The period runs from the first of the current month to today.
    form.edtDateFrom->setText(DateText(QDate(today.year(), today.month(), 1)));
    form.edtDateTo->setText(DateText(today));
    ui().execDialog(&form);
}
