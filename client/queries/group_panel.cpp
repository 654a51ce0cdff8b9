/*
 * A frame that turns column titles dragged out of a watched header view into grouping requests,
 * and keeps one button per grouped column for taking it out again. watchHeader installs the panel
 * as an event filter on the header's viewport; the filter starts a QDrag whose mime data
 * (columnMimeData) carries the column number, and dropEvent reads it back through columnOf and
 * emits groupRequested. The header's context menu emits groupRequested or ungroupAllRequested, and
 * each button emits ungroupRequested. The panel never changes the grouping itself: the owner
 * regroups and then calls showColumns, whose list also decides which menu items are enabled.
 */
#include "client/queries/group_panel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

namespace zq::client {

GroupPanel::GroupPanel(QWidget *parent) : QFrame(parent)
{
    // The prompt is disabled so it reads greyed; the trailing stretch keeps the buttons that
    // showColumns inserts packed to the left.
    setObjectName(QStringLiteral("pnlGroup"));
    setAccessibleName(QStringLiteral("分组栏"));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 3, 6, 3);
    m_prompt = new QLabel(promptText(), this);
    m_prompt->setObjectName(QStringLiteral("lblGroupPrompt"));
    m_prompt->setEnabled(false);
    m_layout->addWidget(m_prompt);
    m_layout->addStretch();
}

// Takes the filter off the watched header's viewport, which can outlive the panel.
GroupPanel::~GroupPanel()
{
    if (m_header)
        m_header->viewport()->removeEventFilter(this);
}

QString GroupPanel::promptText() const { return QStringLiteral("拖动列标题到此处，按该列分组"); }

QString GroupPanel::mimeType() { return QStringLiteral("application/x-zq-grid-column"); }

// The column travels as decimal text, e.g. column 3 becomes the bytes "3"; the returned object is
// handed to QDrag::setMimeData, which takes ownership of it.
QMimeData *GroupPanel::columnMimeData(int column)
{
    auto *mime = new QMimeData;
    mime->setData(mimeType(), QByteArray::number(column));
    return mime;
}

// Null data, another format, text that is not a number, or a negative number all give -1; e.g. "3"
// gives 3 and "-2" gives -1.
int GroupPanel::columnOf(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(mimeType()))
        return -1;
    bool ok = false;
    const int column = mime->data(mimeType()).toInt(&ok);
    return ok && column >= 0 ? column : -1;
}

// Every old button is deleted and rebuilt. Titles are matched by position, and a missing title
// reads as empty through value().
void GroupPanel::showColumns(const QVector<int> &columns, const QStringList &titles)
{
    m_columns = columns;
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const int column = columns.at(i);
        const QString title = titles.value(i);
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("btnGroup%1").arg(column));
        button->setText(title + QStringLiteral(" ✕"));
        button->setToolTip(QStringLiteral("取消按“%1”分组").arg(title));
        button->setAccessibleName(QStringLiteral("取消按%1分组").arg(title));
        // The lambda captures the source column, not the button's position, so the request names
        // the column to remove.
        connect(button, &QToolButton::clicked, this, [this, column] { emit ungroupRequested(column); });
        // Inserting before the last item, the stretch, keeps the buttons in the order of
        // `columns`, after the prompt.
        m_layout->insertWidget(m_layout->count() - 1, button);
        m_buttons.append(button);
    }
    m_prompt->setVisible(columns.isEmpty());
}

void GroupPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry a column are accepted, so any other drag shows as not allowed here.
    if (columnOf(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void GroupPanel::dragMoveEvent(QDragMoveEvent *event)
{
    if (columnOf(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The panel does not check whether the column is already grouped; the receiver decides what a
// repeated column means.
void GroupPanel::dropEvent(QDropEvent *event)
{
    const int column = columnOf(event->mimeData());
    if (column < 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit groupRequested(column);
}

// Moves the filter from the previously watched header to the new one; passing null just stops
// watching.
void GroupPanel::watchHeader(QHeaderView *header)
{
    if (m_header)
        m_header->viewport()->removeEventFilter(this);
    m_header = header;
    if (!header)
        return;
    header->viewport()->installEventFilter(this);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &GroupPanel::showHeaderMenu);
}

// Does nothing while the panel is hidden. "按此列分组" is disabled when the click misses every section
// (section -1) or that column is already grouped; "取消分组" is disabled when nothing is grouped.
void GroupPanel::showHeaderMenu(const QPoint &position)
{
    if (!m_header || !isVisible())
        return;
    const int section = m_header->logicalIndexAt(position);
    QMenu menu(this);
    QAction *group = menu.addAction(QStringLiteral("按此列分组"));
    group->setEnabled(section >= 0 && !m_columns.contains(section));
    QAction *ungroup = menu.addAction(QStringLiteral("取消分组"));
    ungroup->setEnabled(!m_columns.isEmpty());
    QAction *chosen = menu.exec(m_header->viewport()->mapToGlobal(position));
    if (chosen == group)
        emit groupRequested(section);
    else if (chosen == ungroup)
        emit ungroupAllRequested();
}

// Only the watched viewport is handled, and only while the panel is visible. Every event still
// goes on to the header, except a move that starts a drag.
bool GroupPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_header || watched != m_header->viewport() || !isVisible())
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press can start a drag; any other button clears the pressed section.
        m_pressedSection =
            mouse->button() == Qt::LeftButton ? m_header->logicalIndexAt(mouse->position().toPoint()) : -1;
        m_pressAt = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        // Moving along the title row resizes or clicks; a title pulled out of the row is dragged.
        if (m_pressedSection >= 0 && (mouse->buttons() & Qt::LeftButton)
            && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()
            && !m_header->viewport()->rect().contains(at)) {
            const int column = m_pressedSection;
            // Cleared before the blocking exec, so moves that arrive during the drag cannot start
            // a second one.
            m_pressedSection = -1;
            auto *drag = new QDrag(m_header);
            drag->setMimeData(columnMimeData(column));
            drag->exec(Qt::CopyAction);
            // Returning true swallows this move, so the header does not also treat it as a resize
            // or section move.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressedSection = -1;
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace zq::client
