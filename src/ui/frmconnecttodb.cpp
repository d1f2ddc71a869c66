/*
 * Builds the database connection dialog: a combo box for where the server is, plus host name and
 * database file fields, in a grid over the shared OK/Cancel row. The combo's index drives the host
 * field through cmbServerChange. That slot also runs on every show, so the field matches the combo
 * before the dialog appears. The dialog also centres itself on the primary screen each time it is
 * shown.
 */
#include "frmconnecttodb.h"
#include "frmbuttons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TConnectToDBForm::TConnectToDBForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectToDBForm"));
    setWindowTitle(QStringLiteral("Настройка подключения к БД"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    lblSever = new QLabel(QStringLiteral("Сервер БД установлен:"), this);
    lblSever->setObjectName(QStringLiteral("lblSever"));
    cmbServer = new QComboBox(this);
    cmbServer->setObjectName(QStringLiteral("cmbServer"));
    cmbServer->addItems({QStringLiteral("Локально (на этом компьютере)"), QStringLiteral("Удаленно (на другом компьютере)")});
    cmbServer->setEditable(false);

    lblHostName = new QLabel(QStringLiteral("Имя сервера:"), this);
    lblHostName->setObjectName(QStringLiteral("lblHostName"));
    edtHostName = new QLineEdit(this);
    edtHostName->setObjectName(QStringLiteral("edtHostName"));

    lblDBName = new QLabel(QStringLiteral("Файл базы данных:"), this);
    lblDBName->setObjectName(QStringLiteral("lblDBName"));
    edtDatabaseName = new QLineEdit(this);
    edtDatabaseName->setObjectName(QStringLiteral("edtDatabaseName"));

    lblSever->setBuddy(cmbServer);
    lblHostName->setBuddy(edtHostName);
    lblDBName->setBuddy(edtDatabaseName);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(lblSever, 0, 0);
    grid->addWidget(cmbServer, 0, 1);
    grid->addWidget(lblHostName, 1, 0);
    grid->addWidget(edtHostName, 1, 1);
    grid->addWidget(lblDBName, 2, 0);
    grid->addWidget(edtDatabaseName, 2, 1);
    grid->setColumnStretch(1, 1);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(MakeOkCancelRow(this, btnOK, btnCancel));
    // SetFixedSize makes the dialog take its layout's size hint and refuse resizing, in line with
    // the fixed-size window hint.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // Widening the file field widens the second column, and with it the whole fixed-size dialog.
    edtDatabaseName->setMinimumWidth(280);

    setTabOrder(cmbServer, edtHostName);
    setTabOrder(edtHostName, edtDatabaseName);
    setTabOrder(edtDatabaseName, btnOK);
    setTabOrder(btnOK, btnCancel);

    // The connection is made after the items were added, so filling the combo does not call
    // cmbServerChange. An index that is already 0 at show time emits nothing, which is why
    // FormShow calls the slot directly.
    connect(cmbServer, &QComboBox::currentIndexChanged, this, &TConnectToDBForm::cmbServerChange);
}

void TConnectToDBForm::cmbServerChange()
{
    if (cmbServer->currentIndex() == 0) {
        // Choosing local overwrites any typed name. Switching back to remote leaves "localhost" in
        // the field for the person to change.
        edtHostName->setText(QStringLiteral("localhost"));
        edtHostName->setEnabled(false);
    } else {
        edtHostName->setEnabled(true);
    }
}

void TConnectToDBForm::FormShow()
{
    cmbServerChange();
}

void TConnectToDBForm::showEvent(QShowEvent *event)
{
    // Runs before the base class show, so the host field is already consistent when the dialog
    // appears.
    FormShow();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}
