// Times the operations journal on a generated database: the window's first
// load, the all-accounts load, re-sorting by several columns, refresh and
// painting. Built by the normal build, never run by the tests.
//
//   journalbench [--rows N] [--db FILE] [--source data.db3] [--reuse]
#include "dmunit.h"
#include "frmmain.h"
#include "journalgen.h"
#include "programstate.h"
#include "statement.h"
#include "uiseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>

namespace {

// Messages go to the terminal; a benchmark never waits for a person.
class ConsoleUi : public UiSeam {
public:
    void message(QWidget *, const QString &text, Icon, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(QWidget *, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
    int execDialog(QDialog *) override { return 0; }
};

long rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

template <typename F>
double timed(const char *what, F &&step)
{
    QElapsedTimer t;
    t.start();
    step();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%-44s %9.1f ms   (RSS %ld MB)\n", what, ms, rssMb());
    std::fflush(stdout);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qint64 rows = 100000;
    QString db = QStringLiteral("/tmp/tobrix-bench.db3");
    QString source = QStringLiteral(TOBRIX_DATA_DB);
    bool reuse = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            rows = QByteArray(argv[++i]).toLongLong();
        else if (a == "--db" && i + 1 < argc)
            db = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--source" && i + 1 < argc)
            source = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--reuse")
            reuse = true;
        else {
            std::fprintf(stderr, "usage: journalbench [--rows N] [--db FILE] [--source data.db3] [--reuse]\n");
            return 2;
        }
    }

    SetProgramDefaults();
    QApplication app(argc, argv);
    ConsoleUi console;
    setUi(&console);

    const bool generate = !(reuse && QFile::exists(db));
    if (generate) {
        QFile::remove(db);
        if (!QFile::copy(source, db)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(source), qPrintable(db));
            return 1;
        }
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    }
    CreateDesktopDataModule(db);
    if (generate) {
        TJournalGenOptions o;
        o.Operations = rows;
        timed("generate operations", [&] { GenerateJournal(o); });
    }
    qint64 count = 0;
    {
        Statement st(dm->ZConnection, QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION"));
        st.exec();
        count = st.next() ? st.toInt(QStringLiteral("N")) : 0;
    }
    std::printf("database %s: %lld operations\n", qPrintable(db), count);

    state().CurrentLanguageID = 1;
    TMainForm *form = nullptr;
    timed("create window (journal of account 1)", [&] { form = new TMainForm; });
    std::printf("  rows of account 1: %d\n", form->JournalRowCount());
    form->resize(1280, 800);
    form->show();
    timed("reload after show (account 1)", [&] { form->AfterShowReload(); });
    timed("all accounts, by date (button X)", [&] { form->ActionNullAccountExecute(); });
    std::printf("  rows: %d\n", form->JournalRowCount());
    timed("paint the grid", [&] { form->DBGrid->grab(); });

    QHeaderView *h = form->DBGrid->horizontalHeader();
    timed("sort by date, descending", [&] { emit h->sectionClicked(1); });
    timed("sort by article", [&] { emit h->sectionClicked(8); });
    timed("sort by description (stored form)", [&] { emit h->sectionClicked(3); });
    timed("sort by income amount", [&] { emit h->sectionClicked(4); });
    timed("sort by editor, descending", [&] { emit h->sectionClicked(14); emit h->sectionClicked(14); });
    timed("sort by date again", [&] { emit h->sectionClicked(1); });
    timed("refresh on the current row", [&] { form->ActionRefreshExecute(); });
    timed("scroll to the middle and paint", [&] {
        form->DBGrid->verticalScrollBar()->setValue(form->DBGrid->verticalScrollBar()->maximum() / 2);
        form->DBGrid->grab();
    });
    std::printf("  descriptions decoded so far: shown rows only\n");
    delete form;
    FreeDataModule();
    return 0;
}
