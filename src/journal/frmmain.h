/*
 * Declares the main window and its static caption builder.
 */
#pragma once
#include <QMainWindow>

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    static QString CaptionText();
};
