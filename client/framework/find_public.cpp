/*
 * Implements the universal find. findMatches compares one value's edit text with the options.
 * findMatchingRow walks the rows from a start index and fetches more packets when it runs past the
 * rows already loaded. The dialog turns its widgets into FindOptions and moves the dataset's
 * current row to the hit. find() and findNext() both go through search(), which keeps the
 * dataset's controls disabled while it scans and reports either a data error or "not found"
 * through the message service.
 */
#include "client/framework/find_public.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Title of the dialog, and also the caption of the not-found message.
const QString kCaption = QStringLiteral("万能查找");
const QString kNotFound = QStringLiteral("数据没找到，请重新输入条件!");

// Views redraw once when the search ends, not for every packet it reads on the way.
class FrozenDisplay {
public:
    // The destructor re-enables the controls even when the search throws DataError. Copying is
    // deleted so that each disable is paired with exactly one enable.
    explicit FrozenDisplay(ClientDataSet &dataSet) : m_dataSet(dataSet) { m_dataSet.disableControls(); }
    ~FrozenDisplay() { m_dataSet.enableControls(); }
    FrozenDisplay(const FrozenDisplay &) = delete;
    FrozenDisplay &operator=(const FrozenDisplay &) = delete;

private:
    ClientDataSet &m_dataSet;
};

}  // namespace

// Example: value "1234" with text "12" matches while wholeValue is off and fails while it is on.
// An empty options.text matches every value through contains(), so the dialog never searches with
// empty text.
bool findMatches(const QString &valueText, const FindOptions &options)
{
    const Qt::CaseSensitivity sensitivity = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (options.wholeValue)
        return valueText.compare(options.text, sensitivity) == 0;
    return valueText.contains(options.text, sensitivity);
}

int findMatchingRow(ClientDataSet &dataSet, const FindOptions &options, int startRow)
{
    // An inactive dataset or an unknown field name gives -1 before any row is read.
    if (!dataSet.isActive())
        return -1;
    const int field = dataSet.fieldIndex(options.fieldName);
    if (field < 0)
        return -1;
    // A negative start is treated as row 0.
    for (int row = qMax(0, startRow);; ++row) {
        // This is a while and not an if, so a fetch that brings too few rows to reach `row` is
        // repeated. For example, with 100 rows loaded and row 100 wanted, it fetches until
        // recordCount() exceeds 100. A fetch that fails, or data that has ended, ends the search
        // with -1.
        while (row >= dataSet.recordCount()) {
            if (dataSet.endOfData() || !dataSet.fetchMore())
                return -1;
        }
        if (findMatches(dataSet.editText(row, field), options))
            return row;
    }
}

TfrmFindPublic::TfrmFindPublic(const UiContext &ui, DataGrid &grid, ClientDataSet &dataSet, QWidget *parent)
    : QDialog(parent), m_ui(ui), m_dataSet(dataSet)
{
    setWindowTitle(kCaption);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *fields = new QGridLayout;
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edtFind"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("cbField"));
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cbDirection"));
    // The entries are in the order of Direction (AllData 0, DownFromCurrent 1), so setDirection()
    // and find() can use the enum as the box index.
    m_direction->addItems({QStringLiteral("全部数据"), QStringLiteral("当前行向下")});
    fields->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
    fields->addWidget(m_text, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("查找字段："), this), 1, 0);
    fields->addWidget(m_column, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("搜索方向："), this), 2, 0);
    fields->addWidget(m_direction, 2, 1);
    layout->addLayout(fields);

    auto *checks = new QHBoxLayout;
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_wholeValue = new QCheckBox(QStringLiteral("全字匹配"), this);
    checks->addWidget(m_matchCase);
    checks->addWidget(m_wholeValue);
    checks->addStretch(1);
    layout->addLayout(checks);

    auto *buttons = new QHBoxLayout;
    m_findButton = new QPushButton(QStringLiteral("查  找(&F)"), this);
    m_nextButton = new QPushButton(QStringLiteral("下一个(&D)"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取  消(&F)"), this);
    for (QPushButton *button : {m_findButton, m_nextButton, m_cancelButton}) {
        // No button becomes the default on focus, so Enter in the text box is left to eventFilter.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Only visible columns are offered, and a column without a title shows its field name.
    // m_fieldNames grows in step with the box, so a box index is also an index into it.
    for (int column = 0; column < grid.columnCount(); ++column) {
        const GridColumn c = grid.column(column);
        if (!c.visible)
            continue;
        m_column->addItem(c.title.isEmpty() ? c.fieldName : c.title);
        m_fieldNames.append(c.fieldName);
    }

    connect(m_findButton, &QPushButton::clicked, this, [this] { find(); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_text->installEventFilter(this);
    m_text->setFocus();
}

TfrmFindPublic::~TfrmFindPublic() = default;

bool TfrmFindPublic::execute(const UiContext &ui, DataGrid &grid, ClientDataSet &dataSet, QString &text, int &column,
                             QWidget *parent)
{
    TfrmFindPublic dialog(ui, grid, dataSet, parent);
    dialog.setSearchText(text);
    // An index the box does not have is ignored, and the box keeps its first entry.
    dialog.setColumnIndex(column);
    const int result = ui.windows->exec(dialog);
    // The text and column are written back even when the dialog was cancelled, so the caller can
    // keep them for the next call.
    text = dialog.searchText();
    column = dialog.columnIndex();
    return result == QDialog::Accepted;
}

void TfrmFindPublic::setSearchText(const QString &text) { m_text->setText(text); }
QString TfrmFindPublic::searchText() const { return m_text->text(); }

void TfrmFindPublic::setColumnIndex(int index)
{
    if (index >= 0 && index < m_column->count())
        m_column->setCurrentIndex(index);
}

int TfrmFindPublic::columnIndex() const { return m_column->currentIndex(); }

QStringList TfrmFindPublic::columnTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_column->count(); ++i)
        titles.append(m_column->itemText(i));
    return titles;
}

void TfrmFindPublic::setDirection(Direction direction) { m_direction->setCurrentIndex(direction); }
void TfrmFindPublic::setMatchCase(bool on) { m_matchCase->setChecked(on); }
void TfrmFindPublic::setWholeValue(bool on) { m_wholeValue->setChecked(on); }

FindOptions TfrmFindPublic::options() const
{
    FindOptions options;
    options.text = m_text->text();
    // value() gives an empty name when the box has no entries (currentIndex -1), rather than
    // reading out of range.
    options.fieldName = m_fieldNames.value(m_column->currentIndex());
    options.matchCase = m_matchCase->isChecked();
    options.wholeValue = m_wholeValue->isChecked();
    return options;
}

bool TfrmFindPublic::search(int startRow)
{
    int found = -1;
    try {
        FrozenDisplay frozen(m_dataSet);
        found = findMatchingRow(m_dataSet, options(), startRow);
        // The move happens while the display is still frozen, so the views redraw once, at the
        // found row.
        if (found >= 0)
            m_dataSet.moveTo(found);
    } catch (const DataError &error) {
        // Rows past those fetched could not be read: the search ends with the server's reason
        // and the dialog stays for another try.
        m_ui.messages->error(error.message());
        // Returns without the not-found message, since the error message has already told the
        // user.
        return false;
    }
    // The display is re-enabled before this message is shown, because `frozen` has already been
    // destroyed.
    if (found < 0)
        m_ui.messages->information(kNotFound, kCaption);
    return found >= 0;
}

bool TfrmFindPublic::find()
{
    if (m_text->text().isEmpty())
        return false;
    // "全部数据" always starts from row 0. Otherwise the search starts after the current row, so
    // pressing find again does not stop at the current row.
    const int start = m_direction->currentIndex() == AllData ? 0 : m_dataSet.recNo() + 1;
    if (!search(start))
        return false;
    // The dialog closes only on a hit. A miss or an error leaves it open for another try.
    accept();
    return true;
}

bool TfrmFindPublic::findNext()
{
    if (m_text->text().isEmpty())
        return false;
    return search(m_dataSet.recNo() + 1);
}

bool TfrmFindPublic::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter with empty text is not consumed and goes on to QDialog's own handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_text->text().isEmpty()) {
            find();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zq::client
