#pragma once
// A small window shown without waiting while exclusion rows are written.
#include <QWidget>

class QProgressBar;

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *parent = nullptr);
    // Moves the bar and lets the window repaint before the next row.
    void SetPosition(int percent);
    QProgressBar *ProgressBar;
};
