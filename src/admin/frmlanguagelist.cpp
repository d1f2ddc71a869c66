/*
 * Builds the language picker: a one-column, headerless grid over the language rows. OK, a double
 * click on the grid and the popup's Set action all lead to ActionSetExecute, which stores the
 * current row's id in SelectedID and accepts. The constructor loads the rows positioned on the
 * program's current language.
 */
#include "frmlanguagelist.h"
#include "listgrid.h"
#include "registrydata.h"
#include "registrylist.h"

#include "errormessage.h"
#include "dmunit.h"
#include "programstate.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TLanguageListForm::TLanguageListForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LanguageListForm"));
    // A fixed dialog with the system menu only and no caption text.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString());

    ActionSet = MakeListAction(this, "ActionSet", QStringLiteral("Установить"), QStringLiteral("Установить язык"), 0);
    connect(ActionSet, &QAction::triggered, this, &TLanguageListForm::ActionSetExecute);

    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    PopupMenuList->addAction(ActionSet);

    const std::vector<GridColumn> columns = {{QStringLiteral("DESCRIPTION"), 150, QStringLiteral(" "), QString()}};
    // The model is kept in m_model because rows and ids are read from it, not from the view.
    m_model = new AdminGridModel(columns, this);
    DBGrid = MakeListGrid(this, m_model, columns);
    DBGrid->horizontalHeader()->hide();
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AttachPopupMenu(DBGrid, PopupMenuList);
    // Double clicks are caught on the viewport, where the view receives its mouse events, and
    // handled in eventFilter.
    DBGrid->viewport()->installEventFilter(this);

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TLanguageListForm::btnOKClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 8);
    main->addWidget(DBGrid, 1);
    main->addLayout(buttons);
    setFixedSize(173, 151);

    GetRecords(state().CurrentLanguageID);
}

void TLanguageListForm::GetRecords(qint64 id)
{
    try {
        m_model->setRows(LoadRows(LanguageListQuery()));
    } catch (const std::exception &e) {
        ShowErrorMessage(e);
        // On a load failure the old rows and the current row are left as they were.
        return;
    }
    const int row = id > 0 ? m_model->rows().rowOf(id) : -1;
    // A language id that is not in the rows, or 0, falls back to the first row; setCurrentRow
    // ignores that on an empty list.
    setCurrentRow(row >= 0 ? row : 0);
}

int TLanguageListForm::rowCount() const
{
    return m_model->rowCount();
}

qint64 TLanguageListForm::currentId() const
{
    const QModelIndex i = DBGrid->currentIndex();
    // With no current index the first row counts, so OK still picks a language; an empty list
    // yields id 0.
    const int row = i.isValid() ? i.row() : (rowCount() > 0 ? 0 : -1);
    return row >= 0 ? m_model->rows().id(row) : 0;
}

void TLanguageListForm::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    DBGrid->setCurrentIndex(m_model->index(row, 0));
    DBGrid->selectRow(row);
}

void TLanguageListForm::ActionSetExecute()
{
    SelectedID = currentId();
    done(QDialog::Accepted);
}

bool TLanguageListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        DBGridDblClick();
        // Consumed so that the view itself does not also handle the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
