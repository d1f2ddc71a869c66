#pragma once
// The About window: the system's name, its version with the letter of the
// database kind, and the maker's notice.
#include "language.h"
#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    void SetTranslate();
    // The label's text in the language; empty for an unknown one.
    static QString AboutText(Language language);
    // The product picture, drawn rather than loaded from a file.
    static QPixmap ProductPicture(const QSize &size);

    QLabel *Box = nullptr;
    QLabel *lblAbout = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
