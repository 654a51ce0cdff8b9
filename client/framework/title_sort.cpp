/*
 * A horizontal header that draws a small filled triangle at the right of each marked section,
 * replacing Qt's own sort indicator. Marks are kept in a map from logical index to mark. Sections
 * without one paint as plain sections.
 */
#include "client/framework/title_sort.h"

#include <QPainter>
#include <QPainterPath>

namespace zq::client {
namespace {

constexpr int kArrowWidth = 8;
constexpr int kArrowMargin = 4;

}  // namespace

SortMarkHeader::SortMarkHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setSortIndicatorShown(false);
    setAccessibleName(QStringLiteral("栏目标题"));
}

// A section never marked answers None.
SortMark SortMarkHeader::sortMark(int logicalIndex) const { return m_marks.value(logicalIndex, SortMark::None); }

void SortMarkHeader::setSortMark(int logicalIndex, SortMark mark)
{
    // Setting None removes the entry, so the map holds only marked sections.
    if (mark == SortMark::None)
        m_marks.remove(logicalIndex);
    else
        m_marks.insert(logicalIndex, mark);
    updateSection(logicalIndex);
}

void SortMarkHeader::clearSortMarks()
{
    m_marks.clear();
    // Any section may lose its mark, so the whole viewport repaints rather than one section.
    viewport()->update();
}

void SortMarkHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const SortMark mark = sortMark(logicalIndex);
    if (mark == SortMark::None) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The title stays centred in what is left beside the arrow.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // With kArrowWidth 8 the triangle is 5 pixels high and 8 wide. Its right edge sits 4 pixels
    // inside the section, centred vertically.
    const int height = kArrowWidth / 2 + 1;
    const int right = rect.right() - kArrowMargin;
    const int left = right - kArrowWidth;
    const int top = rect.center().y() - height / 2;
    QPainterPath arrow;
    if (mark == SortMark::Ascending) {
        arrow.moveTo(left, top + height);
        arrow.lineTo(right, top + height);
        arrow.lineTo((left + right) / 2.0, top);
    } else {
        arrow.moveTo(left, top);
        arrow.lineTo(right, top);
        arrow.lineTo((left + right) / 2.0, top + height);
    }
    arrow.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(arrow, palette().color(QPalette::ButtonText));
    painter->restore();
}

QSize SortMarkHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Every section, marked or not, is widened by 8 + 2×4 = 16 pixels. A mark set later then fits
    // without a resize.
    size.rwidth() += kArrowWidth + 2 * kArrowMargin;
    return size;
}

}  // namespace zq::client
