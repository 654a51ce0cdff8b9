/*
 * Ties form controls to fields of a ClientDataSet. A DataSource observes the dataset and turns its
 * changes into stateChange and dataChange signals. Each control gets one FieldBinding, a child
 * object of that control, which refreshes the control from the current row on dataChange and
 * writes user changes back through the source. bindField picks the binding for the control's
 * class, drops any earlier binding of that control and refreshes the new one once. m_refreshing
 * keeps a control's own change signals from writing while a value is shown, and m_writing keeps a
 * binding from being refreshed by the change its own write caused.
 */
#include "client/framework/field_binding.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "common/values.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <atomic>

namespace zq::client {

namespace {

// Each binding takes the next number, so bindingsIn can return bindings in the order they were
// made whatever their place among the window's children.
std::atomic<quint64> g_bindingOrder{0};

// Dynamic property name read by controlHint and written by setControlHint.
const char *const kHintProperty = "zqHint";

// The first date a date box can show stands for "no date": Qt's date boxes cannot be empty.
const QDate kNullDate(1899, 12, 30);

QString numberText(double value, const ClientDataSet &dataSet)
{
    const QString format = dataSet.numericDisplayFormat();
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    return formatFloatForEdit(value, format);
}

// A string is true when, once trimmed, it reads "true" in any case or a nonzero number: "1" and
// "TRUE" are true, while "0", "false" and "abc" are false. Other values count as true when
// nonzero, and null or invalid ones as false.
bool truthy(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toDouble() != 0;
    }
    return value.toDouble() != 0;
}

}  // namespace

// ---- DataSource --------------------------------------------------------------------------------

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(ClientDataSet *dataSet, QObject *parent) : QObject(parent) { setDataSet(dataSet); }

DataSource::~DataSource()
{
    // An observer id of -1 means none is registered.
    if (m_dataSet && m_observer >= 0)
        m_dataSet->removeObserver(m_observer);
}

void DataSource::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet && m_observer >= 0)
        m_dataSet->removeObserver(m_observer);
    m_observer = -1;
    m_dataSet = dataSet;
    // The observer captures this, which is why the destructor and the next setDataSet remove it.
    if (m_dataSet)
        m_observer = m_dataSet->addObserver([this](const DataSetChange &change) { onChange(change); });
    // All three signals go out so that every bound control reloads from the new dataset; the empty
    // field name stands for every field.
    emit dataSetChanged();
    emit stateChange();
    emit dataChange(QString());
}

bool DataSource::edit()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    // A row already being edited or inserted counts as success without calling edit again.
    if (m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert)
        return true;
    try {
        m_dataSet->edit();
    } catch (const AbortOperation &) {
        return false;  // refused by the window (before edit), which has said why
    }
    // The state after the call decides, since edit can return without throwing and still leave the
    // dataset browsing.
    return m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert;
}

void DataSource::writeValue(const QString &fieldName, const QVariant &value)
{
    // The previous name is restored after nested writes and after a throw, so onChange always
    // names the field being written, or none.
    const QString previous = m_writingField;
    m_writingField = fieldName;
    try {
        m_dataSet->setValue(fieldName, value);
    } catch (...) {
        m_writingField = previous;
        throw;
    }
    m_writingField = previous;
}

void DataSource::onChange(const DataSetChange &change)
{
    switch (change.kind) {
    case DataSetChange::RowsAppended:
        return;
    case DataSetChange::RowChanged:
        // Only changes to the current record concern the bound controls; appended rows are ignored
        // as well.
        if (change.first != m_dataSet->recNo())
            return;
        // When no write is under way the name is empty, which bindings take as every field.
        emit dataChange(m_writingField);
        return;
    case DataSetChange::StateChanged:
        emit stateChange();
        emit dataChange(QString());
        return;
    default:
        emit dataChange(QString());
        return;
    }
}

// ---- FieldBinding ------------------------------------------------------------------------------

FieldBinding::FieldBinding(QWidget *widget, DataSource *source, const QString &fieldName)
    : QObject(widget), m_widget(widget), m_source(source), m_field(fieldName), m_order(++g_bindingOrder)
{
    setObjectName(QStringLiteral("fieldBinding"));
    // A binding without a source never refreshes on its own, and write always refuses.
    if (source)
        connect(source, &DataSource::dataChange, this, &FieldBinding::onDataChange);
}

FieldBinding::~FieldBinding() = default;

ClientDataSet *FieldBinding::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

// Searches every label in the window for one whose buddy is this control. It removes "&" and
// trailing colons, so "&Name：" gives "Name"; without such a label it falls back to the accessible
// name and then to the field name.
QString FieldBinding::label() const
{
    const QWidget *window = m_widget->window();
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() != m_widget)
            continue;
        QString text = label->text();
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))  // "：" as well
            text.chop(1);
        if (!text.isEmpty())
            return text;
    }
    if (!m_widget->accessibleName().isEmpty())
        return m_widget->accessibleName();
    return m_field;
}

void FieldBinding::refresh()
{
    if (!m_named && m_widget->accessibleName().isEmpty()) {
        // Labels are usually made after their boxes; the name is taken once one is there.
        const QString name = label();
        // When no label is found the name equals the field name, m_named stays false, and later
        // refreshes try again.
        if (name != m_field) {
            m_widget->setAccessibleName(name);
            m_named = true;
        }
    }
    m_refreshing = true;
    ClientDataSet *ds = dataSet();
    // A missing field or an inactive dataset empties the control and makes it read-only.
    const int field = (ds && ds->isActive()) ? ds->fieldIndex(m_field) : -1;
    if (field < 0) {
        show(nullptr);
        setEditable(false);
    } else {
        QVariant value;
        // There is a row to read when the current record number is not negative or a row is being
        // inserted; a row that cannot be read shows as empty.
        const bool hasRow = ds->recNo() >= 0 || ds->state() == DataSetState::Insert;
        if (hasRow) {
            try {
                value = ds->value(field);
            } catch (const RequestError &) {
                value = QVariant();
            }
        }
        show(&value);
        setEditable(!ds->field(field).readOnly);
    }
    m_refreshing = false;
}

FieldBinding *FieldBinding::of(const QWidget *widget)
{
    // Only direct children are searched, so a binding belonging to a child widget is never taken
    // for this control's.
    return widget ? widget->findChild<FieldBinding *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QList<FieldBinding *> FieldBinding::bindingsIn(const QWidget *window)
{
    QList<FieldBinding *> result = window->findChildren<FieldBinding *>();
    // Sorting restores creation order, since findChildren walks the whole tree of children.
    std::sort(result.begin(), result.end(),
              [](const FieldBinding *a, const FieldBinding *b) { return a->m_order < b->m_order; });
    return result;
}

bool FieldBinding::write(const QVariant &value)
{
    // While refreshing, a change comes from show, not from the user, and is not written back.
    if (m_refreshing || !m_source)
        return false;
    // A control set to what the row already holds (a list refilled around its entry, a text set
    // again by code) changes nothing and leaves the row as it is.
    if (const ClientDataSet *ds = dataSet(); ds && ds->isActive()) {
        const int field = ds->fieldIndex(m_field);
        const bool hasRow = ds->recNo() >= 0 || ds->state() == DataSetState::Insert;
        // Nothing into no row is nothing either (an empty box does not start a new row).
        if (field >= 0 && !hasRow && isNullValue(value))
            return true;
        try {
            if (field >= 0 && hasRow && sameValue(ds->value(field), value))
                return true;
        } catch (const RequestError &) {
            // The row cannot be read; the write below tells what is wrong.
        }
    }
    try {
        // Writing from here on: the row's change of state (browse to edit) shows the other
        // controls again, not this one, which shows what the user just chose.
        m_writing = true;
        // When edit is refused, the refresh puts the row's value back into the control.
        if (!m_source->edit()) {
            m_writing = false;
            refresh();
            return false;
        }
        m_source->writeValue(m_field, value);
        m_writing = false;
        return true;
    } catch (const UsageError &) {
        m_writing = false;
        throw;
    } catch (const DataError &) {
        // A value the field cannot hold (an integer field given "1.5") stays on screen only
        // until the control is refreshed; the row keeps its last good value.
        m_writing = false;
        // There is no refresh here, so the rejected text stays until something refreshes the
        // control.
        return false;
    } catch (const AbortOperation &) {
        m_writing = false;
        refresh();
        return false;
    }
}

bool FieldBinding::isNumericField() const
{
    const ClientDataSet *ds = dataSet();
    const int i = (ds && ds->isActive()) ? ds->fieldIndex(m_field) : -1;
    return i >= 0 && ds->field(i).isNumeric();
}

bool FieldBinding::isDateField() const
{
    const ClientDataSet *ds = dataSet();
    const int i = (ds && ds->isActive()) ? ds->fieldIndex(m_field) : -1;
    return i >= 0 && ds->field(i).isDateTime();
}

bool FieldBinding::isBooleanField() const
{
    const ClientDataSet *ds = dataSet();
    const int i = (ds && ds->isActive()) ? ds->fieldIndex(m_field) : -1;
    return i >= 0 && ds->field(i).isBoolean();
}

void FieldBinding::onDataChange(const QString &fieldName)
{
    // During its own write a binding ignores changes to its field or to every field; changes to
    // other fields still refresh it.
    if (m_writing && (fieldName.isEmpty() || fieldName.compare(m_field, Qt::CaseInsensitive) == 0))
        return;
    refresh();
}

// ---- the bindings of each kind of control ------------------------------------------------------

namespace {

class LineEditBinding final : public FieldBinding {
public:
    LineEditBinding(QLineEdit *edit, DataSource *source, const QString &fieldName)
        : FieldBinding(edit, source, fieldName), m_edit(edit)
    {
        // Whichever way the text changed (typed, pasted, set by a screen reader or a test robot
        // through the accessibility interface, or by code), the field follows it.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            // setText during a refresh also fires textChanged; isRefreshing screens that out.
            if (!isRefreshing())
                onEdited(text);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            // What was typed is final now: a half-typed number goes, and a number shows in
            // the form the field gives it.
            if (m_pending || isNumericField() || isDateField())
                refresh();
        });
    }

protected:
    void show(const QVariant *value) override
    {
        // Whatever is shown now is the row's value, so nothing is pending any more.
        m_pending = false;
        QString text;
        if (value && !value->isNull()) {
            const ClientDataSet *ds = dataSet();
            if (isNumericField()) {
                text = numberText(value->toDouble(), *ds);
            } else if (isDateField()) {
                const auto parsed = parseServerDateTime(value->toString());
                if (parsed)
                    text = parsed->time() == QTime(0, 0) ? dateText(parsed->date()) : dateTimeText(*parsed);
                else
                    text = value->toString();
            } else {
                text = value->toString();
            }
        }
        if (const ClientDataSet *ds = dataSet(); ds && ds->isActive()) {
            const int i = ds->fieldIndex(fieldName());
            // Text fields with a size limit it the box's length, except Memo fields.
            if (i >= 0 && ds->field(i).isText() && ds->field(i).size > 0 && ds->field(i).type != QLatin1String("Memo"))
                m_edit->setMaxLength(ds->field(i).size);
        }
        // Setting only changed text keeps the cursor where it is and avoids a needless
        // textChanged.
        if (m_edit->text() != text)
            m_edit->setText(text);
    }

    void setEditable(bool editable) override { m_edit->setReadOnly(!editable); }

private:
    void onEdited(const QString &text)
    {
        const QString trimmed = text.trimmed();
        if (isNumericField()) {
            QString plain = trimmed;
            // Thousands separators are dropped, so "1,234.5" writes 1234.5; "12a" fails to parse,
            // nothing is written, and m_pending makes editingFinished refresh the box.
            plain.remove(QLatin1Char(','));
            if (plain.isEmpty()) {
                m_pending = !write(QVariant());
                return;
            }
            bool ok = false;
            const double number = plain.toDouble(&ok);
            m_pending = !ok || !write(number);
            return;
        }
        if (isDateField()) {
            if (trimmed.isEmpty()) {
                m_pending = !write(QVariant());
                return;
            }
            const auto parsed = parseServerDateTime(trimmed);
            m_pending = !parsed || !write(*parsed);
            return;
        }
        // Plain text is written as typed, untrimmed; only an empty box writes null.
        m_pending = !write(text.isEmpty() ? QVariant() : QVariant(text));
    }

    QLineEdit *m_edit;
    bool m_pending = false;
};

class ComboBoxBinding final : public FieldBinding {
public:
    ComboBoxBinding(QComboBox *box, DataSource *source, const QString &fieldName, bool byItemData)
        : FieldBinding(box, source, fieldName), m_box(box), m_byItemData(byItemData)
    {
        // The entry however it was chosen (mouse, keys, accessibility, code) and the typed text
        // however it changed; but not the entry the box makes current by itself while its list
        // is filled or refilled.
        QAbstractItemModel *entries = box->model();
        // m_filling counts the list changes under way, since they can nest; while it is above
        // zero, changes of the current entry are not written.
        connect(entries, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { ++m_filling; });
        connect(entries, &QAbstractItemModel::rowsInserted, this, [this] { --m_filling; });
        connect(entries, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++m_filling; });
        connect(entries, &QAbstractItemModel::rowsRemoved, this, [this] { --m_filling; });
        connect(entries, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_filling; });
        connect(entries, &QAbstractItemModel::modelReset, this, [this] { --m_filling; });
        connect(box, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index < 0 || isRefreshing() || m_filling > 0)
                return;
            if (m_byItemData)
                write(m_box->itemData(index));
            else
                writeText(m_box->itemText(index));
        });
        if (box->isEditable() && box->lineEdit())
            connect(box->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
                // A box whose signals its window has silenced (while it refills the list around
                // the text) writes nothing, like the box's own signals.
                if (!isRefreshing() && m_filling == 0 && !m_box->signalsBlocked())
                    writeText(text);
            });
    }

protected:
    void show(const QVariant *value) override
    {
        if (!value || value->isNull()) {
            // Null leaves no entry current and clears the typed text.
            m_box->setCurrentIndex(-1);
            if (m_box->isEditable())
                m_box->setEditText(QString());
            return;
        }
        if (m_byItemData) {
            int found = -1;
            // The first entry whose item data equals the value wins; with no match no entry is
            // current.
            for (int i = 0; i < m_box->count(); ++i) {
                if (sameValue(m_box->itemData(i), *value)) {
                    found = i;
                    break;
                }
            }
            m_box->setCurrentIndex(found);
            return;
        }
        const QString text = value->toString();
        const int index = m_box->findText(text);
        if (index >= 0 && m_box->currentIndex() != index)
            m_box->setCurrentIndex(index);
        // An editable box keeps a value missing from its list as typed text, while a fixed box
        // shows no entry.
        if (m_box->isEditable()) {
            if (m_box->currentText() != text)
                m_box->setEditText(text);
        } else if (index < 0) {
            m_box->setCurrentIndex(-1);
        }
    }

    void setEditable(bool editable) override { m_box->setEnabled(editable); }

private:
    void writeText(const QString &text) { write(text.isEmpty() ? QVariant() : QVariant(text)); }

    QComboBox *m_box;
    bool m_byItemData;
    int m_filling = 0;
};

class CheckBoxBinding final : public FieldBinding {
public:
    CheckBoxBinding(QCheckBox *box, DataSource *source, const QString &fieldName)
        : FieldBinding(box, source, fieldName), m_box(box)
    {
        connect(box, &QCheckBox::toggled, this, [this](bool checked) {
            if (isRefreshing())
                return;
            // A boolean field gets true or false, and any other field the integer 1 or 0.
            if (isBooleanField())
                write(checked);
            else
                write(qint64(checked ? 1 : 0));
        });
    }

protected:
    void show(const QVariant *value) override { m_box->setChecked(value && truthy(*value)); }
    void setEditable(bool editable) override { m_box->setEnabled(editable); }

private:
    QCheckBox *m_box;
};

class DateEditBinding final : public FieldBinding {
public:
    DateEditBinding(QDateEdit *edit, DataSource *source, const QString &fieldName)
        : FieldBinding(edit, source, fieldName), m_edit(edit)
    {
        // The minimum date stands for null; when a date box is at its minimum it shows its special
        // text, here a single space, so it looks empty.
        edit->setMinimumDate(kNullDate);
        // A special text set by the window is kept.
        if (edit->specialValueText().isEmpty())
            edit->setSpecialValueText(QStringLiteral(" "));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        connect(edit, &QDateEdit::dateChanged, this, [this](QDate date) {
            if (isRefreshing())
                return;
            write(date == m_edit->minimumDate() ? QVariant() : QVariant(date));
        });
    }

protected:
    void show(const QVariant *value) override
    {
        // Null or unparsable values show the minimum date, which reads as empty.
        QDate date = m_edit->minimumDate();
        if (value && !value->isNull()) {
            if (const auto parsed = parseServerDateTime(value->toString()))
                date = parsed->date();
        }
        if (m_edit->date() != date)
            m_edit->setDate(date);
    }
    void setEditable(bool editable) override { m_edit->setReadOnly(!editable); }

private:
    QDateEdit *m_edit;
};

// The time of day of a date-and-time field. A changed time keeps the date the field holds (the
// workstation's date when it holds none); the seconds are shown and written.
class TimeEditBinding final : public FieldBinding {
public:
    TimeEditBinding(QTimeEdit *edit, DataSource *source, const QString &fieldName)
        : FieldBinding(edit, source, fieldName), m_edit(edit)
    {
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        connect(edit, &QTimeEdit::timeChanged, this, [this](QTime time) {
            if (isRefreshing())
                return;
            QDate date = QDate::currentDate();
            if (const ClientDataSet *ds = dataSet(); ds && ds->isActive()) {
                const QVariant stored = ds->value(this->fieldName());
                if (!stored.isNull()) {
                    if (const auto parsed = parseServerDateTime(stored.toString()))
                        date = parsed->date();
                }
            }
            // The new time is joined with the date taken above, so changing the time never changes
            // the day already stored.
            write(QDateTime(date, time));
        });
    }

protected:
    void show(const QVariant *value) override
    {
        // Null or unparsable values show midnight.
        QTime time(0, 0);
        if (value && !value->isNull()) {
            if (const auto parsed = parseServerDateTime(value->toString()))
                time = parsed->time();
        }
        if (m_edit->time() != time)
            m_edit->setTime(time);
    }
    void setEditable(bool editable) override { m_edit->setReadOnly(!editable); }

private:
    QTimeEdit *m_edit;
};

class PlainTextBinding final : public FieldBinding {
public:
    PlainTextBinding(QPlainTextEdit *edit, DataSource *source, const QString &fieldName)
        : FieldBinding(edit, source, fieldName), m_edit(edit)
    {
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            if (isRefreshing())
                return;
            const QString text = m_edit->toPlainText();
            write(text.isEmpty() ? QVariant() : QVariant(text));
        });
    }

protected:
    void show(const QVariant *value) override
    {
        const QString text = (value && !value->isNull()) ? value->toString() : QString();
        if (m_edit->toPlainText() != text)
            m_edit->setPlainText(text);
    }
    void setEditable(bool editable) override { m_edit->setReadOnly(!editable); }

private:
    QPlainTextEdit *m_edit;
};

// Deleting the old binding also disconnects it, so a control is driven by at most one binding.
void dropOldBinding(QWidget *control) { delete FieldBinding::of(control); }

}  // namespace

FieldBinding *bindField(QWidget *control, DataSource *source, const QString &fieldName)
{
    dropOldBinding(control);
    FieldBinding *binding = nullptr;
    // ButtonEdit is a QLineEdit and DbComboBox a QComboBox, so both take the general bindings
    // here.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        binding = new LineEditBinding(edit, source, fieldName);
    else if (auto *box = qobject_cast<QComboBox *>(control))
        binding = new ComboBoxBinding(box, source, fieldName, false);
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        binding = new CheckBoxBinding(check, source, fieldName);
    else if (auto *date = qobject_cast<QDateEdit *>(control))
        binding = new DateEditBinding(date, source, fieldName);
    else if (auto *time = qobject_cast<QTimeEdit *>(control))
        binding = new TimeEditBinding(time, source, fieldName);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        binding = new PlainTextBinding(memo, source, fieldName);
    else
        throw UsageError(QStringLiteral("no field binding for a control of class %1")
                             .arg(QLatin1String(control->metaObject()->className())));
    // Refreshing at once shows the current value and sets read-only state before the user sees the
    // control.
    binding->refresh();
    return binding;
}

void addBoundRow(QFormLayout *form, const QString &label, QWidget *control, DataSource *source,
                 const QString &fieldName, QWidget *previous)
{
    // The label is the control's buddy, which is how FieldBinding::label finds it later.
    auto *caption = new QLabel(label, form->parentWidget());
    caption->setBuddy(control);
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    form->addRow(caption, control);
    bindField(control, source, fieldName);
    if (previous)
        QWidget::setTabOrder(previous, control);
}

FieldBinding *bindLookupField(QComboBox *control, DataSource *source, const QString &fieldName)
{
    dropOldBinding(control);
    // A lookup box is matched and written by item data rather than by text.
    FieldBinding *binding = new ComboBoxBinding(control, source, fieldName, true);
    binding->refresh();
    return binding;
}

// ---- ButtonEdit --------------------------------------------------------------------------------

namespace {

class PickerButton final : public QToolButton {
public:
    explicit PickerButton(QLineEdit *edit) : QToolButton(edit)
    {
        setText(QStringLiteral("..."));
        setAccessibleName(QStringLiteral("..."));
        setCursor(Qt::ArrowCursor);
        // No focus, so a click on the button leaves the caret in the box; the arrow cursor
        // replaces the text cursor over the button.
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(true);
    }
};

}  // namespace

ButtonEdit::ButtonEdit(QWidget *parent) : QLineEdit(parent), m_button(new PickerButton(this))
{
    connect(m_button, &QToolButton::clicked, this, &ButtonEdit::triggerPicker);
    // The button sits inside the box at its right end; the text stops short of it.
    setTextMargins(0, 0, m_button->sizeHint().width(), 0);
    placeButton();
}

void ButtonEdit::placeButton()
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int width = m_button->sizeHint().width();
    // The button sits inside the frame at the right end, as tall as the inside of the box; max
    // keeps the height from going negative in a very short box.
    m_button->setGeometry(this->width() - width - frame, frame, width, std::max(0, height() - 2 * frame));
}

void ButtonEdit::triggerPicker() { emit pickerRequested(); }

// Only true while something is connected to pickerRequested.
bool ButtonEdit::hasPicker() const { return isSignalConnected(QMetaMethod::fromSignal(&ButtonEdit::pickerRequested)); }

void ButtonEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The default handling, such as selecting a word, runs first, then the picker is asked for.
    QLineEdit::mouseDoubleClickEvent(event);
    triggerPicker();
}

void ButtonEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

// ---- DbComboBox --------------------------------------------------------------------------------

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent) {}

void DbComboBox::showPopup()
{
    // The callback is optional and runs before the list opens, so it can fill or refill the list
    // first.
    if (m_dropDown)
        m_dropDown(*this);
    QComboBox::showPopup();
}

// ---- hints -------------------------------------------------------------------------------------

QString controlHint(const QWidget *control) { return control->property(kHintProperty).toString(); }

// Stored as a string property on the control; controlHint gives an empty string when none was set.
void setControlHint(QWidget *control, const QString &hint) { control->setProperty(kHintProperty, hint); }

}  // namespace zq::client
