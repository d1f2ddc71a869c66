#pragma once
// Cards that belong to a group: the contragent card and the group dialog show
// the group in a disabled one-line list whose one item carries its id.
#include "frmrefcard.h"

class QComboBox;
class QToolButton;

class TParentCardForm : public TRefCardForm {
    Q_OBJECT
public:
    TParentCardForm(const QString &objectName, const QString &table, const QString &caption,
                    const QString &captionEn, const QString &parentCaption, QWidget *parent);

    QLabel *lblParent = nullptr;
    QComboBox *cmbParent = nullptr;
    QToolButton *btnRef = nullptr;

    // Empties the list and gives it one item, selected.
    void setParentItem(const QString &name, qint64 id);
    // The id carried by the selected item; 0 when none.
    qint64 parentId() const;
};

// The group dialog (Russian only). A group keeps the parent it was created
// under: the "..." button is never shown.
class TGroupForm : public TParentCardForm {
    Q_OBJECT
public:
    explicit TGroupForm(QWidget *parent = nullptr);

protected:
    void SetTranslate() override {}
    QString emptyNameText() const override;
    QString duplicateText() const override;
};
