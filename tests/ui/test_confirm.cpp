// The seam's question, as a person answers it with the keyboard: Return
// takes the default answer, which is Yes (the answer the question asks
// for: "Delete record ...?" and Return deletes), Escape answers No.
#include "qtuiseam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Confirmation, ReturnAnswersYesAndEscapeNo)
{
    const std::pair<Qt::Key, bool> cases[] = {
        {Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}};
    for (const auto &[key, yes] : cases) {
        SCOPED_TRACE(int(key));
        QString defaultAnswer;
        // The box is asked for once it shows; the key goes to it as typed.
        std::function<void()> answer = [&, key = key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, answer);
                return;
            }
            defaultAnswer = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, key);
        };
        QTimer::singleShot(0, answer);
        EXPECT_EQ(QtUiSeam().confirm(nullptr, QStringLiteral("Вы уверены, что хотите удалить запись \"Касса\"?"), {}), yes);
        EXPECT_EQ(defaultAnswer, QStringLiteral("Да"));
    }
}
