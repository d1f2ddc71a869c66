#pragma once
// The totals window: a two-column grid of per-currency sums, shared by the
// journal and the two debt pages. Cells carry TSGRowObject values that tell
// the grid how to colour them; the window owns and frees them.
#include <QDialog>
#include <map>
#include <memory>
#include <vector>

struct TCurrencyTotal;
class QTableWidget;
class QPushButton;
class QWidget;

// A tag and a colour for one grid cell. Colour in the toolkit's form: blue,
// green and red bytes, red lowest ($0000FF is red, $00FFFF yellow).
struct TSGRowObject {
    int Value = 0;
    int Color = 0;
};

// The toolkit colour as a QColor.
QColor ToolkitColor(int color);

class TTotalForm : public QDialog {
    Q_OBJECT
public:
    explicit TTotalForm(QWidget *parent = nullptr);
    ~TTotalForm() override;

    // The grid in its own terms: row 0 is the fixed title row, rows 1..
    // the currencies. Clear empties it down to the title row.
    void Clear();
    void AddColumn(int width, Qt::Alignment textAlign, const QString &title);
    int AddRow(); // the new row's number (1 for the first)
    void SetCell(int column, int row, const QString &text);
    void SetObject(int column, int row, const TSGRowObject &object);
    const TSGRowObject *Object(int column, int row) const;
    // Colours as the drawing step applies them: background of column 0,
    // text of column 1.
    QColor CellBackground(int column, int row) const;
    QColor CellTextColor(int column, int row) const;
    // Grows the columns to their titles and figures, and the window to its
    // grid; again when the window is shown in the grid font of the settings.
    void FitFigures();

    QTableWidget *TotalGrid = nullptr;
    QWidget *Panel = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormDestroy();
    std::map<std::pair<int, int>, std::unique_ptr<TSGRowObject>> m_objects;
};

// Fills the totals window in the journal's layout (the debt pages use it too).
void FillTotalForm(TTotalForm &form, const std::vector<TCurrencyTotal> &totals);
