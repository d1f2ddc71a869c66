/*
 * Edits one user's rights at a time: the combo picks the user, the master list holds every
 * registry form with its right (0, 1 or 2), and the detail list holds the commands of the current
 * form. Fills run in the order users, forms, actions, because FillActions reads the user from the
 * combo. Each fill sets m_filling, so the signals that clearing and refilling raise start no
 * further loads or writes. A check the user toggles reaches itemChanged, which stores it at once;
 * when the store fails, the check goes back to the right kept in kShownRightRole.
 */
#include "frmuserright.h"
#include "frmuserlist.h"
#include "rightsdata.h"

#include "errormessage.h"
#include "frmrefcard.h"
#include "languages.h"
#include "programstate.h"
#include "qtelide.h"
#include "rights.h"
#include "uiseam.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The right the item showed when it was last filled or stored; a failed
// write puts the item back to it.
constexpr int kShownRightRole = Qt::UserRole + 1;

// Inverse of RightOf: 1 shows checked and 2 grayed; any other value, including the 0 of an absent
// right, shows unchecked.
Qt::CheckState stateOf(int right)
{
    switch (right) {
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// Sets a flag for the lifetime of a scope.
struct Filling {
    // The old value is restored rather than false, so a guard taken inside a fill, as setItemRight
    // does, leaves the outer fill's flag set.
    explicit Filling(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Filling() { m_flag = m_old; }
    bool &m_flag;
    bool m_old;
};

QListWidgetItem *checkItem(QListWidget *list, const QString &text, qint64 id, int right)
{
    auto *item = new QListWidgetItem(text, list);
    // Without a user-tristate flag, a click toggles only between checked and unchecked; the grayed
    // state comes only from a stored right.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Qt::UserRole holds the row's id, which GetFormID, firstFormId, the fills' selection and the
    // click handlers read back.
    item->setData(Qt::UserRole, id);
    item->setData(kShownRightRole, right);
    item->setCheckState(stateOf(right));
    return item;
}

} // namespace

TUserRightForm::TUserRightForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserRightForm"));
    setWindowTitle(QStringLiteral("Права пользователей"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    GroupBoxFilter = new QGroupBox(this);
    GroupBoxFilter->setObjectName(QStringLiteral("GroupBoxFilter"));
    lblUser = new QLabel(QStringLiteral("Пользователь:"), GroupBoxFilter);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    cmbUsers = new QComboBox(GroupBoxFilter);
    cmbUsers->setObjectName(QStringLiteral("cmbUsers"));
    cmbUsers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ElideAtEnd(cmbUsers);
    lblUser->setBuddy(cmbUsers);
    btnRef = new QToolButton(GroupBoxFilter);
    btnRef->setObjectName(QStringLiteral("btnRef"));
    btnRef->setText(QStringLiteral("..."));
    btnRef->setToolTip(QStringLiteral("Выбрать пользователя"));
    auto *filter = new QHBoxLayout(GroupBoxFilter);
    filter->setContentsMargins(6, 4, 6, 4);
    filter->addWidget(lblUser);
    filter->addWidget(cmbUsers, 1);
    filter->addWidget(btnRef);

    GroupBox = new QGroupBox(QStringLiteral("Права пользователя"), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    lblInfo = new QLabel(GroupBox);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setText(QStringLiteral("Для изменения прав пользователя установите или снимите соответсвующий флажок.\n"
                                    "Затененный флажок означает, что доступна часть кнопок."));
    lblInfo->setWordWrap(true);
    QPalette maroon = lblInfo->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lblInfo->setPalette(maroon);
    lblForm = new QLabel(QStringLiteral("Доступные формы"), GroupBox);
    lblForm->setObjectName(QStringLiteral("lblForm"));
    lblAction = new QLabel(QStringLiteral("Доступные действия"), GroupBox);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    for (QLabel *l : {lblUser, lblForm, lblAction})
        MakeBlue(l);
    CheckListBoxMaster = new QListWidget(GroupBox);
    CheckListBoxMaster->setObjectName(QStringLiteral("CheckListBoxMaster"));
    CheckListBoxDetail = new QListWidget(GroupBox);
    CheckListBoxDetail->setObjectName(QStringLiteral("CheckListBoxDetail"));
    lblForm->setBuddy(CheckListBoxMaster);
    lblAction->setBuddy(CheckListBoxDetail);
    auto *lists = new QGridLayout(GroupBox);
    lists->addWidget(lblInfo, 0, 0, 1, 2);
    lists->addWidget(lblForm, 1, 0);
    lists->addWidget(lblAction, 1, 1);
    lists->addWidget(CheckListBoxMaster, 2, 0);
    lists->addWidget(CheckListBoxDetail, 2, 1);
    lists->setRowStretch(2, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);

    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBoxFilter);
    main->addWidget(GroupBox, 1);
    main->addLayout(buttons);
    resize(506, 472);

    // Both lambdas drop signals raised while m_filling is set, so clearing or refilling the combo
    // or the form list does not start another fill.
    connect(cmbUsers, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            cmbUsersChange();
    });
    connect(btnRef, &QToolButton::clicked, this, &TUserRightForm::btnRefClick);
    connect(CheckListBoxMaster, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            CheckListBoxMasterClick();
    });
    connect(CheckListBoxMaster, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { itemChanged(CheckListBoxMaster, item); });
    connect(CheckListBoxDetail, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { itemChanged(CheckListBoxDetail, item); });

    // The editor opens on the administrator.
    FillUsers(1);
    // The user id 1 is passed directly; FillActions takes the first form, which FillForms has also
    // made current.
    FillForms(1, 0);
    FillActions(firstFormId(), 0);
}

void TUserRightForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs only for shows the application makes, not for spontaneous ones from the window
    // system.
    if (!event->spontaneous())
        FormShow();
}

void TUserRightForm::FormShow()
{
    SetTranslate();
}

void TUserRightForm::SetTranslate()
{
    // Only English replaces texts; every other language keeps the Russian texts set in the
    // constructor.
    if (state().language() != Language::English)
        return;
    setWindowTitle(QStringLiteral("Access permissions"));
    lblUser->setText(QStringLiteral("User:"));
    GroupBox->setTitle(QStringLiteral("Access permissions"));
    lblInfo->setText(QStringLiteral("To change user rights establish or remove a tag.\n"
                                    "The shaded tag means that the part of buttons is accessible."));
    lblForm->setText(QStringLiteral("Accessible forms"));
    lblAction->setText(QStringLiteral("Accessible actions"));
    btnRef->setToolTip(QStringLiteral("Select user"));
}

int TUserRightForm::RightOf(const QListWidgetItem *item)
{
    switch (item->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void TUserRightForm::FillUsers(qint64 id)
{
    std::vector<std::pair<qint64, QString>> users;
    try {
        // A failed read shows the error and returns before the guard and the clear, so the combo
        // keeps the users it had.
        users = UserChoices();
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    Filling f(m_filling);
    cmbUsers->clear();
    for (const auto &[userId, name] : users)
        cmbUsers->addItem(name, userId);
    // An id of 0 or one not in the list gives index -1, which leaves no user selected, so
    // GetUserID then returns 0.
    cmbUsers->setCurrentIndex(id > 0 ? cmbUsers->findData(id) : -1);
}

void TUserRightForm::FillForms(qint64 userId, qint64 selectId)
{
    std::vector<RegistryRow> forms;
    QHash<qint64, int> rights;
    try {
        forms = RegistryForms();
        // Forms without a stored right get 0 from rights.value and show unchecked.
        rights = UserFormRights(int(userId));
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    Filling f(m_filling);
    CheckListBoxMaster->clear();
    const Language language = InterfaceLanguage();
    for (const RegistryRow &form : forms)
        checkItem(CheckListBoxMaster, ShownFormName(form, language), form.id, rights.value(form.id));
    // When selectId is 0 or is not found, row 0 becomes current. The row is set under the guard,
    // so CheckListBoxMasterClick does not run, and callers fill the actions themselves.
    int row = 0;
    if (selectId > 0)
        for (int i = 0; i < CheckListBoxMaster->count(); ++i)
            if (CheckListBoxMaster->item(i)->data(Qt::UserRole).toLongLong() == selectId)
                row = i;
    if (CheckListBoxMaster->count() > 0)
        CheckListBoxMaster->setCurrentRow(row);
}

void TUserRightForm::FillActions(qint64 formId, qint64 selectId)
{
    std::vector<RegistryRow> actions;
    QHash<qint64, int> rights;
    try {
        actions = RegistryActions(formId);
        // The user comes from the combo, not from a parameter, so the combo must already show the
        // user whose forms were filled.
        rights = UserCommandRights(int(GetUserID()), formId);
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        return;
    }
    Filling f(m_filling);
    CheckListBoxDetail->clear();
    const Language language = InterfaceLanguage();
    for (const RegistryRow &action : actions)
        checkItem(CheckListBoxDetail, ShownActionName(action, language), action.id, rights.value(action.id));
    int row = 0;
    if (selectId > 0)
        for (int i = 0; i < CheckListBoxDetail->count(); ++i)
            if (CheckListBoxDetail->item(i)->data(Qt::UserRole).toLongLong() == selectId)
                row = i;
    if (CheckListBoxDetail->count() > 0)
        CheckListBoxDetail->setCurrentRow(row);
}

qint64 TUserRightForm::GetUserID() const
{
    // currentData is read only when an item is selected; with no selection the result is 0.
    return cmbUsers->currentIndex() >= 0 ? cmbUsers->currentData().toLongLong() : 0;
}

qint64 TUserRightForm::GetFormID() const
{
    const QListWidgetItem *item = CheckListBoxMaster->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

qint64 TUserRightForm::firstFormId() const
{
    return CheckListBoxMaster->count() > 0 ? CheckListBoxMaster->item(0)->data(Qt::UserRole).toLongLong() : 0;
}

int TUserRightForm::GetDetailState() const
{
    std::vector<int> rights;
    for (int i = 0; i < CheckListBoxDetail->count(); ++i)
        rights.push_back(RightOf(CheckListBoxDetail->item(i)));
    return DetailState(rights);
}

void TUserRightForm::cmbUsersChange()
{
    FillForms(GetUserID(), 0);
    FillActions(firstFormId(), 0);
}

void TUserRightForm::CheckListBoxMasterClick()
{
    FillActions(GetFormID(), 0);
}

void TUserRightForm::setItemRight(QListWidgetItem *item, int right)
{
    Filling f(m_filling);
    item->setCheckState(stateOf(right));
    item->setData(kShownRightRole, right);
}

void TUserRightForm::restoreItem(QListWidgetItem *item)
{
    setItemRight(item, item->data(kShownRightRole).toInt());
}

void TUserRightForm::itemChanged(QListWidget *list, QListWidgetItem *item)
{
    // Fills and our own state changes are no clicks; neither is a change of
    // anything but the check.
    if (m_filling || RightOf(item) == item->data(kShownRightRole).toInt())
        return;
    if (list == CheckListBoxMaster)
        CheckListBoxMasterItemClick(CheckListBoxMaster->row(item));
    else
        CheckListBoxDetailItemClick(CheckListBoxDetail->row(item));
}

void TUserRightForm::CheckListBoxMasterItemClick(int index)
{
    QListWidgetItem *item = CheckListBoxMaster->item(index);
    if (!item)
        return;
    CheckListBoxMaster->setFocus();
    // The item already shows its new check; itemChanged has made sure this right differs from the
    // shown one.
    const int right = RightOf(item);
    const int userId = int(GetUserID());
    // Without a user there is nobody to give the right to.
    if (userId <= 0 || !StoreFormRight(userId, int(item->data(Qt::UserRole).toLongLong()), right)) {
        // restoreItem sets the check back under the guard, so the itemChanged that this raises is
        // ignored.
        restoreItem(item);
        return;
    }
    // The new right becomes the shown one. The actions are then refilled for the current form,
    // which need not be the clicked one, so the command checks show what is now stored.
    item->setData(kShownRightRole, right);
    FillActions(GetFormID(), 0);
}

void TUserRightForm::CheckListBoxDetailItemClick(int index)
{
    QListWidgetItem *item = CheckListBoxDetail->item(index);
    if (!item)
        return;
    CheckListBoxDetail->setFocus();
    // Commands have no grayed state: any check other than unchecked is stored as 1, and
    // setItemRight below then shows it as checked.
    const int right = item->checkState() == Qt::Unchecked ? 0 : 1;
    const int userId = int(GetUserID());
    const qint64 formId = GetFormID();
    // This is computed from the detail checks with the clicked one already toggled, so the form's
    // right is stored together with the command's.
    const int formRight = GetDetailState();
    if (userId <= 0 || formId <= 0 ||
        !StoreCommandRight(userId, int(item->data(Qt::UserRole).toLongLong()), right, int(formId), formRight)) {
        restoreItem(item);
        return;
    }
    setItemRight(item, right);
    // The current form's check and its shown right take the form right just stored, under the
    // guard, so no further store follows.
    if (QListWidgetItem *form = CheckListBoxMaster->currentItem())
        setItemRight(form, formRight);
}

void TUserRightForm::btnRefClick()
{
    const qint64 remembered = GetUserID();
    qint64 chosen = remembered;
    bool picked = false;
    {
        // The picker lives in this block, so it is destroyed before the lists are refilled.
        TUserListForm picker(this);
        picker.PrepareAsPicker(remembered);
        if (ui().execDialog(&picker) == QDialog::Accepted) {
            chosen = picker.SelectedID;
            picked = true;
        }
    }
    // After a cancel, chosen is still the remembered user, and the lists are refilled for that
    // same user.
    FillUsers(chosen);
    FillForms(chosen, 0);
    FillActions(firstFormId(), 0);
    cmbUsers->setFocus();
    // The administrator's rights are not edited once he was chosen here.
    if (picked) {
        // Enabling changes only after a pick: picking 1 disables both lists and picking 5 enables
        // them again; a cancel or a choice in the combo leaves them as they were.
        CheckListBoxMaster->setEnabled(chosen != 1);
        CheckListBoxDetail->setEnabled(chosen != 1);
    }
}
