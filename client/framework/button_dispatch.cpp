/*
 * Routes the picker button of a filter or user-window control to the right chooser by the
 * control's object name, and fills combo-box lists from datasets. ButtonClick compares names
 * without regard to case: the department edit opens a tree picker and rebuilds the stored
 * department condition, an employee combo box is refilled through a scratch dataset, and the names
 * in the kind table open a multiple choice. FillDropDown refills a box through the list dataset
 * and keeps the value it shows. Data errors on both paths become messages instead of reaching the
 * caller.
 */
#include "client/framework/button_dispatch.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/field_binding.h"
#include "client/framework/multi_select.h"
#include "client/framework/search_modal.h"
#include "client/framework/ui_context.h"
#include "client/session/core/global.h"
#include "client/session/core/system_function_right.h"

#include <QComboBox>
#include <QLineEdit>

namespace zq::client {

namespace {

// Pairs a control object name with the kind string the multiple-choice dialog loads.
struct SeveralKind {
    const char *editName;
    const char *kind;
};

// ButtonClick scans these in order and stops at the first match, so each name must stay distinct.
constexpr SeveralKind kSeveralKinds[] = {
    {"RzButtonEdit_Stock", "STOCK"}, {"RzButtonEdit_KH", "CUST"},       {"RzButtonEdit_GYS", "GYS"},
    {"RzButtonEdit_VIP", "VIP"},     {"RzDBButtonEdit_Group", "GROUP"}, {"RzButtonEdit_Item", "ITEM"},
};

// The match ignores case, so a control named "rzbuttonedit_kh" still opens the CUST choice.
bool named(const QWidget *control, const char *name)
{
    return control->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Any widget other than a line edit or combo box yields an empty string, which pickDepartment
// treats like no choice.
QString textOf(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentText();
    return {};
}

// A non-editable combo box or any other widget keeps its text unchanged.
void setTextOf(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(control); box && box->isEditable())
        box->setEditText(text);
}

}  // namespace

TProcAllButtonObj::TProcAllButtonObj(UiContext &context) : m_context(context) {}

void TProcAllButtonObj::ButtonClick(QWidget *edit)
{
    if (!edit)
        return;
    // Only DataError is caught here; any other exception passes to the caller.
    try {
        if (named(edit, "RzButtonEdit_Dept")) {
            pickDepartment(edit);
        } else if (named(edit, "EMPLOYEE")) {
            // An "EMPLOYEE" control that is not a combo box is ignored.
            if (auto *box = qobject_cast<QComboBox *>(edit)) {
                ScratchLease query = m_context.data->borrowScratch();
                fillEmployees(*box, *query);
            }
        } else {
            for (const SeveralKind &k : kSeveralKinds) {
                if (named(edit, k.editName)) {
                    pickSeveral(edit, QString::fromLatin1(k.kind));
                    break;
                }
            }
        }
    } catch (const DataError &error) {
        m_context.messages->error(error.message());
    }
}

void TProcAllButtonObj::pickDepartment(QWidget *edit)
{
    // Cleared first, so a cancelled picker, an empty text or "全部" leaves no department filter
    // behind.
    m_departmentCondition.clear();
    TSearchItemTypeFrm picker(m_context, edit->window());
    picker.ConfigureFor(QStringLiteral("depart"));
    picker.setWindowTitle(QStringLiteral("选择部门"));
    // On cancel the edit keeps its previous hint and text, and the condition below is still
    // rebuilt from them.
    if (m_context.windows->exec(picker) == QDialog::Accepted) {
        setControlHint(edit, picker.ResultKey());
        setTextOf(edit, picker.ResultText());
    }
    const QString text = textOf(edit);
    if (text.isEmpty() || text == QStringLiteral("全部"))
        return;
    ScratchLease query = m_context.data->borrowScratch();
    // The hint holds the chosen department ID; if the subtree call returns 4,7,9 the condition
    // becomes " and C.ID in (4,7,9)".
    const QString ids =
        m_context.global->SystemFunctionRight().DepartmentSubtree(controlHint(edit), QStringLiteral("ID"), *query);
    m_departmentCondition = QStringLiteral(" and C.ID in (") + ids + QLatin1Char(')');
}

void TProcAllButtonObj::pickSeveral(QWidget *edit, const QString &kind)
{
    TMultiSelectFrm pick(m_context, edit->window());
    // The current hint preselects the IDs chosen last time.
    pick.setSelectedIDs(controlHint(edit));
    pick.Load(kind);
    // The exec result is not used; Confirmed alone decides whether the choice is taken.
    m_context.windows->exec(pick);
    if (!pick.Confirmed())
        return;
    setTextOf(edit, pick.SelectedNames());
    setControlHint(edit, pick.SelectedIDs());
    if (kind == QLatin1String("GROUP") && m_targetDataSet) {
        // A browsing dataset is put into edit so the two group fields can be written; a row
        // already in edit or insert is written as it stands.
        if (m_targetDataSet->state() == DataSetState::Browse)
            m_targetDataSet->edit();
        m_targetDataSet->setValue(QStringLiteral("gID"), pick.SelectedIDs());
        m_targetDataSet->setValue(QStringLiteral("gName"), pick.SelectedNames());
    }
}

void TProcAllButtonObj::fillEmployees(QComboBox &box, ClientDataSet &query)
{
    QStringList names;
    // The names come from the query the system function rights supply, run on the given dataset,
    // and replace the box's list entirely.
    fillList(names, m_context.global->SystemFunctionRight().EmployeeQuery(), query);
    box.clear();
    box.addItems(names);
}

void TProcAllButtonObj::FillDropDown(QComboBox &box)
{
    if (!m_listDataSet)
        return;
    try {
        if (named(&box, "EMPLOYEE")) {
            fillEmployees(box, *m_listDataSet);
            return;
        }
        QStringList items;
        // The current items are handed to fillDropDown with the box's name; a false return leaves
        // the box untouched.
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        if (!fillDropDown(items, box.objectName(), *m_listDataSet))
            return;
        // The box keeps the value it shows even when the new list lacks it.
        const QString shown = box.currentText();
        box.clear();
        box.addItems(items);
        // For example, if the box showed "箱" and the new list holds it at index 2, index 2 is
        // selected; if the list lacks it, an editable box keeps it as edit text and any other box
        // ends with no selection.
        const int index = box.findText(shown);
        if (index >= 0)
            box.setCurrentIndex(index);
        else if (box.isEditable())
            box.setEditText(shown);
        else
            box.setCurrentIndex(-1);
    } catch (const DataError &error) {
        m_context.messages->error(error.message());
    }
}

// A short-lived dispatcher serves this one box; with no data module the box is left alone.
void fillDropDownFromTmpf(UiContext &context, DbComboBox &box)
{
    if (!context.data)
        return;
    TProcAllButtonObj filler(context);
    filler.setListDataSet(&context.data->Tmpf());
    filler.FillDropDown(box);
}

}  // namespace zq::client
