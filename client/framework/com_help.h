#pragma once
// TfrmComHelp, the lookup window: search a table by what is typed into "编号" and "名称", pick a
// row in the grid and copy its values into another dataset (the chosen dish into a bill line,
// the chosen customer into a document). Add, modify and delete open the subclass's edit window
// on the grid's rows.
//
//   TfrmComHelp lookup(context, &data.dataSet("KhHelp"));    // the base lists customers
//   lookup.setTargetDataSet(&document);
//   lookup.setTargetFields(QStringLiteral("KHID;aKHMC"));     // pairs with the source fields;
//   lookup.setSourceFields(QStringLiteral("ID;MC"));          // an empty source: the same name
//   if (context.windows->exec(lookup) == QDialog::Accepted) ... lookup.ResultID() ...
//
// Find ("查找", or Enter in a search box) builds Filter from GetFilter() and every plain edit
// or combo box whose hint names a field: " and FIELD like :p" with the typed text followed by
// "%" (and preceded by "%" when the hint starts with "%"), the text bound as a parameter; then
// OpenDataSet(). The base's OpenData lists the customers that are not closed (KH with its
// region's name as aDQMC and the open balance QMJE − YXJE as aSJJE), ordered by code.
//
// Keys: Ctrl+Enter and Shift+Enter move to the next and previous control; PageUp, PageDown,
// Home, End, Up and Down move the grid wherever the focus is; Ctrl+Left/Right scroll the grid
// sideways and leave the focus where it is.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace zq::client {

class ClientDataSet;
class DataGrid;
class KeyPreview;
class TfrmComEdit;
struct DataSetEvents;
struct UiContext;

class TfrmComHelp : public QDialog {
    Q_OBJECT
public:
    // `dataSet` is the grid's (it must outlive the window).
    TfrmComHelp(UiContext &context, ClientDataSet *dataSet, QWidget *parent = nullptr);
    ~TfrmComHelp() override;

    ClientDataSet *DataSet() const { return m_dataSet; }
    bool WasOpen() const { return m_wasOpen; }

    // The edit window that add and modify open: made anew each time, freed after it closes.
    using EditFormFactory = std::function<std::unique_ptr<TfrmComEdit>()>;
    void setEditForm(EditFormFactory factory) { m_editForm = std::move(factory); }

    ClientDataSet *TargetDataSet() const { return m_targetDataSet; }
    void setTargetDataSet(ClientDataSet *dataSet) { m_targetDataSet = dataSet; }
    QString TargetFields() const { return m_targetFields; }
    void setTargetFields(const QString &fields) { m_targetFields = fields; }
    QString SourceFields() const { return m_sourceFields; }
    void setSourceFields(const QString &fields) { m_sourceFields = fields; }
    // The condition built by the last find, and the values it binds.
    QString Filter() const { return m_filter; }
    QVariantMap FilterParams() const { return m_filterParams; }

    QVariant ResultID() const { return m_resultId; }
    QString ResultCode() const { return m_resultCode; }
    QString ResultName() const { return m_resultName; }

    DataGrid *grid() const { return m_grid; }
    QLineEdit *codeBox() const { return m_code; }
    QLineEdit *nameBox() const { return m_name; }
    QPushButton *findButton() const { return m_btnFind; }
    QPushButton *okButton() const { return m_btnOk; }
    QPushButton *cancelButton() const { return m_btnCancel; }
    QPushButton *newButton() const { return m_btnNew; }
    QPushButton *modifyButton() const { return m_btnModify; }
    QPushButton *deleteButton() const { return m_btnDel; }

    // The operations a subclass may replace, in the order the window declares them.
    virtual void OpenDataSet();
    virtual void OpenData();
    virtual void SetParam();
    virtual void btnDelClick();
    virtual void FormShow();
    // True when the key was consumed.
    virtual bool FormKeyDown(QKeyEvent &key, QWidget *target);
    virtual void SetFilter();
    virtual bool SetFilter_KeyDown(QKeyEvent &key, QWidget *target);
    virtual QString GetFilter();
    virtual void btnOkClick();
    virtual void dsAfterOpen(ClientDataSet &dataSet);
    virtual void dsAfterScroll(ClientDataSet &dataSet);
    virtual void btnNewClick();
    virtual void btnModifyClick();
    virtual void LoadEditForm(const QString &mode);
    virtual void DBGrid1DblClick();

    void done(int result) override;

    // A search box that handles its own keys: Enter in it does not run the find.
    static void keepOwnKeys(QWidget *box);

protected:
    UiContext &context() const { return m_context; }
    // Runs a step: a failed request is shown, an aborted one just stops.
    bool guarded(const std::function<void()> &step);
    void showEvent(QShowEvent *event) override;

private:
    void attachEvents();
    void restoreEvents();
    void placeWindow();
    void focusCodeBox();

    UiContext &m_context;
    ClientDataSet *m_dataSet;
    bool m_wasOpen = false;
    bool m_shown = false;
    EditFormFactory m_editForm;
    ClientDataSet *m_targetDataSet = nullptr;
    QString m_targetFields;
    QString m_sourceFields;
    QString m_filter;
    QVariantMap m_filterParams;
    QVariant m_resultId;
    QString m_resultCode;
    QString m_resultName;
    std::unique_ptr<DataSetEvents> m_savedEvents;

    QLineEdit *m_code;
    QLineEdit *m_name;
    QPushButton *m_btnFind;
    DataGrid *m_grid;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
    QPushButton *m_btnNew;
    QPushButton *m_btnModify;
    QPushButton *m_btnDel;
    QPushButton *m_btnLayout;
    KeyPreview *m_keys;
};

}  // namespace zq::client
