#pragma once
// What the data layer does, as the tests watch it (dbobserver.h): how many
// statements this process prepared and ran, and how the engine runs a text.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DbObserver;
class Statement;

// Counted from the first time either is asked; the tests compare them
// before and after a step.
qint64 StatementsExecuted();
qint64 StatementsPrepared();

// How the database runs the statement (SQLite's EXPLAIN QUERY PLAN lines
// joined by "; ", the server's plan), read as it runs once with the values
// bound to it; the text alone runs on conn() with its values NULL.
QString PlanOf(Statement &st);
QString PlanOf(const QString &sql);

// While it lives, calls the function after each statement that the thread
// which made it runs without an error (on any connection), but for the
// statements the function runs itself: a test books from another client
// between two reads, or watches what each statement runs under.
class AfterEachStatement {
public:
    explicit AfterEachStatement(std::function<void()> f);
    ~AfterEachStatement();
    AfterEachStatement(const AfterEachStatement &) = delete;
    AfterEachStatement &operator=(const AfterEachStatement &) = delete;

private:
    std::unique_ptr<DbObserver> m_watcher;
};

// How many statements this thread runs without an error while it lives.
struct StatementsOfThisThread {
    int Count = 0;
    AfterEachStatement Watch{[this] { ++Count; }};
};

// While it lives, the desktop connection holds no pages in its cache, as a
// journal far larger than the cache would find it; the size it had comes
// back however the test ends. On the server kind it does nothing.
class PageCacheOff {
public:
    PageCacheOff();
    ~PageCacheOff();
    PageCacheOff(const PageCacheOff &) = delete;
    PageCacheOff &operator=(const PageCacheOff &) = delete;

private:
    std::optional<qint64> m_size;
};
