#pragma once
// The group panel above a report's grid: the user drags a column title onto it to group the rows
// by that column (a second title groups within the first), and clicks a grouped column's button
// to take it out again. The titles' context menu offers the same from the keyboard
// ("按此列分组", "取消分组"). The panel only asks; the report form regroups.
//
//   GroupPanel panel;
//   panel.watchHeader(grid.view()->horizontalHeader());
//   connect(&panel, &GroupPanel::groupRequested, [&](int column) { groups.addGroupColumn(column); ... });
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVector>

class QHBoxLayout;
class QHeaderView;
class QLabel;
class QMimeData;

namespace zq::client {

class GroupPanel : public QFrame {
    Q_OBJECT
public:
    explicit GroupPanel(QWidget *parent = nullptr);
    ~GroupPanel() override;

    // The columns grouped by, outermost first, with their titles: one button each.
    void showColumns(const QVector<int> &columns, const QStringList &titles);
    QVector<int> columns() const { return m_columns; }
    // "拖动列标题到此处，按该列分组" while nothing is grouped.
    QString promptText() const;

    // Titles of `header` may be dragged onto the panel (a drag that leaves the title row), and
    // its context menu groups and ungroups.
    void watchHeader(QHeaderView *header);

    // What a dragged title carries: the column, under the panel's own type.
    static QString mimeType();
    static QMimeData *columnMimeData(int column);
    // The column a drag carries; -1 for anything else.
    static int columnOf(const QMimeData *mime);

signals:
    void groupRequested(int column);
    void ungroupRequested(int column);
    void ungroupAllRequested();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHeaderMenu(const QPoint &position);

    QHBoxLayout *m_layout;
    QLabel *m_prompt;
    QVector<int> m_columns;
    QList<QWidget *> m_buttons;
    QHeaderView *m_header = nullptr;
    QPoint m_pressAt;
    int m_pressedSection = -1;
};

}  // namespace zq::client
