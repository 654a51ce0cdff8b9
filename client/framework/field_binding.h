#pragma once
// Data-aware input controls: plain Qt inputs tied to one field of a ClientDataSet's current row.
//
//   DataSource source(&data.VIP());
//   bindField(ui.cardBox, &source, QStringLiteral("VIPCardID"));     // a QLineEdit
//   bindField(ui.closedBox, &source, QStringLiteral("IsClose"));     // a QCheckBox
//
// A DataSource is what the controls of a window share: it watches the dataset through its
// observer and tells every bound control when the current row moves, its values change or the
// dataset opens, closes or changes state, so each control shows the current row. A control the
// user changes puts the dataset into Edit (from Browse) and writes its value into the edit buffer
// at once, so a post made by anyone (a button, a move to another row) sees what is on screen.
//
// What each input shows and writes:
//   QLineEdit (and ButtonEdit)   text fields as text (an emptied box writes null); numeric fields
//                                in the dataset's edit format (no thousands separators); a text
//                                that is not yet a number ("-", ".") is held until it is one,
//                                and thrown away when the box loses the focus still holding it
//   QComboBox                    the chosen or typed text; or, bound as a lookup box, the item
//                                data of the chosen entry (the key), showing the entry whose
//                                data equals the field's value
//   QCheckBox                    yes/no fields (or 0/1 numbers)
//   QDateEdit                    date fields; null shows as a blank (the minimum date)
//   QTimeEdit                    the time of day of date-and-time fields; the date stays as stored
//   QPlainTextEdit               memo and text fields
// Read-only fields and closed datasets leave the controls read-only.
//
// The dataset must outlive the source, or be detached first with setDataSet(nullptr).
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QFormLayout;
class QWidget;
class QLabel;
class QToolButton;

namespace zq::client {

class ClientDataSet;
struct DataSetChange;

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(ClientDataSet *dataSet, QObject *parent = nullptr);
    ~DataSource() override;
    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;

    ClientDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet);

    // Puts the dataset into Edit when it is browsing (inserting and editing stay as they are).
    // False when there is nothing to edit (no dataset, closed) or the dataset refused.
    bool edit();
    // Writes one value through this source: the data change it causes names `fieldName`.
    void writeValue(const QString &fieldName, const QVariant &value);

signals:
    // The current row's values may differ from what the controls show: `fieldName` is the field
    // a control wrote, empty when the whole row is concerned (scroll, open, close, cancel).
    void dataChange(const QString &fieldName);
    // Browse / Edit / Insert / Inactive changed.
    void stateChange();
    // Another dataset (or none) is now behind the source.
    void dataSetChanged();

private:
    void onChange(const DataSetChange &change);

    ClientDataSet *m_dataSet = nullptr;
    int m_observer = -1;
    QString m_writingField;
};

// One control tied to one field through a data source. Made by bindField(); it lives as a child
// of its widget and goes with it.
class FieldBinding : public QObject {
    Q_OBJECT
public:
    ~FieldBinding() override;

    QWidget *widget() const { return m_widget; }
    DataSource *dataSource() const { return m_source; }
    ClientDataSet *dataSet() const;
    QString fieldName() const { return m_field; }

    // What the user calls the field: the text of the label whose buddy the control is (without
    // "&" and a trailing colon), else the control's accessible name, else the field's name.
    QString label() const;

    // Shows the current row's value again, dropping whatever the user typed and did not write.
    void refresh();

    // The binding of a control, or null.
    static FieldBinding *of(const QWidget *widget);
    // Every binding of the controls inside `window`, in the order they were made.
    static QList<FieldBinding *> bindingsIn(const QWidget *window);

protected:
    FieldBinding(QWidget *widget, DataSource *source, const QString &fieldName);

    // Shows the value (the dataset is open and has the field) or clears the control (it has not).
    virtual void show(const QVariant *value) = 0;
    // Lets the user type or not.
    virtual void setEditable(bool editable) = 0;

    // For subclasses reacting to the user: puts the dataset into Edit and writes the value.
    // False (and the control shows the row again) when the dataset could not be edited.
    bool write(const QVariant &value);
    bool isRefreshing() const { return m_refreshing; }
    bool isNumericField() const;
    bool isDateField() const;
    bool isBooleanField() const;

private:
    void onDataChange(const QString &fieldName);

    QWidget *m_widget;
    QPointer<DataSource> m_source;
    QString m_field;
    quint64 m_order;
    bool m_refreshing = false;
    bool m_writing = false;
    bool m_named = false;
};

// Ties a control to a field; the kind of binding follows the control's class (QLineEdit,
// QComboBox, QCheckBox, QDateEdit, QTimeEdit, QPlainTextEdit). A control already bound is re-bound. When
// the control has no accessible name it takes the field's label from its buddy label at the
// first refresh.
FieldBinding *bindField(QWidget *control, DataSource *source, const QString &fieldName);
// A combo box whose entries carry the field's values as item data (a lookup box).
FieldBinding *bindLookupField(QComboBox *control, DataSource *source, const QString &fieldName);

// A labelled row of a form with its control bound to a field: the label is the control's buddy
// (and its accessible name when it has none), and the control comes after `previous` (if any)
// in the tab order, so Enter walks the rows in the order they were added.
void addBoundRow(QFormLayout *form, const QString &label, QWidget *control, DataSource *source,
                 const QString &fieldName, QWidget *previous);

// A line edit with a "..." button at its right end, the picker of the field. The button, a
// double click and triggerPicker() all emit pickerRequested().
class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);
    void triggerPicker();
    // Whether anything listens for the picker (the window's F4 key uses it).
    bool hasPicker() const;

signals:
    void pickerRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButton();
    QToolButton *m_button;
};

// A combo box that asks a handler to fill its list just before the list drops down.
class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    using DropDownHandler = std::function<void(DbComboBox &)>;
    explicit DbComboBox(QWidget *parent = nullptr);
    void setDropDownHandler(DropDownHandler handler) { m_dropDown = std::move(handler); }
    bool hasDropDownHandler() const { return static_cast<bool>(m_dropDown); }
    void showPopup() override;

private:
    DropDownHandler m_dropDown;
};

// The hint a control carries for the window's own use (the search field of a lookup box, the IDs
// behind a button edit's text). Kept apart from the tool tip so it is never shown.
QString controlHint(const QWidget *control);
void setControlHint(QWidget *control, const QString &hint);

}  // namespace zq::client
