/*
 * Builds DataGrid from a QTableView over a DataSetTableModel, with a GridFooter widget and a
 * separate horizontal scroll bar stacked beneath it in one vertical layout. Impl holds the shown
 * columns, each column's dataset field index and the footer's cached texts. GridDelegate and
 * GridFooter read Impl directly for cell texts, tick columns and footer texts. A model reset runs
 * rebuildColumns, and row, data and reset signals mark the footer dirty so that its next paint
 * recomputes it. The syncing flag keeps the grid's own selection and width changes from being read
 * back as user actions. The free functions at the end set formats and footers by field name and
 * report dataset errors once per reading of the rows.
 */
#include "client/framework/data_grid.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/money.h"
#include "client/data/table_model.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Floor in pixels for a width worked out from the title, used only when the column has no width of
// its own.
constexpr int kMinimumColumnWidth = 64;
// Space inside a cell: added above and below the text to give the row and footer heights, and on
// each side of a footer text.
constexpr int kCellPadding = 4;

}  // namespace

// Paints the footer row under the rows, each cell under its column as the header places it.
class GridFooter final : public QWidget {
public:
    GridFooter(DataGrid::Impl *grid, QWidget *parent);
    QSize sizeHint() const override;
    // Equal to sizeHint, so the layout never squeezes the footer below one line of text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Not owned; read for the columns, the footer texts and the colour.
    DataGrid::Impl *m_grid;
};

// Cells in the column's own number format, and yes/no fields as a tick box in the middle of the
// cell rather than a check mark crammed against the left edge with an empty text.
class GridDelegate final : public QStyledItemDelegate {
public:
    GridDelegate(DataGrid::Impl *grid, QObject *parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    DataGrid::Impl *m_grid;
};

// Private state of one DataGrid, shared by pointer with its footer and delegate. Index c means the
// same column in `columns`, in `fieldOfColumn` and in the view's logical sections.
struct DataGrid::Impl {
    DataGrid *q = nullptr;
    ClientDataSet *dataSet = nullptr;
    DataSetTableModel *model = nullptr;
    QTableView *view = nullptr;
    SortMarkHeader *header = nullptr;
    GridFooter *footer = nullptr;
    QScrollBar *horizontalBar = nullptr;

    QVector<GridColumn> columns;  // as shown (the given ones, or one per field)
    bool autoColumns = true;
    // Outlives resets, so a width or format given to a made column comes back when the columns are
    // made again from the fields.
    QHash<QString, GridColumn> autoSettings;  // by lower-case field name, for made columns
    // Filled by rebuildColumns; every entry is -1 while the dataset is closed.
    QVector<int> fieldOfColumn;               // dataset field index per column (-1: none)

    bool titleSort = true;
    bool footerVisible = false;
    QColor footerColor;
    // Mutable because computeFooter is const and is reached from paint and const getters. True
    // makes the next computeFooter redo every text.
    mutable bool footerDirty = true;
    mutable QStringList footerTexts;
    // Set while the grid itself moves the selection or sets widths, so that the handlers connected
    // in the constructor ignore the signals this causes. Callers save and restore it rather than
    // clear it, so nested calls keep it set.
    bool syncing = false;

    bool active() const { return dataSet && dataSet->isActive(); }
    void rebuildColumns();
    void applyColumnsToView();
    void selectDataSetRow(int row);
    void markFooterDirty();
    void computeFooter() const;
    Decimal sumOfColumn(int column) const;
    QString cellText(int row, int column) const;
    QString footerFormatOf(int column) const;
    bool isTick(int column) const;
    void sendModelColumns();
};

GridFooter::GridFooter(DataGrid::Impl *grid, QWidget *parent) : QWidget(parent), m_grid(grid)
{
    setAccessibleName(QStringLiteral("合计行"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The width is nominal because the layout stretches the footer across the grid. The height is one
// text line plus padding above and below.
QSize GridFooter::sizeHint() const { return {100, fontMetrics().height() + 2 * kCellPadding}; }

void GridFooter::paintEvent(QPaintEvent *)
{
    const DataGrid::Impl &g = *m_grid;
    // Recomputes only when dirty, so repeated paints reuse the cached texts.
    g.computeFooter();
    QPainter painter(this);
    // Uses the same fallback as DataGrid::footerColor when no colour was set.
    painter.fillRect(rect(), g.footerColor.isValid() ? g.footerColor : palette().color(QPalette::Button));
    // Cells line up with the rows' viewport, which starts right of the frame (and row header).
    const QWidget *viewport = g.view->viewport();
    // mapTo gives the viewport's offset in grid coordinates; subtracting x() turns it into footer
    // coordinates. For example, a 1-pixel frame and a footer at x 0 give left 1.
    const int left = viewport->mapTo(g.q, QPoint(0, 0)).x() - x();
    painter.setClipRect(QRect(left, 0, viewport->width(), height()));
    const QHeaderView *header = g.view->horizontalHeader();
    const QColor lines = palette().color(QPalette::Mid);
    // Walks the columns in visual order so that moved sections paint in their new place.
    // sectionViewportPosition already includes the horizontal scroll, which is why a scroll only
    // needs a repaint.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Skips hidden columns, and columns the cached texts do not reach yet (there is one text
        // per entry of `columns`).
        if (header->isSectionHidden(logical) || logical >= g.footerTexts.size())
            continue;
        const QRect cell(left + header->sectionViewportPosition(logical), 0, header->sectionSize(logical), height());
        painter.setPen(lines);
        painter.drawLine(cell.topRight(), cell.bottomRight());
        const GridColumn &column = g.columns.at(logical);
        const Qt::Alignment align =
            (column.footer == FooterKind::Sum ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0), int(align), g.footerTexts.at(logical));
    }
    painter.setClipping(false);
    painter.setPen(lines);
    // Drawn after clipping is turned off, so the top border spans the whole footer, frame
    // included.
    painter.drawLine(rect().topLeft(), rect().topRight());
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Only a non-tick column with a display format of its own replaces the model's text. cellText
    // then formats numeric fields and falls back to the dataset's display text for the rest.
    QStyledItemDelegate::initStyleOption(option, index);
    const int column = index.column();
    if (column >= 0 && column < m_grid->columns.size() && !m_grid->columns.at(column).displayFormat.isEmpty()
        && !m_grid->isTick(column))
        option->text = m_grid->cellText(index.row(), column);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Columns that are not ticks paint the standard way, with the text set in initStyleOption.
    if (!m_grid->isTick(index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The check state is read before the indicator feature is removed. The item background is then
    // drawn with no text and no left-hand check mark, and the tick is drawn separately.
    const bool checked = opt.checkState == Qt::Checked;
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStyleOptionViewItem tick(opt);
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, widget);
    // Centres an indicator-sized box in the cell. For example, a 100×24 cell at 0,0 with a 13×13
    // indicator: the centre is 49,11, so the box starts at 43,5.
    tick.rect = QRect(opt.rect.center().x() - w / 2, opt.rect.center().y() - h / 2, w, h);
    // No focus frame on the tick itself; the row selection shows the focus.
    tick.state &= ~QStyle::State_HasFocus;
    tick.state |= checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, widget);
}

bool DataGrid::Impl::isTick(int column) const
{
    // A tick column needs a mapped field and an open dataset; a column whose field is missing
    // shows as text.
    if (column < 0 || column >= fieldOfColumn.size() || fieldOfColumn.at(column) < 0 || !active())
        return false;
    return dataSet->field(fieldOfColumn.at(column)).isBoolean();
}

QString DataGrid::Impl::cellText(int row, int column) const
{
    // Out-of-range rows and columns, or a closed dataset, give an empty text instead of reaching
    // the dataset.
    if (!active() || column < 0 || column >= columns.size() || row < 0 || row >= dataSet->recordCount())
        return {};
    // value() with -1 covers a fieldOfColumn that is shorter than columns.
    const int field = fieldOfColumn.value(column, -1);
    if (field < 0)
        return {};
    // Called while painting: a handler of the dataset that throws must not unwind through Qt.
    try {
        const GridColumn &c = columns.at(column);
        // Only numeric fields use the column's own format, through formatFloat on the double
        // value, and a null shows empty rather than as a number. Every other cell, including
        // numeric fields with no column format, uses the dataset's display text.
        if (!c.displayFormat.isEmpty() && dataSet->field(field).isNumeric()) {
            const QVariant value = dataSet->valueAt(row, field);
            return value.isNull() ? QString() : formatFloat(value.toDouble(), c.displayFormat);
        }
        return dataSet->displayText(row, field);
    } catch (const DataError &) {
        return {};
    } catch (const AbortOperation &) {
        return {};
    }
}

// Falls back from footerFormat to displayFormat to the dataset's numeric format. With no dataset
// it is empty, and the sum then shows as Decimal's own text.
QString DataGrid::Impl::footerFormatOf(int column) const
{
    const GridColumn &c = columns.at(column);
    if (!c.footerFormat.isEmpty())
        return c.footerFormat;
    if (!c.displayFormat.isEmpty())
        return c.displayFormat;
    return dataSet ? dataSet->numericDisplayFormat() : QString();
}

Decimal DataGrid::Impl::sumOfColumn(int column) const
{
    Decimal sum;
    const int field = fieldOfColumn.value(column, -1);
    if (!active() || field < 0)
        return sum;
    const int rows = dataSet->recordCount();
    // Reaches every row only because computeFooter fetched them all first; null values are
    // skipped.
    for (int r = 0; r < rows; ++r) {
        const QVariant value = dataSet->valueAt(r, field);
        if (!value.isNull())
            sum += Decimal::fromNumber(value.toDouble());
    }
    return sum;
}

void DataGrid::Impl::computeFooter() const
{
    if (!footerDirty)
        return;
    QStringList texts;
    // Rows are fetched only when some column sums; text and empty footers need none.
    const bool needsRows =
        std::any_of(columns.begin(), columns.end(), [](const GridColumn &c) { return c.footer == FooterKind::Sum; });
    try {
        if (needsRows && active())
            dataSet->fetchAll();
    } catch (const DataError &e) {
        // A failed fetch is reported, but the sums still run over the rows already held.
        emit q->dataSetError(e.message());
    }
    // Rows fetched above marked the footer dirty again; the sums below see them all.
    footerDirty = false;
    // One text per column in column order, so footerTexts is indexed by logical column.
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn &column = columns.at(c);
        switch (column.footer) {
        case FooterKind::None:
            texts << QString();
            break;
        case FooterKind::Text:
            texts << column.footerText;
            break;
        case FooterKind::Sum: {
            // In exact decimal: the sum of the values the rows stand for, rounded once by the
            // footer's format (a double sum of many amounts drifts off the cent).
            const QString format = footerFormatOf(c);
            try {
                const Decimal sum = sumOfColumn(c);
                // No rows, or only nulls, still show a zero in the format.
                texts << (format.isEmpty() ? sum.text() : formatDecimal(sum, format));
            } catch (const DataError &e) {
                // A failed sum empties only its own footer cell; the other columns keep their
                // texts.
                texts << QString();
                emit q->dataSetError(e.message());
            }
            break;
        }
        }
    }
    // Replaced in one step at the end, so no partial list is ever cached.
    footerTexts = texts;
}

void DataGrid::Impl::markFooterDirty()
{
    footerDirty = true;
    // The footer is null until the constructor creates it; update() schedules the paint that
    // recomputes the texts.
    if (footer)
        footer->update();
}

void DataGrid::Impl::sendModelColumns()
{
    // Given columns go to the model as field and title pairs. Made columns send an empty list, and
    // rebuildColumns then reads the column list back from the model.
    QVector<DataSetColumn> modelColumns;
    if (!autoColumns)
        for (const GridColumn &c : std::as_const(columns))
            modelColumns.append({c.fieldName, c.title});
    model->setColumns(modelColumns);
}

// The model has been reset (opened, sorted, refreshed, columns changed): the columns made from
// the fields follow them, and the view's widths and hidden columns are set again, since a header
// forgets them on reset.
void DataGrid::Impl::rebuildColumns()
{
    // Made columns are read back from the model and given any saved settings of the same field,
    // with case ignored. A saved title wins over the model's.
    if (autoColumns) {
        QVector<GridColumn> made;
        for (const DataSetColumn &mc : model->columns()) {
            GridColumn c = autoSettings.value(mc.fieldName.toLower());
            c.fieldName = mc.fieldName;
            if (c.title.isEmpty())
                c.title = mc.title;
            made.append(c);
        }
        columns = made;
    }
    fieldOfColumn.clear();
    for (const GridColumn &c : std::as_const(columns))
        fieldOfColumn.append(active() ? dataSet->fieldIndex(c.fieldName) : -1);
    applyColumnsToView();
    markFooterDirty();
}

void DataGrid::Impl::applyColumnsToView()
{
    const bool wasSyncing = syncing;
    syncing = true;
    const QFontMetrics metrics(header->font());
    // Only columns that are both listed and present in the model are touched.
    for (int c = 0; c < columns.size() && c < model->columnCount(); ++c) {
        const GridColumn &column = columns.at(c);
        view->setColumnHidden(c, !column.visible);
        const int titleWidth =
            metrics.horizontalAdvance(column.title.isEmpty() ? column.fieldName : column.title) + 4 * kCellPadding + 16;
        // A width the column sets itself wins. The sectionResized signals this fires are not
        // stored as user widths, because syncing is set.
        view->setColumnWidth(c, column.width > 0 ? column.width : std::max(kMinimumColumnWidth, titleWidth));
    }
    syncing = wasSyncing;
}

void DataGrid::Impl::selectDataSetRow(int row)
{
    const bool wasSyncing = syncing;
    syncing = true;
    QItemSelectionModel *selection = view->selectionModel();
    // An out-of-range row, such as -1 for no current row, clears the selection.
    if (row < 0 || row >= model->rowCount()) {
        selection->clearSelection();
    } else {
        int column = 0;
        // Puts the current index on the first visible column so the view does not scroll to a
        // hidden one. The result is clamped to the model's last column, or to 0 when the model has
        // no columns.
        while (column < columns.size() && view->isColumnHidden(column))
            ++column;
        const QModelIndex index = model->index(row, std::min(column, std::max(0, model->columnCount() - 1)));
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    syncing = wasSyncing;
}

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    d->q = this;
    setAccessibleName(QStringLiteral("数据网格"));
    // Created with no dataset; the grid is its parent.
    d->model = new DataSetTableModel(nullptr, this);
    d->view = new QTableView(this);
    d->view->setAccessibleName(QStringLiteral("数据行"));
    d->header = new SortMarkHeader(d->view);
    d->view->setHorizontalHeader(d->header);
    d->view->setModel(d->model);
    // The delegate gets the Impl pointer and is parented to the view.
    d->view->setItemDelegate(new GridDelegate(d.get(), d->view));
    d->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen whole and nothing is edited in place, so Tab leaves the grid for the next
    // input instead of walking the cells of one row.
    d->view->setTabKeyNavigation(false);
    d->view->setWordWrap(false);
    d->view->verticalHeader()->hide();
    // Fixed row height: the font height plus padding above and below, the same as the footer's.
    d->view->verticalHeader()->setDefaultSectionSize(d->view->fontMetrics().height() + 2 * kCellPadding);
    d->view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The view's own bar stays off; the outer bar below takes its place.
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->installEventFilter(this);

    // The view's own horizontal bar would sit between the rows and the footer; this one goes under
    // the footer and drives the view's.
    d->horizontalBar = new QScrollBar(Qt::Horizontal, this);
    d->horizontalBar->setAccessibleName(QStringLiteral("水平滚动条"));
    d->horizontalBar->hide();
    QScrollBar *inner = d->view->horizontalScrollBar();
    // Copies range and steps from the view's bar and shows the outer bar only when there is
    // something to scroll.
    connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        d->horizontalBar->setRange(min, max);
        d->horizontalBar->setPageStep(d->view->horizontalScrollBar()->pageStep());
        d->horizontalBar->setSingleStep(d->view->horizontalScrollBar()->singleStep());
        d->horizontalBar->setVisible(max > min);
    });
    // The two bars drive each other. setValue emits valueChanged only on a real change, so the
    // exchange stops after one round.
    connect(inner, &QScrollBar::valueChanged, d->horizontalBar, &QScrollBar::setValue);
    connect(d->horizontalBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    d->footer = new GridFooter(d.get(), this);
    // Hidden until setFooterVisible(true).
    d->footer->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the view stretches; the footer and the bar keep their fixed heights.
    layout->addWidget(d->view, 1);
    layout->addWidget(d->footer);
    layout->addWidget(d->horizontalBar);

    QHeaderView *header = d->view->horizontalHeader();
    auto repaintFooter = [this] { d->footer->update(); };
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        d->footer->update();
        // A width the user dragged survives the next sort or refresh.
        if (!d->syncing && logical < d->columns.size() && newSize > 0) {
            d->columns[logical].width = newSize;
            if (d->autoColumns)
                d->autoSettings[d->columns.at(logical).fieldName.toLower()] = d->columns.at(logical);
        }
    });
    connect(header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(inner, &QScrollBar::valueChanged, this, repaintFooter);
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (d->titleSort)
            clickTitle(logical);
    });

    // Every reset re-maps the columns to fields and re-applies the widths and hidden columns.
    connect(d->model, &QAbstractItemModel::modelReset, this, [this] { d->rebuildColumns(); });
    connect(d->model, &QAbstractItemModel::rowsInserted, this, [this] { d->markFooterDirty(); });
    connect(d->model, &QAbstractItemModel::rowsRemoved, this, [this] { d->markFooterDirty(); });
    connect(d->model, &QAbstractItemModel::dataChanged, this, [this] { d->markFooterDirty(); });
    // The dataset moved: the selection follows it without feeding back, then the grid re-emits the
    // new row.
    connect(d->model, &DataSetTableModel::currentRowChanged, this, [this](int row) {
        d->selectDataSetRow(row);
        emit currentRowChanged(row);
    });
    // Packet failures from the model reach the same signal as the grid's own failures.
    connect(d->model, &DataSetTableModel::fetchFailed, this, &DataGrid::dataSetError);
    connect(d->view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                // Skips moves made by selectDataSetRow, and moves to the row the dataset is
                // already on.
                if (d->syncing || !current.isValid() || current.row() == d->model->currentRow())
                    return;
                QString error;
                // If the dataset refuses the move, for instance when a pending edit will not post,
                // the selection goes back to the dataset's row.
                if (!d->model->setCurrentRow(current.row(), &error)) {
                    d->selectDataSetRow(d->model->currentRow());
                    if (!error.isEmpty())
                        emit dataSetError(error);
                }
            });
    connect(d->view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

DataGrid::~DataGrid()
{
    // The model lets go of the dataset before the grid's parts go; nothing the parts say or
    // receive while Qt deletes them afterwards may reach the grid, whose state is gone by then.
    d->model->setDataSet(nullptr);
    d->view->removeEventFilter(this);
    // Cuts every connection from the children to the grid, including the lambdas that use the grid
    // as their context.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
}

ClientDataSet *DataGrid::dataSet() const { return d->dataSet; }

void DataGrid::setDataSet(ClientDataSet *dataSet)
{
    d->dataSet = dataSet;
    d->model->setDataSet(dataSet);
    // The selection starts on whatever row the dataset is already on.
    d->selectDataSetRow(d->model->currentRow());
}

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    // An empty list switches to columns made from the fields.
    d->autoColumns = columns.isEmpty();
    d->columns = columns;
    // Saved settings of earlier made columns are dropped and the sort marks cleared, since the
    // columns may now differ.
    d->autoSettings.clear();
    d->header->clearSortMarks();
    d->sendModelColumns();
    d->rebuildColumns();
}

QVector<GridColumn> DataGrid::columns() const { return d->columns; }
int DataGrid::columnCount() const { return int(d->columns.size()); }

GridColumn DataGrid::column(int index) const
{
    return index >= 0 && index < d->columns.size() ? d->columns.at(index) : GridColumn();
}

void DataGrid::setColumn(int index, const GridColumn &column)
{
    if (index < 0 || index >= d->columns.size())
        return;
    // A change of title, or of field with case ignored, requires the model's columns to be redone.
    // Any other change touches only widths, visibility, formats and the footer.
    const bool titleChanged = d->columns.at(index).title != column.title
        || d->columns.at(index).fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0;
    d->columns[index] = column;
    if (d->autoColumns) {
        // Saved under the new field name, so the settings survive the next rebuild.
        d->autoSettings[column.fieldName.toLower()] = column;
        if (titleChanged) {
            // A made column given its own title or field is a chosen column from now on.
            d->autoColumns = false;
        }
    }
    // The full rebuild also re-maps fields and marks the footer dirty. The lighter path repaints
    // the cells because a format may have changed.
    if (titleChanged) {
        d->sendModelColumns();
        d->rebuildColumns();
    } else {
        d->applyColumnsToView();
        d->markFooterDirty();
        d->view->viewport()->update();
    }
}

int DataGrid::columnOfField(const QString &fieldName) const
{
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataGrid::rowCount() const { return d->model->rowCount(); }
QString DataGrid::cellText(int row, int column) const { return d->cellText(row, column); }
bool DataGrid::isTickColumn(int column) const { return d->isTick(column); }

Qt::CheckState DataGrid::tickState(int row, int column) const
{
    if (!d->isTick(column) || row < 0 || row >= d->model->rowCount())
        return Qt::Unchecked;
    // Read from the model's check-state role for that cell.
    return Qt::CheckState(d->model->data(d->model->index(row, column), Qt::CheckStateRole).toInt());
}

bool DataGrid::titleSortEnabled() const { return d->titleSort; }
void DataGrid::setTitleSortEnabled(bool enabled) { d->titleSort = enabled; }

SortMark DataGrid::clickTitle(int column)
{
    if (!d->active() || column < 0 || column >= d->columns.size())
        return SortMark::None;
    const QString fieldName = d->columns.at(column).fieldName;
    // A column whose field the dataset lacks cannot sort.
    if (d->dataSet->fieldIndex(fieldName) < 0)
        return SortMark::None;
    SortMark mark = SortMark::None;
    try {
        // A sort over the rows fetched so far would leave the rest out of order.
        d->dataSet->fetchAll();
        // sortByTitleClick chooses the mark; None means no sort took place.
        mark = sortByTitleClick(*d->dataSet, fieldName);
    } catch (const DataError &e) {
        emit dataSetError(e.message());
        return SortMark::None;
    }
    // The header mark and the sorted signal follow only a real sort.
    if (mark != SortMark::None) {
        d->header->setSortMark(column, mark);
        emit sorted(column, mark);
    }
    return mark;
}

SortMark DataGrid::sortMark(int column) const { return d->header->sortMark(column); }

bool DataGrid::footerVisible() const { return d->footerVisible; }

void DataGrid::setFooterVisible(bool visible)
{
    d->footerVisible = visible;
    d->footer->setVisible(visible);
    d->markFooterDirty();
}

QColor DataGrid::footerColor() const
{
    return d->footerColor.isValid() ? d->footerColor : palette().color(QPalette::Button);
}

void DataGrid::setFooterColor(const QColor &color)
{
    d->footerColor = color;
    d->footer->update();
}

QString DataGrid::footerText(int column) const
{
    // Can fetch every row, since a sum column needs them all.
    d->computeFooter();
    return d->footerTexts.value(column);
}

int DataGrid::currentRow() const { return d->model->currentRow(); }

bool DataGrid::setCurrentRow(int row)
{
    QString error;
    if (d->model->setCurrentRow(row, &error))
        return true;
    // A refusal with an empty error is not reported.
    if (!error.isEmpty())
        emit dataSetError(error);
    return false;
}

ExportTable DataGrid::exportTable(const QString &title) const
{
    ExportTable table;
    table.title = title;
    if (d->active())
        d->dataSet->fetchAll();
    const QHeaderView *header = d->view->horizontalHeader();
    QVector<int> shown;
    // Visual order, skipping hidden and zero-width columns, so the export matches the screen.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < d->columns.size() && d->columns.at(logical).visible && !header->isSectionHidden(logical)
            && header->sectionSize(logical) > 0)
            shown.append(logical);
    }
    for (int c : std::as_const(shown)) {
        const GridColumn &gc = d->columns.at(c);
        ExportColumn column;
        column.title = gc.title.isEmpty() ? gc.fieldName : gc.title;
        column.widthPixels = header->sectionSize(c);
        const int field = d->fieldOfColumn.value(c, -1);
        // Tick columns export as centred booleans, and numeric fields as right-aligned numbers in
        // their format. Other columns keep ExportColumn's defaults.
        if (d->isTick(c)) {
            column.kind = ExportValueKind::Boolean;
            column.alignment = Qt::AlignHCenter;
        } else if (field >= 0 && d->active() && d->dataSet->field(field).isNumeric()) {
            column.kind = ExportValueKind::Number;
            column.displayFormat = gc.displayFormat.isEmpty() ? d->dataSet->numericDisplayFormat() : gc.displayFormat;
            column.alignment = Qt::AlignRight;
        }
        table.columns.append(column);
    }
    const int rows = d->active() ? d->dataSet->recordCount() : 0;
    table.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<ExportCell> cells;
        cells.reserve(shown.size());
        for (int i = 0; i < shown.size(); ++i) {
            const int c = shown.at(i);
            const int field = d->fieldOfColumn.value(c, -1);
            ExportCell cell;
            cell.text = d->cellText(r, c);
            // Typed columns carry the raw field value beside the text; text columns use the text
            // as their value too.
            if (table.columns.at(i).kind != ExportValueKind::Text && field >= 0)
                cell.value = d->dataSet->valueAt(r, field);
            else
                cell.value = cell.text;
            cells.append(cell);
        }
        table.rows.append(cells);
    }
    return table;
}

QStringList DataGrid::visibleFooterTexts() const
{
    QStringList texts;
    // A hidden footer gives an empty list, not a list of empty texts.
    if (!d->footerVisible)
        return texts;
    d->computeFooter();
    const QHeaderView *header = d->view->horizontalHeader();
    // Uses the same column filter as exportTable, so the texts line up with the exported columns.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < d->columns.size() && d->columns.at(logical).visible && !header->isSectionHidden(logical)
            && header->sectionSize(logical) > 0)
            texts << d->footerTexts.value(logical);
    }
    return texts;
}

QTableView *DataGrid::view() const { return d->view; }
DataSetTableModel *DataGrid::model() const { return d->model; }

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Enter or Return with a current row counts. The event is consumed so the
        // view does not act on it as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier
            && d->model->currentRow() >= 0) {
            emit rowActivated(d->model->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QColor listFooterColor()
{
    // Windows keeps colours as 0x00BBGGRR.
    constexpr quint32 windowsColor = 15724519;
    // Bytes are taken low to high as red, green and blue.
    return QColor(int(windowsColor & 0xFF), int((windowsColor >> 8) & 0xFF), int((windowsColor >> 16) & 0xFF));
}

namespace {

// "合计" under the first column, and the footer shown in `color` under the sums.
void showTotalsFooter(DataGrid &grid, const QColor &color)
{
    // With no columns, column(0) is a default column and setColumn ignores index 0; the footer is
    // still shown.
    GridColumn first = grid.column(0);
    first.footer = FooterKind::Text;
    first.footerText = QStringLiteral("合计");
    grid.setColumn(0, first);
    grid.setFooterColor(color);
    grid.setFooterVisible(true);
}

}  // namespace

void applyListFooterRule(DataGrid &grid, const QString &windowCaption)
{
    if (windowCaption.contains(QStringLiteral("资料")))
        return;
    bool any = false;
    for (int c = 0; c < grid.columnCount(); ++c) {
        GridColumn column = grid.column(c);
        // The match here is case-sensitive, unlike in the report rules.
        if (!column.fieldName.contains(QLatin1String("JE")))
            continue;
        column.footer = FooterKind::Sum;
        grid.setColumn(c, column);
        any = true;
    }
    if (any)
        showTotalsFooter(grid, listFooterColor());
}

void applyReportCreationRule(DataGrid &grid)
{
    bool any = false;
    for (int c = 0; c < grid.columnCount(); ++c) {
        GridColumn column = grid.column(c);
        const bool money = column.title.contains(QStringLiteral("价")) || column.title.contains(QStringLiteral("金额"))
            || column.fieldName.contains(QLatin1String("PRICE"), Qt::CaseInsensitive)
            || column.fieldName.contains(QLatin1String("JE"), Qt::CaseInsensitive);
        // Price and amount cells get the plain money format.
        if (money)
            column.displayFormat = QString::fromUtf16(kPlainMoneyFormat);
        // Only "JE" columns sum, with kMoneyFormat for the total, even where the cells use the
        // plain format.
        if (column.fieldName.contains(QLatin1String("JE"), Qt::CaseInsensitive)) {
            column.footer = FooterKind::Sum;
            column.footerFormat = QString::fromUtf16(kMoneyFormat);
            any = true;
        }
        grid.setColumn(c, column);
    }
    if (any)
        showTotalsFooter(grid, QApplication::palette().color(QPalette::Button));
}

void applyReportResultFormats(DataGrid &grid)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        GridColumn column = grid.column(c);
        // "DJ" and "JE" are tested first, so a field name that also contains "SL" gets the money
        // format. Columns matching none of them are left untouched.
        if (column.fieldName.contains(QLatin1String("DJ"), Qt::CaseInsensitive)
            || column.fieldName.contains(QLatin1String("JE"), Qt::CaseInsensitive))
            column.displayFormat = QString::fromUtf16(kMoneyFormat);
        else if (column.fieldName.contains(QLatin1String("SL"), Qt::CaseInsensitive))
            column.displayFormat = QString::fromUtf16(kQuantityFormat);
        else
            continue;
        grid.setColumn(c, column);
    }
}

namespace {

// The failure last told for the rows a dataset holds, whichever grid showing them met it; a new
// reading of the rows (a model reset) forgets it. The datasets are only compared, never used.
QHash<const ClientDataSet *, QString> &failuresTold()
{
    // A function-local static shared by every grid. An entry goes only when a grid showing that
    // dataset is reset.
    static QHash<const ClientDataSet *, QString> told;
    return told;
}

}  // namespace

void tellGridErrors(DataGrid &grid, Messages &messages)
{
    // One lost connection reaches the grids of a dataset many times (the footer sums and the rows
    // both ask for the next packet, each scroll asks again, a dialog's list and the board's list
    // behind it show the same rows): the user is told once per reading of the rows.
    QObject::connect(grid.model(), &QAbstractItemModel::modelReset, &grid,
                     [&grid] { failuresTold().remove(grid.dataSet()); });
    QObject::connect(&grid, &DataGrid::dataSetError, &grid, [&grid, &messages](const QString &reason) {
        const ClientDataSet *rows = grid.dataSet();
        const auto told = failuresTold().constFind(rows);
        // The same dataset with the same reason as last time is dropped. A different reason
        // replaces the stored one and is told.
        if (told != failuresTold().constEnd() && *told == reason)
            return;
        failuresTold().insert(rows, reason);
        // Queued so the error box opens after the current event, which may be a paint; the reason
        // is captured by value.
        QMetaObject::invokeMethod(
            &grid, [&messages, reason] { messages.error(reason); }, Qt::QueuedConnection);
    });
}

}  // namespace zq::client
