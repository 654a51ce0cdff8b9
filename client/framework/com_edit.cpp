/*
 * Implements a base dialog that edits one row of a list's dataset in place. The constructor builds
 * a tab page, a hidden key box and a button column, and routes keys through a key preview.
 * FormShow runs on the first non-spontaneous show: it styles the boxes, finds and opens the
 * dataset, starts a new row in the add modes and swaps in the window's own dataset handlers.
 * Saving and row moves post and apply the change log; saving also records the row's ID, code and
 * name. Closing reopens a dataset that was open before and gives back the saved handlers; button
 * and key steps run through guarded, so failures become messages.
 */
#include "client/framework/com_edit.h"

#include "client/framework/statements.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/button_dispatch.h"
#include "client/framework/control_style.h"
#include "client/framework/key_preview.h"
#include "client/framework/safe_application.h"
#include "client/framework/ui_context.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Table names go into the next-key statement as text, so only plain names are let through.
bool isPlainTableName(const QString &name)
{
    // The static pattern is compiled once; its anchors require the whole name to match, so "KH_1"
    // passes while "KH;1" and "1KH" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString paddedCode(qint64 id)
{
    const QString digits = QString::number(id);
    // Pads on the left to four digits: 7 gives "0007", 123 gives "0123", and 12345 stays "12345".
    return digits.size() >= 4 ? digits : QString(4 - digits.size(), QLatin1Char('0')) + digits;
}

}  // namespace

TfrmComEdit::TfrmComEdit(UiContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_source(new DataSource(this))
{
    // The object name doubles as the first caption, which updateCaption treats as having no
    // caption of its own.
    setObjectName(QStringLiteral("frmComEdit"));
    setWindowTitle(objectName());

    m_pages = new QTabWidget(this);
    m_firstPage = new QWidget(m_pages);
    m_firstLayout = new QFormLayout(m_firstPage);
    m_pages->addTab(m_firstPage, QStringLiteral("基本信息"));

    m_keyLabel = new QLabel(m_firstPage);
    m_keyBox = new QLineEdit(m_firstPage);
    // The key box starts the Enter chain that addFieldRow extends.
    m_lastField = m_keyBox;
    m_keyBox->setObjectName(QStringLiteral("RzDBEdit_ID"));
    m_keyLabel->setBuddy(m_keyBox);
    m_firstLayout->addRow(m_keyLabel, m_keyBox);
    // Without a field the key box has nothing to show.
    m_keyLabel->hide();
    m_keyBox->hide();

    auto *buttons = new QVBoxLayout;
    auto button = [this, buttons](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Auto-default is off so Enter in a box does not press a button; FormKeyDown handles Enter
        // instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_btnPrior = button(QStringLiteral("btnPrior"), QStringLiteral("前一(&B)"));
    m_btnNext = button(QStringLiteral("btnNext"), QStringLiteral("后一(&N)"));
    m_btnInsert = button(QStringLiteral("btnInsert_New"), QStringLiteral("新增(&A)"));
    m_btnOk = button(QStringLiteral("btnOk_New"), QStringLiteral("确定(&O)"));
    m_btnCancel = button(QStringLiteral("btnCancel_New"), QStringLiteral("取消(&C)"));
    buttons->addStretch();
    // FormShow shows this only in the add modes.
    m_btnInsert->hide();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    connect(m_btnPrior, &QPushButton::clicked, this, [this] { btnPriorClick(); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(m_btnInsert, &QPushButton::clicked, this, [this] { btnInsert_NewClick(); });
    connect(m_btnOk, &QPushButton::clicked, this, [this] { btnOk_NewClick(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { btnCancel_NewClick(); });

    // Every key reaching the window goes to FormKeyDown first; a true return consumes it.
    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
}

TfrmComEdit::~TfrmComEdit()
{
    // The dataset outlives the window: it must not keep handlers that point into it.
    restoreEvents();
}

void TfrmComEdit::setMode(const QString &mode)
{
    // Upper-cased, so "a" counts as append mode.
    m_mode = mode.toUpper();
    updateCaption();
}

void TfrmComEdit::setTitle(const QString &title)
{
    m_title = title;
    updateCaption();
}

void TfrmComEdit::updateCaption()
{
    // The caption the window was given (by its designer, or later by its opener) is the stem;
    // the one this window made itself is not.
    if (windowTitle() != m_madeCaption)
        m_designCaption = windowTitle();
    const bool adding = m_mode == QLatin1String("A") || m_mode == QLatin1String("I");
    const bool unnamed = m_designCaption.isEmpty() || m_designCaption == objectName();
    const QString suffix = adding ? QStringLiteral("基础资料增加") : QStringLiteral("基础资料修改");
    // For example, a designed caption "客户" in add mode gives "客户基础资料增加"; a caption still equal to
    // the object name in modify mode gives just "基础资料修改"; a non-empty Title replaces the whole
    // caption.
    if (!m_title.isEmpty())
        m_madeCaption = m_title;
    else
        m_madeCaption = unnamed ? suffix : m_designCaption + suffix;
    // The made caption is kept so the next call can tell it apart from one the opener set.
    setWindowTitle(m_madeCaption);
}

void TfrmComEdit::setDataSet(ClientDataSet *dataSet) { m_source->setDataSet(dataSet); }

void TfrmComEdit::setKeyField(const QString &label, const QString &fieldName)
{
    m_keyLabel->setText(label);
    m_keyBox->setAccessibleName(label);
    bindField(m_keyBox, m_source, fieldName);
    m_keyLabel->show();
    m_keyBox->show();
}

void TfrmComEdit::addFieldRow(const QString &label, QWidget *control, const QString &fieldName)
{
    // Enter walks the boxes of the page in the order they were added, before the buttons.
    addBoundRow(m_firstLayout, label, control, m_source, fieldName, m_lastField);
    m_lastField = control;
}

bool TfrmComEdit::guarded(const std::function<void()> &step) { return runGuarded(m_context.messages, step); }

QVariant TfrmComEdit::singleValue(const QString &statement, const QVariantMap &params) const
{
    // A throwaway dataset on the edited dataset's connection (none before FormShow sets
    // m_dataSet); one packet record is enough because only the first value is read.
    ClientDataSet lookup(QStringLiteral("editLookup"), m_dataSet ? m_dataSet->connection() : nullptr,
                         QStringLiteral("pTmp"));
    lookup.setPacketRecords(1);
    lookup.setCommandText(statement);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        lookup.setParam(it.key(), it.value());
    lookup.open();
    // With no row or no column the result is a null QVariant, which dsOnNewRecord reads as ID 1.
    if (lookup.isEmpty() || lookup.fieldCount() == 0)
        return {};
    return lookup.value(0);
}

bool TfrmComEdit::isEditing() const
{
    return m_dataSet && (m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert);
}

void TfrmComEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show (such as a restore from minimised), or a show while FormShow's work is
    // still in force, skips FormShow so no second row is started.
    if (event->spontaneous() || m_shown)
        return;
    guarded([this] { FormShow(); });
}

void TfrmComEdit::FormShow()
{
    // 1. The inputs' look and their lists.
    DropDownFill fill;
    // Without a data module the combo boxes are styled but get no list fill.
    if (m_context.data)
        fill = [this](DbComboBox &box) { fillDropDownFromTmpf(m_context, box); };
    styleEditControls(this, fill);
    WaitCursor wait;

    // 2. The dataset is the key box's (the list's own).
    const FieldBinding *keyBinding = FieldBinding::of(m_keyBox);
    // The key box's binding wins; if the key box has no dataset, the source the opener set is
    // used.
    m_dataSet = keyBinding && keyBinding->dataSet() ? keyBinding->dataSet() : m_source->dataSet();
    if (!m_dataSet)
        throw UsageError(QStringLiteral("the edit window %1 has no dataset").arg(objectName()));
    // Remembered so FormClose can reopen a dataset that was open before if it has been closed
    // meanwhile.
    m_wasOpen = m_dataSet->isActive();
    if (!m_wasOpen)
        m_dataSet->open();

    // 3, 4.
    m_oldValues = QVector<QVariant>(m_dataSet->fieldCount());
    // Normalised to upper case with a trailing ';', so "bh;mc" becomes "BH;MC;" and dsBeforePost
    // can search for ";NAME;".
    m_requiredFields = m_requiredFields.toUpper();
    if (!m_requiredFields.isEmpty() && !m_requiredFields.endsWith(QLatin1Char(';')))
        m_requiredFields += QLatin1Char(';');

    // 5. Caption and the row to work on.
    const bool adding = m_mode == QLatin1String("A") || m_mode == QLatin1String("I");
    updateCaption();
    // Set before the row is started, so FormClose still reopens and restores if a later step here
    // throws.
    m_shown = true;
    if (adding) {
        m_btnInsert->show();
        // "I" inserts at the current row and "A" appends at the end.
        if (m_mode == QLatin1String("I"))
            m_dataSet->insert();
        else
            m_dataSet->append();
    }

    // 6. The window's own handlers while it is shown.
    attachEvents();
    const FieldBinding *binding = FieldBinding::of(m_keyBox);
    // Data changes are followed on the source the key box is bound to, falling back to the
    // window's own.
    DataSource *keySource = binding && binding->dataSource() ? binding->dataSource() : m_source;
    m_dataChangeLink =
        connect(keySource, &DataSource::dataChange, this, [this](const QString &field) { sDataChange(field); });

    // 7. The row started above was made before the handlers were attached.
    if (adding)
        dsOnNewRecord(*m_dataSet);

    // 8.
    focusKeyBox();
    m_pages->setCurrentIndex(0);
}

void TfrmComEdit::attachEvents()
{
    // A second call would save the window's own handlers over the list's, so it does nothing while
    // a saved copy exists.
    if (m_savedEvents)
        return;
    m_savedEvents = std::make_unique<DataSetEvents>(m_dataSet->events());
    DataSetEvents &events = m_dataSet->events();
    events.onNewRecord = [this](ClientDataSet &ds) { dsOnNewRecord(ds); };
    events.afterInsert = [this](ClientDataSet &ds) { dsAfterInsert(ds); };
    events.beforeEdit = [this](ClientDataSet &ds) { dsBeforeEdit(ds); };
    events.beforePost = [this](ClientDataSet &ds) { dsBeforePost(ds); };
    events.afterPost = [this](ClientDataSet &ds) { dsAfterPost(ds); };
    events.beforeScroll = [this](ClientDataSet &ds) { dsBeforeScroll(ds); };
    events.afterScroll = [this](ClientDataSet &ds) { dsAfterScroll(ds); };
}

void TfrmComEdit::restoreEvents()
{
    // Only handlers that were saved are given back, and the reset makes a repeat call, as from
    // FormClose and then the destructor, do nothing.
    if (m_savedEvents && m_dataSet)
        m_dataSet->setEvents(*m_savedEvents);
    m_savedEvents.reset();
    if (m_dataChangeLink)
        disconnect(m_dataChangeLink);
}

void TfrmComEdit::focusKeyBox()
{
    // A hidden key box (no key field set) or a disabled one gets no focus.
    if (m_keyBox->isVisible() && m_keyBox->isEnabled())
        m_keyBox->setFocus(Qt::OtherFocusReason);
}

void TfrmComEdit::recordOldValues(ClientDataSet &dataSet)
{
    // Captures every field of the current row, so OldValue reports what the row held before this
    // edit or insert.
    m_oldValues = QVector<QVariant>(dataSet.fieldCount());
    for (int i = 0; i < dataSet.fieldCount(); ++i)
        m_oldValues[i] = dataSet.value(i);
}

void TfrmComEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    // Only a row being inserted into a dataset with an "ID" field, in a window with a table name,
    // gets a generated key.
    if (dataSet.state() != DataSetState::Insert || dataSet.fieldIndex(QStringLiteral("ID")) < 0
        || m_tableName.isEmpty())
        return;
    if (!isPlainTableName(m_tableName))
        throw UsageError(QStringLiteral("not a table name: %1").arg(m_tableName));
    const QVariant next = singleValue(windows::kNextId.sql(m_tableName));
    // For example, if the statement returns 41 the row gets ID 41 and BH "0041"; a null result
    // gives ID 1 and BH "0001".
    const qint64 id = next.isNull() ? 1 : next.toLongLong();
    dataSet.setValue(QStringLiteral("ID"), id);
    if (dataSet.fieldIndex(QStringLiteral("BH")) >= 0)
        dataSet.setValue(QStringLiteral("BH"), paddedCode(id));
}

void TfrmComEdit::dsAfterInsert(ClientDataSet &dataSet) { recordOldValues(dataSet); }

void TfrmComEdit::dsBeforeEdit(ClientDataSet &dataSet) { recordOldValues(dataSet); }

void TfrmComEdit::dsBeforePost(ClientDataSet &dataSet)
{
    // 1. Numbers: empty means 0, and a number typed with thousands separators loses them.
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const Field &field = dataSet.field(i);
        // Auto-increment, read-only and calculated numeric fields are skipped.
        if (!field.isNumeric() || field.type == QLatin1String("AutoInc") || field.readOnly
            || field.kind == FieldKind::Calculated)
            continue;
        const QVariant value = dataSet.value(i);
        // For example, an empty quantity becomes 0, and the text "1,250.5" becomes "1250.5".
        if (value.isNull() || !value.isValid()) {
            dataSet.setValue(i, 0);
        } else if (value.typeId() == QMetaType::QString && value.toString().contains(QLatin1Char(','))) {
            dataSet.setValue(i, value.toString().remove(QLatin1Char(',')));
        }
    }

    // 2. Required fields, in the order the boxes were made.
    if (m_requiredFields.isEmpty())
        return;
    // Bindings are walked in creation order, so the first empty required box in that order is the
    // one reported and focused.
    const auto bindings = FieldBinding::bindingsIn(this);
    for (FieldBinding *binding : bindings) {
        if (binding->dataSet() != &dataSet)
            continue;
        const QString key = binding->fieldName().toUpper() + QLatin1Char(';');
        // The leading ';' makes the match exact: against ";BH;MC;" a field "H" looks for ";H;" and
        // does not match inside ";BH;".
        if (!(QLatin1Char(';') + m_requiredFields).contains(QLatin1Char(';') + key))
            continue;
        const int index = dataSet.fieldIndex(binding->fieldName());
        if (index < 0)
            continue;
        const Field &field = dataSet.field(index);
        const QVariant value = dataSet.value(index);
        bool empty = false;
        // Numbers count as empty when null or 0; text and dates when null or an empty string;
        // other field types are never empty here.
        if (field.isNumeric())
            empty = value.isNull() || value.toDouble() == 0;
        else if (field.isText() || field.isDateTime())
            empty = value.isNull() || value.toString().isEmpty();
        if (!empty)
            continue;
        m_context.messages->warning(QStringLiteral("'") + binding->label() + QStringLiteral("'未录入, 请继续录入!"),
                                    QStringLiteral("录入错误"));
        binding->widget()->setFocus(Qt::OtherFocusReason);
        // Throwing from the before-post handler stops the post, and guarded treats the abort as
        // already reported.
        throw AbortOperation();
    }
}

// Hooks for subclasses; the base window does nothing at these points.
void TfrmComEdit::dsAfterPost(ClientDataSet &) {}
void TfrmComEdit::dsBeforeScroll(ClientDataSet &) {}
void TfrmComEdit::dsAfterScroll(ClientDataSet &) {}
void TfrmComEdit::dsAfterApplyUpdates(ClientDataSet &) {}
void TfrmComEdit::sDataChange(const QString &) {}
void TfrmComEdit::MyAfterApplyUpdates() {}

// True only when applyUpdates, allowed no errors, returns 0.
bool TfrmComEdit::ApplyChanges(ClientDataSet &dataSet) { return dataSet.applyUpdates(0) == 0; }
void TfrmComEdit::SetDuplicateValue() {}

QVariant TfrmComEdit::OldValue(const QString &fieldName) const
{
    const int index = m_dataSet ? m_dataSet->fieldIndex(fieldName) : -1;
    // No dataset, an unknown field, or an index past the recorded values gives a null QVariant.
    return index >= 0 && index < m_oldValues.size() ? m_oldValues.at(index) : QVariant();
}

void TfrmComEdit::save(bool again)
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;  // the window could not open its dataset and has said so
    ClientDataSet &ds = *m_dataSet;
    if (isEditing()) {
        // SetDuplicateValue lets a subclass fill the duplicate check just before it runs; the
        // check runs only while a row is in edit or insert.
        SetDuplicateValue();
        if (m_duplicateCheck.isSet()) {
            ClientDataSet check(QStringLiteral("editDuplicate"), ds.connection(), QStringLiteral("pTmp"));
            check.setPacketRecords(1);
            check.setCommandText(m_duplicateCheck.statement);
            for (auto it = m_duplicateCheck.params.cbegin(); it != m_duplicateCheck.params.cend(); ++it)
                check.setParam(it.key(), it.value());
            check.open();
            // Any returned row means the value is taken; the row stays in edit so the user can
            // change it.
            if (!check.isEmpty()) {
                m_context.messages->warning(m_duplicateCheck.label + QStringLiteral("不能重复，请重新输入！"));
                return;
            }
        }
    }

    WaitCursor wait;
    if (isEditing())
        ds.post();
    if (ds.hasChanges()) {
        // Cleared before the apply so Applied reads false if the apply fails.
        m_applied = false;
        if (!ApplyChanges(ds))
            return;  // the user has been told why
        m_applied = true;
        dsAfterApplyUpdates(ds);
    }

    MyAfterApplyUpdates();
    // Each result is read only when its field exists; otherwise the previous result stays.
    if (ds.fieldIndex(QStringLiteral("ID")) >= 0)
        m_resultId = ds.value(QStringLiteral("ID"));
    if (ds.fieldIndex(QStringLiteral("BH")) >= 0)
        m_resultCode = ds.asString(QStringLiteral("BH"));
    if (ds.fieldIndex(QStringLiteral("MC")) >= 0)
        m_resultName = ds.asString(QStringLiteral("MC"));

    if (again) {
        // The next row starts as FormShow starts one: "A" appends and any other mode inserts.
        if (m_mode == QLatin1String("A"))
            ds.append();
        else
            ds.insert();
        m_pages->setCurrentIndex(0);
        focusKeyBox();
    } else {
        accept();
    }
}

void TfrmComEdit::btnInsert_NewClick()
{
    guarded([this] { save(true); });
}

void TfrmComEdit::btnOk_NewClick()
{
    guarded([this] { save(false); });
}

void TfrmComEdit::btnCancel_NewClick()
{
    guarded([this] {
        // cancel drops the row being edited, then cancelUpdates throws away every change posted
        // but not yet sent.
        if (m_dataSet && m_dataSet->isActive()) {
            if (isEditing())
                m_dataSet->cancel();
            m_dataSet->cancelUpdates();
        }
    });
    // The dialog closes even if the guarded step failed; QDialog::reject is called directly
    // because this class's reject would come back here.
    QDialog::reject();
}

void TfrmComEdit::reject() { btnCancel_NewClick(); }

void TfrmComEdit::moveRow(bool forward)
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    ClientDataSet &ds = *m_dataSet;
    if (isEditing())
        ds.post();
    if (ds.hasChanges()) {
        const MessageButton answer =
            m_context.messages->question(QStringLiteral("是否保存对当前资料的修改?"), QStringLiteral("资料保存"),
                                         MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
        // Cancel keeps the row and its changes, No discards every unsent change, and Yes applies
        // them; a failed apply keeps the current row.
        if (answer == MessageButton::Cancel)
            return;
        if (answer == MessageButton::No) {
            ds.cancelUpdates();
        } else {
            m_applied = false;
            if (!ApplyChanges(ds))
                return;
            m_applied = true;
            dsAfterApplyUpdates(ds);
            MyAfterApplyUpdates();
        }
    }
    if (forward) {
        ds.next();
        // After the move, the button for the direction just taken is disabled once the dataset
        // reports eof or bof, and the other is enabled again.
        m_btnNext->setEnabled(!ds.eof());
        m_btnPrior->setEnabled(true);
    } else {
        ds.prior();
        m_btnPrior->setEnabled(!ds.bof());
        m_btnNext->setEnabled(true);
    }
}

void TfrmComEdit::btnPriorClick()
{
    guarded([this] { moveRow(false); });
}

void TfrmComEdit::btnNextClick()
{
    guarded([this] { moveRow(true); });
}

bool TfrmComEdit::FormKeyDown(QKeyEvent &key, QWidget *target)
{
    // The keypad flag is masked out, so Enter on the number pad acts like Return.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (mods == Qt::ControlModifier && key.key() == Qt::Key_PageUp) {
        btnPriorClick();
        return true;
    }
    if (mods == Qt::ControlModifier && key.key() == Qt::Key_PageDown) {
        btnNextClick();
        return true;
    }
    if (enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        focusNextPrevChild(mods == Qt::NoModifier);
        return true;
    }
    const bool dropDown =
        (key.key() == Qt::Key_F4 && mods == Qt::NoModifier) || (key.key() == Qt::Key_Down && mods == Qt::AltModifier);
    if (dropDown) {
        // A button edit with a picker takes F4 first; otherwise a bound combo box, or the bound
        // combo box the target sits in (such as its inner line edit), drops its list.
        if (auto *edit = qobject_cast<ButtonEdit *>(target); edit && edit->hasPicker()) {
            edit->triggerPicker();
            return true;
        }
        QComboBox *box = qobject_cast<QComboBox *>(target);
        if (!box && target->parentWidget())
            box = qobject_cast<QComboBox *>(target->parentWidget());
        if (box && FieldBinding::of(box)) {
            box->showPopup();
            return true;
        }
        return false;
    }
    if (mods == Qt::ControlModifier)
        return !isStandardEditingKey(key);
    return false;
}

void TfrmComEdit::FormClose()
{
    // Runs once per show: m_shown, set by FormShow, is cleared here, so a second close does
    // nothing.
    if (!m_shown)
        return;
    m_shown = false;
    guarded([this] {
        // A dataset that was open when the window was shown but is closed now is reopened for the
        // list.
        if (m_wasOpen && m_dataSet && !m_dataSet->isActive())
            m_dataSet->open();
    });
    restoreEvents();
}

void TfrmComEdit::done(int result)
{
    // accept and reject both end in done, so FormClose runs on every way of closing before the
    // dialog finishes.
    FormClose();
    QDialog::done(result);
}

}  // namespace zq::client
