#pragma once
// A date field that may stay empty: typed as "dd.MM.yyyy" or picked from a
// calendar. The text is what callers read; it is not checked while typing.
#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

// The hint an empty date field shows, in the interface language.
QString DatePlaceholder();

class TDateEdit : public QWidget {
    Q_OBJECT
public:
    // The line edit carries `name`, the calendar button `name` + "Button".
    explicit TDateEdit(const QString &name, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QDate date() const; // invalid when empty or not a date
    QLineEdit *Edit = nullptr;
    QToolButton *Button = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showCalendar();
};
