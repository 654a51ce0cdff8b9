#pragma once
// The universal find ("万能查找"): finds the first row of a grid's dataset whose value in a
// chosen column contains (or equals) a text, and makes it the current row.
//
//   QString text; int column = 0;
//   TfrmFindPublic::execute(ui, grid, dataSet, text, column, this);
//
// Values are compared as the text the dataset gives for editing them (numbers without
// thousands separators, dates as yyyy-MM-dd), so "1234" finds an amount shown as "1,234".
#include "client/framework/ui_context.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zq::client {

class ClientDataSet;
class DataGrid;

struct FindOptions {
    QString text;
    QString fieldName;
    bool matchCase = false;   // "区分大小写"
    bool wholeValue = false;  // "全字匹配"
};

// Whether a value's text matches: the whole text or a part of it, with or without regard to case.
bool findMatches(const QString &valueText, const FindOptions &options);

// The first row at or after `startRow` whose field matches, fetching further packets as needed;
// -1 when none does (or the field does not exist). The current row does not move.
int findMatchingRow(ClientDataSet &dataSet, const FindOptions &options, int startRow);

class TfrmFindPublic : public QDialog {
    Q_OBJECT
public:
    // Direction entries of "搜索方向：".
    enum Direction { AllData = 0, DownFromCurrent = 1 };

    TfrmFindPublic(const UiContext &ui, DataGrid &grid, ClientDataSet &dataSet, QWidget *parent = nullptr);
    ~TfrmFindPublic() override;

    // Opens the dialog with `text` and `column` (an index into the grid's visible columns) and
    // gives back what the user left in them. True when a row was found and the dialog closed.
    static bool execute(const UiContext &ui, DataGrid &grid, ClientDataSet &dataSet, QString &text, int &column,
                        QWidget *parent = nullptr);

    void setSearchText(const QString &text);
    QString searchText() const;
    void setColumnIndex(int index);
    int columnIndex() const;
    QStringList columnTitles() const;
    void setDirection(Direction direction);
    void setMatchCase(bool on);
    void setWholeValue(bool on);

    // "查  找(&F)": from the first row, or the row after the current one; closes when found.
    bool find();
    // "下一个(&D)": from the row after the current one; the dialog stays open.
    bool findNext();

    QPushButton *findButton() const { return m_findButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLineEdit *textBox() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool search(int startRow);
    FindOptions options() const;

    UiContext m_ui;
    ClientDataSet &m_dataSet;
    QStringList m_fieldNames;  // parallel to the titles of the column box
    QLineEdit *m_text = nullptr;
    QComboBox *m_column = nullptr;
    QComboBox *m_direction = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_wholeValue = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

}  // namespace zq::client
