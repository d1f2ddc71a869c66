/*
 * Builds the About dialog: a drawn product picture on the left, and on the right a word-wrapped
 * blue label above an OK button that accepts the dialog. The label gets its text only when the
 * dialog is shown, through SetTranslate. SetTranslate reads the language from the program state
 * and leaves the label empty and the Russian title in place while the language is unknown.
 * AboutText builds the text from the program version, the dialect's edition mark, and the maker's
 * site and notice from the program settings.
 */
#include "frmabout.h"
#include "programsettings.h"
#include "dmunit.h"
#include "programstate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("О программе..."));
    resize(416, 199);

    Box = new QLabel(this);
    Box->setObjectName(QStringLiteral("Box"));
    Box->setPixmap(ProductPicture(QSize(196, 160)));
    Box->setAlignment(Qt::AlignCenter);
    Box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    lblAbout = new QLabel(this);
    lblAbout->setObjectName(QStringLiteral("lblAbout"));
    lblAbout->setFixedWidth(200);
    lblAbout->setAlignment(Qt::AlignCenter);
    lblAbout->setWordWrap(true);
    lblAbout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = lblAbout->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblAbout->setPalette(pal);
    QFont small = lblAbout->font();
    // One point smaller than the label's font but never below 6: a 9-point font becomes 8, and a
    // 6.5-point one becomes 6.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() - 1));
    lblAbout->setFont(small);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *right = new QVBoxLayout;
    right->addWidget(lblAbout, 1);
    right->addWidget(btnOK, 0, Qt::AlignHCenter);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 6, 6, 6);
    h->addWidget(Box, 1);
    h->addLayout(right);

    // Centres the 416 x 199 dialog on the available area of its screen; with no screen it stays
    // where Qt puts it.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, after the base handler, so the text and title follow the language
    // current at that moment.
    SetTranslate();
}

QString TAboutForm::AboutText(Language language)
{
    const ProgramState &s = state();
    // Closes the parenthesis opened after the version and leaves a blank line before the maker's
    // part.
    const QString ending = u' ' + conn().dialect().editionMark() + QStringLiteral(")\r\n\r\n");
    const ProgramSettings &ps = programSettings();
    if (language == Language::Russian)
        return QStringLiteral("Многовалютная финансовая система - \r\nTobrix Pro (версия ") + s.ProgramVersion +
               ending + QStringLiteral("Разработка и поддержка:\r\n") + ps.makerSite + QStringLiteral("\r\n") +
               ps.makerNotice(language);
    if (language == Language::English)
        return QStringLiteral("Multicurrency financial system - \r\nTobrix Pro (version ") + s.ProgramVersion + ending +
               QStringLiteral("Development and support:\r\n") + ps.makerSite + QStringLiteral("\r\n") +
               ps.makerNotice(language);
    // Any other language, Unknown included, gives an empty text.
    return {};
}

void TAboutForm::SetTranslate()
{
    const Language language = state().language();
    if (language == Language::Unknown)
        return;
    if (language == Language::English)
        setWindowTitle(QStringLiteral("About Tobrix Pro..."));
    // The label shows line breaks only; the text itself keeps CR LF.
    lblAbout->setText(AboutText(language));
    lblAbout->setProperty("aboutText", AboutText(language));
}

QPixmap TAboutForm::ProductPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel on each side: at 196 x 160 the shape spans 0.5 to 195.5 across and 0.5
    // to 159.5 down.
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor(22, 60, 120));
    bg.setColorAt(1, QColor(40, 130, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 10, 10);

    // Three coins of three currencies, stacked.
    const QColor coins[] = {QColor(230, 180, 40), QColor(200, 200, 210), QColor(205, 127, 50)};
    const char *signs[] = {"$", "€", "₽"};
    // The coin radius is 16% of the height, 25.6 px at 160.
    const qreal cr = size.height() * 0.16;
    for (int i = 0; i < 3; ++i) {
        // Centres at 28%, 50% and 72% of the width; i % 2 lifts only the middle coin, by 6% of the
        // height.
        const QPointF c(r.left() + r.width() * (0.28 + 0.22 * i), r.top() + r.height() * (0.40 - 0.06 * (i % 2)));
        // The gradient's focus is shifted up and left by a third of the radius, so each coin is
        // lit from the top left.
        QRadialGradient g(c - QPointF(cr / 3, cr / 3), cr * 1.4);
        g.setColorAt(0, coins[i].lighter(140));
        g.setColorAt(1, coins[i].darker(120));
        p.setBrush(g);
        p.setPen(QPen(coins[i].darker(160), 1.5));
        p.drawEllipse(c, cr, cr);
        QFont f = p.font();
        f.setBold(true);
        // The sign is 1.1 times the radius, truncated: 28 px at a radius of 25.6.
        f.setPixelSize(int(cr * 1.1));
        p.setFont(f);
        p.setPen(coins[i].darker(200));
        p.drawText(QRectF(c.x() - cr, c.y() - cr, 2 * cr, 2 * cr), Qt::AlignCenter, QString::fromUtf8(signs[i]));
    }
    // A rising line under the coins.
    QPainterPath line;
    line.moveTo(r.left() + r.width() * 0.10, r.top() + r.height() * 0.74);
    line.cubicTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.78, r.left() + r.width() * 0.55,
                 r.top() + r.height() * 0.62, r.left() + r.width() * 0.90, r.top() + r.height() * 0.60);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 230, 140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(line);

    QFont title = p.font();
    title.setBold(true);
    // The title is 14% of the height, 22 px at 160, and sits in a band from 76% to 98% of the
    // height.
    title.setPixelSize(int(size.height() * 0.14));
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left(), r.top() + r.height() * 0.76, r.width(), r.height() * 0.22), Qt::AlignCenter,
               QStringLiteral("Tobrix Pro"));
    return pm;
}
