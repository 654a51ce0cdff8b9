#pragma once
// TfrmComEdit, the record edit window ("基础资料") a list opens to add or change one row of its
// own dataset. It edits that dataset in place (the list shows the edits at once) and sends every
// save to the server straight away.
//
//   class TfrmKhEdit : public TfrmComEdit {          // a subclass adds its boxes and checks
//   public:
//       explicit TfrmKhEdit(UiContext &context) : TfrmComEdit(context) {
//           setObjectName(QStringLiteral("frmKhEdit"));
//           setWindowTitle(QStringLiteral("客户"));
//           setKeyField(QStringLiteral("编号"), QStringLiteral("BH"));
//           addField(QStringLiteral("名称"), new QLineEdit, QStringLiteral("MC"));
//       }
//       void FormShow() override {
//           setTableName(QStringLiteral("KH"));
//           setRequiredFields(QStringLiteral("BH;MC"));
//           TfrmComEdit::FormShow();
//       }
//   };
//   TfrmKhEdit form(context);
//   form.setDataSet(&data.dataSet("Kh"));            // the list's dataset
//   form.setMode(QStringLiteral("A"));                // "A" append, "I" insert, "M" modify
//   context.windows->exec(form);
//
// While shown the window takes over the dataset's new-record, after-insert, before-edit,
// before-post, after-post and scroll events (the list's handlers are saved and given back when
// it closes). A new row gets the next ID of TableName and, when the dataset has "BH", that ID as
// a four-digit code. Posting fills empty numbers with 0 and refuses empty required fields
// ("'名称'未录入, 请继续录入!", focus on the box). "确定" and "新增" check the DuplicateCheck the
// subclass fills, post and apply; "前一"/"后一" ask before leaving unsent changes; "取消" and Esc
// throw every unsent change away.
//
// Keys: Enter moves to the next box, Shift+Enter to the previous; F4 (or Alt+Down) opens the
// picker of a button edit or drops a combo box down; Ctrl+PageUp/PageDown move to the previous
// or next row; every other key pressed with Ctrl alone is swallowed, except copy, cut, paste,
// undo and select all.
//
// Every failure of a request is shown through the context's Messages; nothing throws out of the
// window.
#include "client/framework/field_binding.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <memory>

class QFormLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zq::client {

class ClientDataSet;
class KeyPreview;
struct DataSetEvents;
struct UiContext;

// The check a subclass sets in SetDuplicateValue: a statement that returns a row exactly when
// the value being saved is used by another row, with its parameters bound by name.
struct DuplicateCheckQuery {
    QString label;  // what the message names: label + "不能重复，请重新输入！"
    QString statement;
    QVariantMap params;
    bool isSet() const { return !label.isEmpty() && !statement.isEmpty(); }
};

class TfrmComEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmComEdit() override;

    // The data source the window's boxes are bound to; the opener points it at its dataset.
    DataSource *dataSource() const { return m_source; }
    void setDataSet(ClientDataSet *dataSet);

    QString Mode() const { return m_mode; }
    // Mode and Title set the caption at once (so a runner sees it before the window shows);
    // FormShow sets it again, after a subclass has had its say.
    void setMode(const QString &mode);
    QString Title() const { return m_title; }
    void setTitle(const QString &title);
    QString TableName() const { return m_tableName; }
    void setTableName(const QString &tableName) { m_tableName = tableName; }
    QString RequiredFields() const { return m_requiredFields; }
    void setRequiredFields(const QString &fields) { m_requiredFields = fields; }
    const DuplicateCheckQuery &DuplicateCheck() const { return m_duplicateCheck; }
    void setDuplicateCheck(const DuplicateCheckQuery &check) { m_duplicateCheck = check; }

    // The edited dataset (the key box's) and whether it was open when the window was shown.
    ClientDataSet *DataSet() const { return m_dataSet; }
    bool WasOpen() const { return m_wasOpen; }
    // The last save reached the server without errors.
    bool Applied() const { return m_applied; }
    // "ID", "BH" and "MC" of the row last saved (when the dataset has them).
    QVariant ResultID() const { return m_resultId; }
    QString ResultCode() const { return m_resultCode; }
    QString ResultName() const { return m_resultName; }

    // The window's parts.
    QTabWidget *pageControl() const { return m_pages; }
    QWidget *firstPage() const { return m_firstPage; }
    QFormLayout *firstPageLayout() const { return m_firstLayout; }
    QLineEdit *keyBox() const { return m_keyBox; }
    QPushButton *priorButton() const { return m_btnPrior; }
    QPushButton *nextButton() const { return m_btnNext; }
    QPushButton *insertButton() const { return m_btnInsert; }
    QPushButton *okButton() const { return m_btnOk; }
    QPushButton *cancelButton() const { return m_btnCancel; }

    // Binds the key box ("RzDBEdit_ID", first on the first page) to a field and labels it.
    void setKeyField(const QString &label, const QString &fieldName);
    // Adds a labelled box on the first page bound to a field of the window's data source; the
    // label becomes the box's buddy and accessible name. Returns the box.
    template <class Control>
    Control *addField(const QString &label, Control *control, const QString &fieldName)
    {
        addFieldRow(label, control, fieldName);
        return control;
    }

    // The operations a subclass may replace, in the order the window calls them.
    virtual void FormShow();
    virtual void btnInsert_NewClick();
    virtual void btnOk_NewClick();
    virtual void btnCancel_NewClick();
    // True when the key was consumed.
    virtual bool FormKeyDown(QKeyEvent &key, QWidget *target);
    virtual void FormClose();
    virtual void dsOnNewRecord(ClientDataSet &dataSet);
    virtual void dsAfterInsert(ClientDataSet &dataSet);
    virtual void dsBeforeEdit(ClientDataSet &dataSet);
    virtual void dsBeforePost(ClientDataSet &dataSet);
    virtual void dsAfterPost(ClientDataSet &dataSet);
    virtual void dsBeforeScroll(ClientDataSet &dataSet);
    virtual void dsAfterScroll(ClientDataSet &dataSet);
    virtual void dsAfterApplyUpdates(ClientDataSet &dataSet);
    virtual void sDataChange(const QString &fieldName);
    virtual void MyAfterApplyUpdates();
    virtual QVariant OldValue(const QString &fieldName) const;
    virtual void SetDuplicateValue();
    // Sends the dataset's unsent changes; false when they did not all reach the server (the
    // user has been told: the dataset's reconcile handling, or the subclass). The base applies
    // the change log with no error tolerated; a subclass whose save carries guards of its own
    // (a table number in use, a table occupied meanwhile) sends them in one write instead.
    virtual bool ApplyChanges(ClientDataSet &dataSet);

    // "前一(&B)" and "后一(&N)" (Ctrl+PageUp, Ctrl+PageDown).
    void btnPriorClick();
    void btnNextClick();

    void reject() override;  // Esc and the window's close box cancel, as "取消" does
    void done(int result) override;

protected:
    UiContext &context() const { return m_context; }
    // Runs a step of the window: a failed request is shown, an aborted operation (a check that
    // has told the user already) just stops. False when the step did not finish.
    bool guarded(const std::function<void()> &step);
    // The single value of a statement run on the edited dataset's connection (null without rows).
    QVariant singleValue(const QString &statement, const QVariantMap &params = {}) const;

    void showEvent(QShowEvent *event) override;

private:
    void addFieldRow(const QString &label, QWidget *control, const QString &fieldName);
    void save(bool again);
    void moveRow(bool forward);
    bool isEditing() const;
    void attachEvents();
    void restoreEvents();
    void focusKeyBox();
    void recordOldValues(ClientDataSet &dataSet);
    void updateCaption();

    UiContext &m_context;
    DataSource *m_source;
    QString m_mode = QStringLiteral("M");
    QString m_title;
    QString m_designCaption;
    QString m_madeCaption;
    QString m_tableName;
    QString m_requiredFields;
    DuplicateCheckQuery m_duplicateCheck;
    ClientDataSet *m_dataSet = nullptr;
    bool m_wasOpen = false;
    QVector<QVariant> m_oldValues;
    std::unique_ptr<DataSetEvents> m_savedEvents;
    bool m_applied = false;
    QVariant m_resultId;
    QString m_resultCode;
    QString m_resultName;
    bool m_shown = false;
    QMetaObject::Connection m_dataChangeLink;

    QTabWidget *m_pages;
    QWidget *m_firstPage;
    QFormLayout *m_firstLayout;
    QLabel *m_keyLabel;
    QLineEdit *m_keyBox;
    QWidget *m_lastField;
    QPushButton *m_btnPrior;
    QPushButton *m_btnNext;
    QPushButton *m_btnInsert;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
    KeyPreview *m_keys;
};

}  // namespace zq::client
