#pragma once
// A date field that may stay empty: typed as "dd.MM.yyyy" or picked from a
// calendar. The text is what callers read; it is not checked while typing,
// but a dialog checks it before it closes with OK (TypedDatesValid).
#include "qtdatefields.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// The hint an empty date field shows, in the interface language.
QString DatePlaceholder();

class TDateEdit : public QWidget, public TTypedDateField {
    Q_OBJECT
public:
    using Parser = QDate (*)(const QString &text);

    // The line edit carries `name`, the calendar button `name` + "Button".
    explicit TDateEdit(const QString &name, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QDate date() const; // invalid when empty or not a date
    // The label (a label, check box or radio button) whose text names the
    // field in messages; without one, a label whose buddy the field is.
    void setLabel(QWidget *label) { m_label = label; }
    // How the reader of this field turns its text into a date ("dd.MM.yyyy"
    // unless a dialog reads more forms).
    void setParser(Parser parser) { m_parser = parser; }
    QLineEdit *Edit = nullptr;
    QToolButton *Button = nullptr;

    bool HoldsBadDate() const override;
    QString TypedText() const override { return text(); }
    QString LabelText() const override;
    void FocusText() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showCalendar();
    void fitEdit();
    QPointer<QWidget> m_label;
    Parser m_parser = nullptr;
};
