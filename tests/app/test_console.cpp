// The program's console commands on a machine without a display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program as started from a text console: no display of any kind.
struct ConsoleRun {
    int exitCode = -1;
    QString out, err;
};

ConsoleRun RunOnConsole(const QStringList &arguments, const QString &folder, const QByteArray &input = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(TOBRIX_PROGRAM), arguments);
    ConsoleRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(Console, HelpNeedsNoDisplayAndNoServerPasswordIsTaken)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    const ConsoleRun help = RunOnConsole({QStringLiteral("--help")}, work.path());
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tobrix"))) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains(QStringLiteral("password")));

    // No client keeps a server password: the old command is an unknown
    // argument, and nothing is written.
    const ConsoleRun stored = RunOnConsole({QStringLiteral("--set-server-password")}, work.path(), "s3cret\n");
    EXPECT_EQ(stored.exitCode, 2) << stored.err.toStdString();
    EXPECT_TRUE(stored.err.contains(QStringLiteral("Unknown argument: --set-server-password")));
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A wrong option is told on the console too, without a window.
    const ConsoleRun wrong = RunOnConsole({QStringLiteral("--no-such-option")}, work.path());
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Unknown argument: --no-such-option")));
}

} // namespace
