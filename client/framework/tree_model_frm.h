#pragma once
// TTreeModelFrm, the tree maintenance window: a hierarchical code table (item types, code lists,
// departments, regions) edited with the data-aware tree on the left and, on the right, a page
// "列表" (a read-only grid of the rows) and a page "详细资料" (the subclass's boxes for one row).
//
//   class TItemTypeFrm : public TTreeModelFrm {
//   public:
//       explicit TItemTypeFrm(const UiContext &ui) : TTreeModelFrm(ui) {
//           setWindowTitle(QStringLiteral("货品类别"));
//           setTreeFields({.KeyField = "ItemType", .UpKeyField = "ParentCode",
//                          .DisplayFields = "TypeName", .SortField = "TypeName"});
//           grid()->setColumns({...});
//           m_name = addField(QStringLiteral("类型名称"), new QLineEdit, QStringLiteral("TypeName"));
//           setDataSet(&m_types);                   // the window's own dataset on pItemType
//       }
//       void dsOnNewRecord(ClientDataSet &ds) override { ... defaults ... }
//       void dsBeforePost(ClientDataSet &ds) override { if (RequireField(ds, "TypeName", m_name)) throw AbortOperation(); }
//   };
//
// Tool bar: "编辑", "增加" (Ctrl+N), "保存" (Ctrl+S), "取消", "删除" (Ctrl+D), "查找", "过滤", "打印",
// "数据导出" ("导出为Excel", and "导出为SQL文本" when a subclass shows it), a hidden "选中", "返回" (Esc);
// "前条" (Ctrl+Up) and "后条" (Ctrl+Down) have keys only. While a row is being added or edited only
// "保存" and "取消" are enabled; otherwise everything but those two.
//
// Saving posts the row and sends it to the server at once. When the server refuses it, what the
// user typed stays on the detail page in editing (the subclass may put the key back), nothing is
// thrown away and the tree is not changed; "取消" discards it. "删除" refuses a node with children
// ("存在子节点，不能删除！"), otherwise asks "确定要删除吗?" and sends the delete at once; a refused
// delete brings the row back. While a row is being edited the tree keeps its selection
// ("数据处于编辑状态，不能移动节点！") and the list cannot move to another row; "前条" and "后条" do
// nothing then. "返回" with an unsaved row asks "确定要退出吗?": Yes saves and closes (and stays
// when the save is refused), No stays.
//
// Failed requests are shown through the context's Messages; nothing throws out of the window.
#include "client/data/client_dataset.h"
#include "client/framework/db_tree.h"
#include "client/framework/ui_context.h"

#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QFormLayout;
class QKeyEvent;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zq::client {

class DataGrid;
class DataSource;
class KeyPreview;

class TTreeModelFrm : public QDialog {
    Q_OBJECT
public:
    explicit TTreeModelFrm(const UiContext &ui, QWidget *parent = nullptr);
    ~TTreeModelFrm() override;

    // ---- what the window keeps

    // The master dataset: the rows of the tree, the list and the detail page.
    ClientDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet);
    // The table the SQL text export writes out; that export checks only that it is set.
    QString TableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }
    // Which fields the tree reads (key, parent key, caption, sort field).
    void setTreeFields(const TDataInfo &info);
    bool SelectMode() const { return m_selectMode; }
    bool Selected() const { return m_selected; }
    // "选中退出" and "取消退出".
    void SetSelectMode(bool on);

    // ---- the window's parts

    TstDBTree *tree() const { return m_tree; }
    DataGrid *grid() const { return m_grid; }
    QTabWidget *pages() const { return m_pages; }
    QWidget *listPage() const { return m_listPage; }
    QWidget *detailPage() const { return m_detailPage; }
    QFormLayout *detailLayout() const { return m_detailLayout; }
    DataSource *dataSource() const { return m_source; }
    QToolBar *toolBar() const { return m_toolBar; }
    QToolButton *exportButton() const { return m_exportButton; }
    // Adds a labelled box to the detail page bound to a field of the master dataset; the label
    // is its buddy and accessible name. Returns the box.
    template <class Control>
    Control *addField(const QString &label, Control *control, const QString &fieldName)
    {
        addFieldRow(label, control, fieldName);
        return control;
    }

    QAction *aEdit() const { return m_aEdit; }
    QAction *aAdd() const { return m_aAdd; }
    QAction *aSave() const { return m_aSave; }
    QAction *aCancel() const { return m_aCancel; }
    QAction *aDelete() const { return m_aDelete; }
    QAction *aFind() const { return m_aFind; }
    QAction *aFilter() const { return m_aFilter; }
    QAction *aPrint() const { return m_aPrint; }
    QAction *aExportExcel() const { return m_aExportExcel; }
    QAction *aExportSql() const { return m_aExportSql; }
    QAction *aSelect() const { return m_aSelect; }
    QAction *aBack() const { return m_aBack; }
    QAction *aPrior() const { return m_aPrior; }
    QAction *aNext() const { return m_aNext; }

    // Whether the master dataset holds a row being added or edited.
    bool isEditing() const;

    // ---- what subclasses replace

    // The chosen row's values into the subclass's result fields (select mode).
    virtual void GetSearchModalValue();
    // Moves the master dataset to the row of the selected node (nothing for the root).
    virtual void LocateNode();

    virtual void FormShow();
    virtual void aEditExecute();
    virtual void aAddExecute();
    // Posts and sends the row; false when a check or the server refused it (already told).
    virtual bool aSaveExecute();
    virtual void aCancelExecute();
    virtual void aDeleteExecute();
    virtual void aFindExecute();
    virtual void aFilterExecute();
    virtual void aPrintExecute();
    virtual void aBackExecute();
    virtual void aPriorExecute();
    virtual void aNextExecute();
    void exportToSpreadsheet();
    void exportToSqlText();
    // "选中": marks the row as chosen, lets the subclass read it, closes.
    void selectAndClose();

    // The master dataset's events while the window is shown.
    // A new row (after the window appended it): the subclass's defaults.
    virtual void dsOnNewRecord(ClientDataSet &dataSet);
    // An existing row goes into editing.
    virtual void dsBeforeEdit(ClientDataSet &dataSet);
    // The row is about to be posted: the subclass's checks; AbortOperation refuses the post.
    virtual void dsBeforePost(ClientDataSet &dataSet);
    // A row is about to be deleted.
    virtual void dsBeforeDelete(ClientDataSet &dataSet);
    // Sends the master dataset's change log (a delete while isDeleting()); false when the server
    // refused it and the user has been told. The base applies it with no error tolerated.
    virtual bool ApplyChanges(ClientDataSet &dataSet);
    // The key a row added now would take (null: none to offer).
    virtual QVariant NextKey();
    // After a refused save, with the row in editing again: a row that was added takes NextKey()
    // (another workstation may have taken its key meanwhile), an edited row gets back the key it
    // had when its editing began.
    virtual void SaveRefused(ClientDataSet &dataSet, bool wasNew);

    // The row's key when its editing began or it was about to be deleted; null for a row added.
    QVariant rememberedKey() const { return m_rememberedKey; }
    // True while a delete is being sent (ApplyChanges tells a delete from a save by it).
    bool isDeleting() const { return m_deleting; }

    // "字段 [name] 不能为空！" when the dataset has the field and it is empty; focuses `box` and
    // answers true. False when the field is filled (or the dataset has no such field).
    bool RequireField(ClientDataSet &dataSet, const QString &fieldName, QWidget *box);

    // Esc and the window's close box: as "返回".
    void reject() override;
    void done(int result) override;

signals:
    // The row was saved or deleted on the server.
    void saved();

protected:
    const UiContext &context() const { return m_ui; }
    UiContext &context() { return m_ui; }
    // Runs a step: a failed request is shown, an aborted operation just stops.
    bool guarded(const std::function<void()> &step);
    // True when the key was consumed. The window sees every key before its controls do.
    virtual bool FormKeyDown(QKeyEvent &key, QWidget *target);

    void showEvent(QShowEvent *event) override;

private:
    QAction *makeAction(const QString &text, const QKeySequence &key = {});
    void addFieldRow(const QString &label, QWidget *control, const QString &fieldName);
    void attachEvents();
    void detachEvents();
    void updateActions();
    bool treeMayChange(const DbTreeNode *target);
    void onTreeCurrentChanged();
    bool deleteCurrentRow();
    void closeDataSet();

    UiContext m_ui;
    ClientDataSet *m_dataSet = nullptr;
    DataSource *m_source = nullptr;
    QString m_tableName;
    bool m_selectMode = false;
    bool m_selected = false;
    bool m_shown = false;
    bool m_closed = false;
    bool m_saving = false;  // the window itself posts: other posts (a row change) are refused
    bool m_deleting = false;
    QVariant m_rememberedKey;
    DataSetEvents m_savedEvents;
    bool m_eventsTaken = false;
    QString m_registeredCaption;

    QToolBar *m_toolBar = nullptr;
    TstDBTree *m_tree = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_detailPage = nullptr;
    QFormLayout *m_detailLayout = nullptr;
    QWidget *m_lastField = nullptr;
    DataGrid *m_grid = nullptr;
    QToolButton *m_exportButton = nullptr;
    KeyPreview *m_keys = nullptr;

    QAction *m_aEdit = nullptr;
    QAction *m_aAdd = nullptr;
    QAction *m_aSave = nullptr;
    QAction *m_aCancel = nullptr;
    QAction *m_aDelete = nullptr;
    QAction *m_aFind = nullptr;
    QAction *m_aFilter = nullptr;
    QAction *m_aPrint = nullptr;
    QAction *m_aExportExcel = nullptr;
    QAction *m_aExportSql = nullptr;
    QAction *m_aSelect = nullptr;
    QAction *m_aBack = nullptr;
    QAction *m_aPrior = nullptr;
    QAction *m_aNext = nullptr;
};

}  // namespace zq::client
