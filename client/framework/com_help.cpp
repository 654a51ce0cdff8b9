/*
 * A modal lookup dialog over a ClientDataSet. The constructor builds two search boxes, a find
 * button, a data grid and the action buttons, and a KeyPreview hands every key to FormKeyDown
 * before the focused control sees it. On first show, FormShow places the window and opens the
 * dataset if it was closed. It also swaps in its own afterOpen and afterScroll handlers, keeping
 * the old ones, and done and the destructor put those back. A find rebuilds m_filter and
 * m_filterParams from the search boxes' hints and reopens through OpenDataSet, SetParam and
 * OpenData. Picking a row copies values into an optional target dataset, records ID, MC and BH,
 * and accepts.
 */
#include "client/framework/com_help.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/com_edit.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/key_preview.h"
#include "client/framework/safe_application.h"
#include "client/framework/statements.h"
#include "client/framework/ui_context.h"
#include "client/session/core/session_records.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// The unmodified navigation keys that FormKeyDown forwards to the grid's view while the focus is
// outside it.
bool isGridKey(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// A plain search box: an edit or combo box of the window's own, not a data-bound input, not part
// of the grid.
bool isSearchBox(const QWidget *w)
{
    // A control bound to a dataset field never counts as a search box, even if it is an edit or a
    // combo box.
    if (FieldBinding::of(w))
        return false;
    if (qobject_cast<const QComboBox *>(w))
        return true;
    // A ButtonEdit is excluded even though it is a QLineEdit.
    if (!qobject_cast<const QLineEdit *>(w) || qobject_cast<const ButtonEdit *>(w))
        return false;
    // The inner QLineEdit of an editable combo box or a spin box is rejected, so such a control
    // counts once, through its own widget, or not at all.
    const QWidget *owner = w->parentWidget();
    return !qobject_cast<const QComboBox *>(owner) && !qobject_cast<const QAbstractSpinBox *>(owner);
}

// Dynamic property set by keepOwnKeys; FormKeyDown reads it so that Enter in such a box does not
// run the find.
const char *const kOwnKeysProperty = "zqOwnKeys";

// Called only on widgets that isSearchBox accepted. Those are combo boxes or line edits, so the
// static_cast below holds.
QString textOf(const QWidget *w)
{
    if (const auto *box = qobject_cast<const QComboBox *>(w))
        return box->currentText();
    return static_cast<const QLineEdit *>(w)->text();
}

}  // namespace

TfrmComHelp::TfrmComHelp(UiContext &context, ClientDataSet *dataSet, QWidget *parent)
    : QDialog(parent), m_context(context), m_dataSet(dataSet)
{
    setObjectName(QStringLiteral("frmComHelp"));
    setWindowTitle(QStringLiteral("资料查询"));

    auto *codeLabel = new QLabel(QStringLiteral("编号"), this);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("edtBH"));
    m_code->setAccessibleName(QStringLiteral("编号"));
    codeLabel->setBuddy(m_code);
    // SetFilter reads this hint back through controlHint as the field to search. The leading '%'
    // on the name box's hint makes its match start anywhere in the field, not only at its
    // beginning.
    setControlHint(m_code, QStringLiteral("KH.BH"));
    auto *nameLabel = new QLabel(QStringLiteral("名称"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtMC"));
    m_name->setAccessibleName(QStringLiteral("名称"));
    nameLabel->setBuddy(m_name);
    setControlHint(m_name, QStringLiteral("%KH.MC"));
    m_btnFind = new QPushButton(QStringLiteral("查找"), this);

    m_grid = new DataGrid(this);
    m_grid->setAccessibleName(QStringLiteral("资料"));
    // Grid errors are routed to the message service only when the context has one.
    if (m_context.messages)
        tellGridErrors(*m_grid, *m_context.messages);
    m_grid->setFooterVisible(true);
    m_grid->setDataSet(m_dataSet);

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // With autoDefault off, Enter never presses these buttons through the dialog's
        // default-button handling; FormKeyDown decides what Enter does.
        b->setAutoDefault(false);
        return b;
    };
    m_btnOk = button(QStringLiteral("btnOk"), QStringLiteral("选中退出"));
    m_btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    m_btnNew = button(QStringLiteral("btnNew"), QStringLiteral("增加(&A)"));
    m_btnModify = button(QStringLiteral("btnModify"), QStringLiteral("修改(&E)"));
    m_btnDel = button(QStringLiteral("btnDel"), QStringLiteral("删除(&D)"));
    m_btnLayout = button(QStringLiteral("btnLayout"), QStringLiteral("栏目布局"));
    // Hidden, and its click runs the same handler as modify.
    m_btnLayout->hide();
    m_btnFind->setAutoDefault(false);

    auto *search = new QHBoxLayout;
    search->addWidget(codeLabel);
    search->addWidget(m_code);
    search->addWidget(nameLabel);
    search->addWidget(m_name);
    search->addWidget(m_btnFind);
    search->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnNew);
    buttons->addWidget(m_btnModify);
    buttons->addWidget(m_btnDel);
    buttons->addWidget(m_btnLayout);
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Wrapped in guarded so that a failing query is reported by the message service instead of
    // leaving the slot.
    connect(m_btnFind, &QPushButton::clicked, this, [this] { guarded([this] { SetFilter(); }); });
    connect(m_btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(m_btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    connect(m_btnLayout, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    connect(m_btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    // Activating a grid row picks it, exactly as the OK button does.
    connect(m_grid, &DataGrid::rowActivated, this, [this](int) { DBGrid1DblClick(); });

    // FormKeyDown's return value tells KeyPreview whether the key was consumed.
    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
}

TfrmComHelp::~TfrmComHelp()
{
    // The dataset's own handlers go back before the grid lets go of it, because the handlers
    // installed by attachEvents capture this window.
    restoreEvents();
    m_grid->setDataSet(nullptr);
}

bool TfrmComHelp::guarded(const std::function<void()> &step) { return runGuarded(m_context.messages, step); }

void TfrmComHelp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show. m_shown limits FormShow to once per opening, and done clears
    // it so that a reopened window runs FormShow again.
    if (m_shown)
        return;
    m_shown = true;
    guarded([this] { FormShow(); });
}

void TfrmComHelp::placeWindow()
{
    // At the screen's left edge, its bottom 4 pixels above the main window's.
    int mainBottom = -1;
    // With a parent, the reference is the bottom of the parent's top-level frame; otherwise it is
    // the app's MainTop plus MainClientHeight. Example: MainTop 100 and MainClientHeight 600 give
    // 700, so a frame 300 pixels high moves to y = 700 − 4 − 300 = 396.
    if (parentWidget())
        mainBottom = parentWidget()->window()->frameGeometry().bottom();
    else if (m_context.app && m_context.app->MainClientHeight > 0)
        mainBottom = m_context.app->MainTop + m_context.app->MainClientHeight;
    // With no reference window, the window stays where Qt placed it.
    if (mainBottom < 0)
        return;
    const QScreen *screen = this->screen();
    const int left = screen ? screen->availableGeometry().left() : 0;
    // The y position is clamped at 0, so a window taller than the space above the reference stays
    // on screen at the top.
    move(left, std::max(0, mainBottom - 4 - frameGeometry().height()));
}

void TfrmComHelp::FormShow()
{
    placeWindow();
    if (!m_dataSet)
        throw UsageError(QStringLiteral("the lookup window %1 has no dataset").arg(objectName()));
    // WasOpen exposes this flag. An already active dataset is shown as it stands, without a new
    // query.
    m_wasOpen = m_dataSet->isActive();
    // Attached before any opening, so the window's own afterOpen runs when OpenDataSet opens the
    // dataset.
    attachEvents();
    if (!m_wasOpen)
        OpenDataSet();
    // Also called directly, because a dataset that was already open fires no afterOpen and the OK
    // button would otherwise keep its initial state.
    dsAfterOpen(*m_dataSet);
    focusCodeBox();
    dsAfterScroll(*m_dataSet);
}

void TfrmComHelp::attachEvents()
{
    // Only the first attach saves events. A second save would capture this window's own handlers,
    // and restoreEvents would then put those back.
    if (m_savedEvents)
        return;
    m_savedEvents = std::make_unique<DataSetEvents>(m_dataSet->events());
    m_dataSet->events().afterOpen = [this](ClientDataSet &ds) { dsAfterOpen(ds); };
    m_dataSet->events().afterScroll = [this](ClientDataSet &ds) { dsAfterScroll(ds); };
}

void TfrmComHelp::restoreEvents()
{
    // Restores only what was saved; the reset turns any later call into a no-op, since both done
    // and the destructor call this.
    if (m_savedEvents && m_dataSet)
        m_dataSet->setEvents(*m_savedEvents);
    m_savedEvents.reset();
}

void TfrmComHelp::focusCodeBox()
{
    if (m_code->isVisible() && m_code->isEnabled())
        m_code->setFocus(Qt::OtherFocusReason);
}

void TfrmComHelp::OpenDataSet()
{
    WaitCursor wait;
    // Closed and its parameters cleared first, so that SetParam and OpenData start with nothing
    // left over from the previous query.
    m_dataSet->close();
    m_dataSet->clearParams();
    // Does nothing here; a subclass binds its own parameters between clearing and opening.
    SetParam();
    OpenData();
}

void TfrmComHelp::OpenData()
{
    // The command text is rebuilt from the current filter on every open, and the filter's named
    // parameters are bound after it is set.
    m_dataSet->setCommandText(windows::kLookUpCustomers.sql(m_filter));
    for (auto it = m_filterParams.cbegin(); it != m_filterParams.cend(); ++it)
        m_dataSet->setParam(it.key(), it.value());
    m_dataSet->open();
}

void TfrmComHelp::SetParam() {}

void TfrmComHelp::keepOwnKeys(QWidget *box) { box->setProperty(kOwnKeysProperty, true); }

// An empty base condition. SetFilter appends its " and ..." terms to whatever a subclass returns.
QString TfrmComHelp::GetFilter() { return {}; }

void TfrmComHelp::SetFilter()
{
    m_filter = GetFilter();
    m_filterParams.clear();
    int n = 0;
    // Parameters are numbered in findChildren order, one number per box that contributes a term.
    const auto widgets = findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!isSearchBox(w))
            continue;
        QString field = controlHint(w);
        const QString text = textOf(w);
        // A box with no hint or no typed text adds nothing.
        if (field.isEmpty() || text.isEmpty())
            continue;
        // Example: hint "KH.BH" with "01" typed adds " and KH.BH like :lookup1" bound to "01%".
        // Hint "%KH.MC" with "ab" typed adds " and KH.MC like :lookup2" bound to "%ab%".
        const bool anywhere = field.startsWith(QLatin1Char('%'));
        if (anywhere)
            field.remove(0, 1);
        // A hint that is only "%" names no field, so that box is skipped.
        if (field.isEmpty())
            continue;
        const QString param = QStringLiteral("lookup%1").arg(++n);
        m_filter += QStringLiteral(" and ") + field + QStringLiteral(" like :") + param;
        m_filterParams.insert(param, (anywhere ? QStringLiteral("%") : QString()) + text + QLatin1Char('%'));
    }
    // The query runs even when no term was added, so clearing both boxes lists everything the base
    // condition allows.
    OpenDataSet();
}

bool TfrmComHelp::SetFilter_KeyDown(QKeyEvent &key, QWidget *)
{
    // Enter with no modifier apart from the keypad flag, so the keypad Enter key counts as well.
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        guarded([this] { SetFilter(); });
        return true;
    }
    return false;
}

bool TfrmComHelp::FormKeyDown(QKeyEvent &key, QWidget *target)
{
    // The keypad flag is dropped so that keypad keys compare like their main-keyboard equivalents.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (enter && (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
        // Ctrl moves to the next control and Shift to the previous one.
        focusNextPrevChild(mods == Qt::ControlModifier);
        return true;
    }
    QTableView *view = m_grid->view();
    const bool inGrid = target == view || view->isAncestorOf(target);
    if (mods == Qt::ControlModifier && (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right)) {
        // Scrolls one step sideways and leaves the focus where it is.
        view->horizontalScrollBar()->triggerAction(key.key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                             : QAbstractSlider::SliderSingleStepAdd);
        return true;
    }
    if (!inGrid && isGridKey(key) && mods == Qt::NoModifier) {
        // A new event with the same type, key, modifiers and text goes synchronously to the view.
        // The original is reported as consumed, so the box never sees it.
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text());
        QApplication::sendEvent(view, &copy);
        // The grid takes the focus when it thinks nobody has it; the typing goes on in the box.
        if (focusWidget() != target)
            target->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Enter in a search box runs the find, unless the box handles keys itself.
    if (isSearchBox(target) && !target->property(kOwnKeysProperty).toBool())
        return SetFilter_KeyDown(key, target);
    return false;
}

void TfrmComHelp::btnOkClick()
{
    // Grid activation also lands here, so an empty list, where dsAfterOpen has disabled OK, picks
    // nothing.
    if (!m_btnOk->isEnabled())
        return;
    guarded([this] {
        ClientDataSet &source = *m_dataSet;
        if (m_targetDataSet) {
            ClientDataSet &target = *m_targetDataSet;
            // Only a target in browse or inactive state is put into edit; a target that is already
            // inserting or editing keeps its state.
            if (target.state() == DataSetState::Browse || target.state() == DataSetState::Inactive)
                target.edit();
            // Writes the source's text form, or a null value when the source is null. It writes
            // only when the text or the null state differs, so unchanged target fields are not
            // touched.
            auto copy = [&](const QString &targetField, const QString &sourceField) {
                const QVariant value = source.value(sourceField);
                const QVariant text = value.isNull() ? QVariant() : QVariant(source.asString(sourceField));
                if (target.asString(targetField) != source.asString(sourceField)
                    || target.isNull(targetField) != value.isNull())
                    target.setValue(targetField, text);
            };
            if (!m_targetFields.isEmpty()) {
                // The two lists pair by position, and a missing or blank source entry falls back
                // to the target name. Example: targets "KHID;aKHMC" with sources "ID" copy ID into
                // KHID and aKHMC into aKHMC.
                const QStringList targets = m_targetFields.split(QLatin1Char(';'));
                const QStringList sources = m_sourceFields.split(QLatin1Char(';'));
                for (int i = 0; i < targets.size(); ++i) {
                    const QString t = targets.at(i).trimmed();
                    if (t.isEmpty())
                        continue;
                    const QString s =
                        i < sources.size() && !sources.at(i).trimmed().isEmpty() ? sources.at(i).trimmed() : t;
                    copy(t, s);
                }
            } else {
                // Without a target list, every writable data field of the target whose name also
                // exists in the source is copied.
                for (int i = 0; i < target.fieldCount(); ++i) {
                    const Field &field = target.field(i);
                    if (field.kind != FieldKind::Data || field.readOnly || source.fieldIndex(field.name) < 0)
                        continue;
                    copy(field.name, field.name);
                }
            }
        }
        // Each result is set only when the source has that field; otherwise it keeps its previous
        // value.
        if (source.fieldIndex(QStringLiteral("ID")) >= 0)
            m_resultId = source.value(QStringLiteral("ID"));
        if (source.fieldIndex(QStringLiteral("MC")) >= 0)
            m_resultName = source.asString(QStringLiteral("MC"));
        if (source.fieldIndex(QStringLiteral("BH")) >= 0)
            m_resultCode = source.asString(QStringLiteral("BH"));
        // Inside guarded, a failure in any step above skips accept, so the window stays open.
        accept();
    });
}

// OK is enabled only for an active, non-empty dataset. This runs after opening, after an edit
// window closes and after a delete.
void TfrmComHelp::dsAfterOpen(ClientDataSet &dataSet) { m_btnOk->setEnabled(dataSet.isActive() && !dataSet.isEmpty()); }

void TfrmComHelp::dsAfterScroll(ClientDataSet &) {}

// The mode strings "A" and "M" are passed unchanged to the edit window's setMode.
void TfrmComHelp::btnNewClick() { LoadEditForm(QStringLiteral("A")); }

void TfrmComHelp::btnModifyClick() { LoadEditForm(QStringLiteral("M")); }

void TfrmComHelp::LoadEditForm(const QString &mode)
{
    // Without a factory, or when the factory returns nothing, add and modify do nothing.
    if (!m_editForm)
        return;
    std::unique_ptr<TfrmComEdit> form = m_editForm();
    if (!form)
        return;
    // The edit window works on the grid's own dataset.
    form->setDataSet(m_dataSet);
    form->setMode(mode);
    m_context.windows->exec(*form);
    // The edit window is freed as soon as it closes, before the OK state and focus are refreshed.
    form.reset();
    dsAfterOpen(*m_dataSet);
    focusCodeBox();
}

void TfrmComHelp::btnDelClick()
{
    if (!m_dataSet->isActive() || m_dataSet->isEmpty())
        return;
    const MessageButton answer =
        m_context.messages->question(QStringLiteral("确定要删除此项资料吗?"), QStringLiteral("资料删除"),
                                     MessageButton::Yes | MessageButton::No, MessageButton::No);
    if (answer != MessageButton::Yes)
        return;
    guarded([this] {
        // Removes the current row locally, then sends the change; the applyUpdates result is
        // discarded.
        m_dataSet->remove();
        // Rows the server refuses go through the dataset's reconcile handling.
        static_cast<void>(m_dataSet->applyUpdates(0));
        dsAfterOpen(*m_dataSet);
    });
}

void TfrmComHelp::DBGrid1DblClick() { btnOkClick(); }

void TfrmComHelp::done(int result)
{
    // Only a window that went through FormShow restores the handlers and closes the dataset, and
    // it does so once per opening.
    if (m_shown) {
        m_shown = false;
        restoreEvents();
        m_dataSet->close();
    }
    QDialog::done(result);
}

}  // namespace zq::client
