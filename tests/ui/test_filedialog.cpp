// The file and folder dialogs as the real seam shows them: what the list
// says of each entry (its size, kind and date, written in the interface
// language) shows whole, in both languages.
#include "languages.h"
#include "qtuiseam.h"
#include "testdb.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `look` on the dialog the seam shows once its folder is listed, then
// closes the dialog.
void LookAtTheDialog(const std::function<void(QFileDialog *, QTreeView *)> &look, bool &looked)
{
    // The poll runs every 50 ms inside the modal loop that saveFileName enters after this function
    // returns. So the timer and the clock live on the heap and are freed by the last tick.
    auto *poll = new QTimer;
    auto *since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, [=, &looked] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *list = dialog ? dialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
        // The file system model fills its rows in the background, so the folder counts as listed
        // only once its list holds at least two rows: the "Декабрь" folder and the PDF the test
        // made.
        const bool listed = list && list->model() && list->model()->rowCount(list->rootIndex()) >= 2;
        // After 10 seconds the dialog is closed without running look, so looked stays false and
        // the test reports it.
        if (!listed && since->elapsed() < 10000)
            return;
        poll->stop();
        if (listed) {
            // Pending events are handled first, so the list is measured after the rows that just
            // arrived are laid out.
            QApplication::processEvents();
            look(dialog, list);
            looked = true;
        }
        // Rejecting ends the modal loop, so saveFileName returns even when the list never filled.
        if (dialog)
            dialog->reject();
        // deleteLater, not delete, because this lambda is running inside the timer's own timeout
        // signal.
        poll->deleteLater();
        delete since;
    });
    poll->start(50);
}

TEST(FileDialog, SizesKindsAndDatesOfTheListShowWhole)
{
    const QString folder = TestTempDir() + QStringLiteral("/listed");
    QDir().mkpath(folder + QStringLiteral("/Декабрь"));
    {
        QFile pdf(folder + QStringLiteral("/Список операций.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        // 150000 bytes is over 1024, so the size column writes it in a larger unit than bytes,
        // which needs words of the interface language.
        pdf.write(QByteArray(150000, 'x'));
    }
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "Russian" : "English");
        SetCurrentLanguage(language);
        bool looked = false;
        LookAtTheDialog(
            [language](QFileDialog *, QTreeView *list) {
                const auto *m = qobject_cast<const QFileSystemModel *>(list->model());
                ASSERT_NE(m, nullptr);
                QStyleOptionViewItem option;
                option.initFrom(list);
                for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
                    for (int c : {1, 2, 3}) {
                        const QModelIndex index = m->index(r, c, list->rootIndex());
                        const QString name = m->index(r, 0, list->rootIndex()).data().toString();
                        // The delegate's size hint is the width the text needs with the list's
                        // font and style. If it is wider than the header section, the text is cut.
                        const int need = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
                        EXPECT_LE(need, list->header()->sectionSize(c))
                            << name.toStdString() << ", column " << c << ": " << index.data().toString().toStdString();
                        const QString shown = FileListCellText(*m, index);
                        // In Russian, the size and date columns must hold no Latin letters. Column
                        // 2, the kind, is left out of this check.
                        if (language == 1 && c != 2) {
                            EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                                << name.toStdString() << ": " << shown.toStdString();
                        }
                    }
                // The columns together must fit the viewport, so none is scrolled out of sight.
                EXPECT_LE(list->header()->length(), list->viewport()->width()) << "every column in view";
            },
            looked);
        // This blocks in the dialog's modal loop until the poll above rejects the dialog.
        QtUiSeam().saveFileName(nullptr, QStringLiteral("PDF"), folder, QStringLiteral("PDF (*.pdf)"));
        EXPECT_TRUE(looked) << "the dialog listed its folder";
    }
    // Russian is restored so that later tests start in language 1.
    SetCurrentLanguage(1);
}

} // namespace
