/*
 * The article list: a name-only list over ArticleBook that opens TArticleForm cards and writes
 * through InsertArticle and UpdateArticle.
 */
#include "frmarticlelist.h"
#include "frmarticle.h"

TArticleListForm::TArticleListForm(QWidget *parent)
    : TNameOnlyListForm(ArticleBook(),
                        {[](QWidget *p) -> TRefCardForm * { return new TArticleForm(p); }, &InsertArticle,
                         &UpdateArticle},
                        parent)
{
}
