/*
 * Declares the article list, a name-only reference list with nothing added.
 */
#pragma once
#include "frmreflist.h"

class TArticleListForm : public TNameOnlyListForm {
    Q_OBJECT
public:
    explicit TArticleListForm(QWidget *parent = nullptr);
};
