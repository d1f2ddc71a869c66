#include "qtuiseam.h"
#include "busycursor.h"
#include "language.h"
#include "languages.h"
#include "programstate.h"
#include "qtdatefields.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <algorithm>

void QtUiSeam::message(QWidget *parent, const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    const BusyCursorPause asking;
    box.exec();
}

bool QtUiSeam::confirm(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Return answers Yes, as the confirmation boxes of the program always
    // did (the first of their buttons is the default): a user who read the
    // question and pressed Return meant it. Escape still answers No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // The answers in the interface's language, whether or not Qt's catalogue for it is installed.
    if (state().language() != Language::English) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    }
    const BusyCursorPause asking;
    return box.exec() == QMessageBox::Yes;
}

QString FileListCellText(const QFileSystemModel &files, const QModelIndex &index)
{
    const QLocale locale = InterfaceLocale();
    // Qt names the binary units "KiB", "MiB" in every language; the
    // traditional form has the language's own ("кБ").
    if (index.column() == 1 && !files.isDir(index))
        return locale.formattedDataSize(files.size(index), 2, QLocale::DataSizeTraditionalFormat);
    if (index.column() == 3)
        return locale.toString(files.lastModified(index), QLocale::ShortFormat);
    return {};
}

namespace {

// Qt's file list writes sizes and dates in the system's locale, which is
// not the interface's: the dialog's own delegate writes them in the
// interface language's form.
class InterfaceLocaleFileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const auto *files = qobject_cast<const QFileSystemModel *>(index.model()))
            if (const QString text = FileListCellText(*files, index); !text.isNull())
                option->text = text;
    }
};

// A file or folder dialog of Qt's own in the interface language, its
// places list wide enough for the names it shows.
QString RunFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                      QFileDialog::AcceptMode mode, QFileDialog::FileMode files)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(InterfaceLocale());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(files);
    if (files == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setItemDelegate(new InterfaceLocaleFileDelegate(&dialog));
    // Qt sizes the size, kind and date columns for its own English forms;
    // the interface's (a Russian date, "Документ PDF") are wider and would
    // be cut in the middle.
    // The names take the room left, so the dates stay in view.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column : {1, 2, 3})
            list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (auto *places = dialog.findChild<QListView *>(QStringLiteral("sidebar"))) {
        int widest = 0;
        for (int r = 0; r < places->model()->rowCount(); ++r)
            widest = std::max(widest, places->sizeHintForIndex(places->model()->index(r, 0)).width());
        places->setMinimumWidth(widest + 2 * places->frameWidth() + 8);
    }
    const BusyCursorPause asking;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

namespace {

// Qt's progress dialog: it appears when the work looks like lasting more
// than a moment, and the events it lets through between steps keep the
// window painted and its Cancel button pressable.
class QtProgress : public UiProgress {
public:
    QtProgress(QWidget *parent, const QString &text) : m_dialog(text, QString(), 0, 0, parent)
    {
        m_dialog.setCancelButtonText(UiText(QStringLiteral("Отмена"), QStringLiteral("Cancel")));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    bool step(int done, int total) override
    {
        if (m_dialog.wasCanceled())
            return false;
        // Work may step once a row: the dialog and the events wait for a
        // turn every few milliseconds, which keeps the window painted and
        // costs the work next to nothing.
        if (m_turn.isValid() && m_turn.elapsed() < kTurnMs && m_dialog.maximum() == total && done < total)
            return true;
        m_turn.start();
        if (m_dialog.maximum() != total)
            m_dialog.setMaximum(total);
        m_dialog.setValue(total > 0 ? std::min(done, total) : 0);
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr qint64 kTurnMs = 20;
    QProgressDialog m_dialog;
    QElapsedTimer m_turn;
};

} // namespace

std::unique_ptr<UiProgress> QtUiSeam::progress(QWidget *parent, const QString &text)
{
    return std::make_unique<QtProgress>(parent, text);
}

QString QtUiSeam::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
    return RunFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtUiSeam::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
    return RunFileDialog(parent, caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtUiSeam::folderName(QWidget *parent, const QString &caption, const QString &dir)
{
    return RunFileDialog(parent, caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

bool QtUiSeam::openUrl(const QUrl &url)
{
    if (Opener.isEmpty() || !url.isValid())
        return false;
    auto *opener = new QProcess;
    opener->setProgram(Opener.first());
    opener->setArguments(Opener.mid(1) << (url.isLocalFile() ? url.toLocalFile() : url.toString()));
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const bool busy = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    opener->start();
    bool opened = false;
    if (!opener->waitForStarted()) {
        delete opener; // no opener on this system: nothing opened the file
    } else if (opener->waitForFinished(OpenerWaitMs)) {
        opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
    } else {
        // Still running: it is the program that took the file. Deleting the
        // QProcess would kill it, so it goes when the program ends on its own.
        opened = true;
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    }
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    return opened;
}

int QtUiSeam::execDialog(QDialog *dialog)
{
    // A dialog whose own OK step does not check its typed dates still never
    // hands a bad one to its caller: it comes back with what was typed.
    const BusyCursorPause asking;
    int result = dialog->exec();
    while (result == QDialog::Accepted && !TypedDatesValid(dialog))
        result = dialog->exec();
    return result;
}
