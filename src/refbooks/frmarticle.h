/*
 * Declares the article card, a reference card with nothing added.
 */
#pragma once
#include "frmrefcard.h"

class TArticleForm : public TRefCardForm {
    Q_OBJECT
public:
    explicit TArticleForm(QWidget *parent = nullptr);
};
