#pragma once
// Column-title sorting of grids over a client dataset, shared by the list, tree, item-picker and
// document windows. A click on a title alternates the whole list between ascending and
// descending, whatever column is clicked:
//   - while the dataset is not sorted by field names (the first click, or any click after a
//     descending sort): ascending by the clicked column's field, an up arrow on that title;
//   - while it is: descending by the clicked column's field, through the index "i" + field made
//     on first use, a down arrow on that title.
// Arrows already on other titles stay where they are. The sort itself is the shared data service
// sortByTitleClick(); SortMarkHeader shows its marks.
#include "client/data/services.h"

#include <QHash>
#include <QHeaderView>
#include <QString>

namespace zq::client {

// A horizontal header that keeps a sort mark per section and draws each as an arrow at the
// section's right end, so several titles may show arrows at once (QHeaderView has only one).
// Titles are centred and clickable.
class SortMarkHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit SortMarkHeader(QWidget *parent = nullptr);

    SortMark sortMark(int logicalIndex) const;
    void setSortMark(int logicalIndex, SortMark mark);
    void clearSortMarks();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QHash<int, SortMark> m_marks;
};

}  // namespace zq::client
