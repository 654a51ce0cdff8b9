#pragma once
// TProcAllButtonObj: the program-wide dispatcher behind the "..." buttons of report filters and
// the user window, and the filler of data-bound drop-down lists. One instance lives for the
// program run; windows hand it their button edits by component name.
//
//   TProcAllButtonObj buttons(context);
//   connect(deptEdit, &ButtonEdit::pickerRequested, [&] { buttons.ButtonClick(deptEdit); });
//   ... " where 1=1" + buttons.DepartmentCondition() ...
//
// ButtonClick, by the control's object name (any case):
//   RzButtonEdit_Dept   the department tree picker ("选择部门"); the department's ID goes into the
//                       edit's hint and its name into its text; DepartmentCondition becomes
//                       " and C.ID in (ids of it and every department below)" unless the text
//                       is empty or "全部"
//   EMPLOYEE            a combo box: filled with the names of the employees the user may see
//   RzButtonEdit_Stock, RzButtonEdit_KH, RzButtonEdit_GYS, RzButtonEdit_VIP,
//   RzDBButtonEdit_Group, RzButtonEdit_Item
//                       the multiple choice of STOCK, CUST, GYS, VIP, GROUP, ITEM with the hint
//                       as preselection; on OK the text gets the names and the hint the IDs
//                       "(1,3)"; a group choice also goes into TargetDataSet's gID and gName
// FillDropDown fills a box's list as it opens: "EMPLOYEE" with the employees, any other box from
// the code list its name stands for (DW: 计量单位, ...), through ListDataSet.
#include <QString>

class QComboBox;
class QWidget;

namespace zq::client {

class ClientDataSet;
class DbComboBox;
struct UiContext;

class TProcAllButtonObj {
public:
    explicit TProcAllButtonObj(UiContext &context);

    QString DepartmentCondition() const { return m_departmentCondition; }
    void setDepartmentCondition(const QString &condition) { m_departmentCondition = condition; }
    // Receives gID and gName of a group choice.
    ClientDataSet *TargetDataSet() const { return m_targetDataSet; }
    void setTargetDataSet(ClientDataSet *dataSet) { m_targetDataSet = dataSet; }
    // The general dataset drop-down lists are read through; FillDropDown does nothing without it.
    ClientDataSet *ListDataSet() const { return m_listDataSet; }
    void setListDataSet(ClientDataSet *dataSet) { m_listDataSet = dataSet; }

    // Errors of the requests it makes are shown through the context's Messages.
    void ButtonClick(QWidget *edit);
    void FillDropDown(QComboBox &box);

private:
    void pickDepartment(QWidget *edit);
    void pickSeveral(QWidget *edit, const QString &kind);
    void fillEmployees(QComboBox &box, ClientDataSet &query);

    UiContext &m_context;
    QString m_departmentCondition;
    ClientDataSet *m_targetDataSet = nullptr;
    ClientDataSet *m_listDataSet = nullptr;
};

// The fill every data-bound combo box of an edit window gets (control styling): the dispatcher's
// FillDropDown over the data module's Tmpf.
void fillDropDownFromTmpf(UiContext &context, DbComboBox &box);

}  // namespace zq::client
