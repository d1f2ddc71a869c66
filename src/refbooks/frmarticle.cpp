/*
 * The article card: the shared reference card bound to the ARTICLE table.
 */
#include "frmarticle.h"

TArticleForm::TArticleForm(QWidget *parent)
    : TRefCardForm(QStringLiteral("ArticleForm"), QStringLiteral("ARTICLE"), QStringLiteral("Статья"),
                   QStringLiteral("Item"), parent)
{
}
