#pragma once
// TfrmComJbzl ("登记表"), the list window every register of the client is made from: one dataset
// of the data module in a read-only grid, a toolbar of actions (open, add, delete, find, filter,
// print, totals, export, exit), an optional category tree on the left and status tabs below.
// It also serves as a selection window: a caller opens any list in select mode and reads back
// the chosen record.
//
//   class TfrmVipList : public TfrmComLbzl {
//   public:
//       explicit TfrmVipList(const UiContext &ui) : TfrmComLbzl(ui) {
//           setObjectName(QStringLiteral("frmVip"));
//           setWindowTitle(QStringLiteral("会员资料"));
//           setTableName(QStringLiteral("VIP"));
//           aDel()->setVisible(true);
//           grid()->setColumns({...});
//           grid()->setDataSet(&ui.data->VIP());
//       }
//       void OpenDataSet() override {
//           DataSet()->setCommandText(QStringLiteral("select * from VIP order by ID"));
//           TfrmComLbzl::OpenDataSet();
//       }
//       void LoadEditForm(const QString &mode) override {
//           setEditForm(std::make_unique<TfrmVipEdit>(context()));
//           TfrmComLbzl::LoadEditForm(mode);
//       }
//       void GetSearchModalValue() override { setResultID(DataSet()->asString("ID")); ... }
//   };
//
//   TfrmVipList list(ui);                      // picking a member
//   list.SetSelectMode(true);
//   ui.windows->exec(list);
//   if (list.Selected() && !list.ResultID().isEmpty()) ...
//
// The base's creation rules (footer sums, size, left panel) run when the window is first shown,
// after the subclass has set its caption, name, table and grid, and before the show rules.
// While shown, the window owns the dataset's new-record and after-scroll handlers; every handler
// the dataset had is given back exactly when the window closes, and the dataset is closed.
//
// Failed requests are shown through the context's Messages; nothing throws out of the window.
#include "client/data/client_dataset.h"
#include "client/framework/ui_context.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QPrinter;
class QTabBar;
class QToolBar;
class QToolButton;

namespace zq::client {

class DataGrid;
class DataSource;
class TData;
class FilterMemory;
class KeyPreview;
class TfrmComEdit;
class TstDBTree;

class TfrmComJbzl : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComJbzl(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmComJbzl() override;

    // ---- what the window keeps

    // The dataset shown, taken from the grid when the window is shown; null before and after.
    ClientDataSet *DataSet() const { return m_dataSet; }
    TfrmComEdit *EditForm() const { return m_editForm.get(); }
    void setEditForm(std::unique_ptr<TfrmComEdit> form);
    QString TableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }
    // The numeric fields the totals sum: empty for all, "A;B;" for those, "EMPTY" for none.
    QString TotalFields() const { return m_totalFields; }
    void setTotalFields(const QString &fields) { m_totalFields = fields; }
    bool SelectMode() const { return m_selectMode; }
    bool Selected() const { return m_selected; }
    QString ResultID() const { return m_resultId; }
    QString ResultName() const { return m_resultName; }
    // The dataset's handlers as they were when the window was shown.
    const DataSetEvents &SavedEvents() const { return m_savedEvents; }

    // An action stays disabled while its lock mark is not 0 (SetButton).
    void setActionLock(QAction *action, int mark);
    int actionLock(QAction *action) const;

    // Shows the select button "选中退出" and names the exit button "取消退出".
    void SetSelectMode(bool on);
    // The select button: marks the record as chosen, lets the subclass read it, closes.
    void selectAndClose();

    // "导出为Excel" and "导出为SQL文本".
    void exportToSpreadsheet();
    void exportToSqlText();

    // The filter memory the filter action uses (the program-wide one unless set).
    void setFilterMemory(FilterMemory *memory) { m_filterMemory = memory; }
    // The printer the print preview paints on (a PDF printer in tests); null: this machine's.
    void setPreviewPrinter(QPrinter *printer) { m_previewPrinter = printer; }

    // ---- the window's parts

    DataGrid *grid() const { return m_grid; }
    TstDBTree *tree() const { return m_tree; }
    QWidget *leftPanel() const { return m_leftPanel; }
    QLabel *leftPanelHeader() const { return m_leftHeader; }
    QLabel *banner() const { return m_banner; }
    QTabBar *statusTabs() const { return m_statusTabs; }
    QToolBar *toolBar() const { return m_toolBar; }
    // The toolbar button of an action (null for actions without one).
    QToolButton *toolButton(QAction *action) const;
    QToolButton *exportButton() const { return m_exportButton; }

    QAction *aModify() const { return m_aModify; }
    QAction *aNew() const { return m_aNew; }
    QAction *aDel() const { return m_aDel; }
    QAction *aSearch() const { return m_aSearch; }
    QAction *aAll() const { return m_aAll; }
    QAction *aPrint() const { return m_aPrint; }
    QAction *aTotal() const { return m_aTotal; }
    QAction *aExit() const { return m_aExit; }
    QAction *aPreview() const { return m_aPreview; }
    QAction *aRefresh() const { return m_aRefresh; }
    QAction *aPrinterSetup() const { return m_aPrinterSetup; }
    QAction *aSetColumn() const { return m_aSetColumn; }
    QAction *aSetSort() const { return m_aSetSort; }
    QAction *aExportExcel() const { return m_aExportExcel; }
    QAction *aExportSql() const { return m_aExportSql; }
    QAction *aSelect() const { return m_aSelect; }

    // ---- what subclasses replace, in the order the window knows them

    virtual void SetTreeParam();
    virtual void FormClose();
    virtual void SetButton();
    // Shows EditForm modally in the mode ("A", "I" or "M"), frees it, then SetButton.
    virtual void LoadEditForm(const QString &mode);
    virtual void FormCreate();
    virtual void dsOnNewRecord(ClientDataSet &dataSet);
    virtual void dsAfterScroll(ClientDataSet &dataSet);
    // The grid's data changed: `fieldName` is the field written, empty for the whole row.
    virtual void sDataChange(const QString &fieldName);
    virtual void OpenDataSet();
    virtual void FormShow();
    virtual void aPreviewExecute();
    virtual void aPrintExecute();
    virtual void aPrinterSetupExecute();
    virtual void aExitExecute();
    virtual void aNewExecute();
    virtual void aModifyExecute();
    virtual void aDelExecute();
    virtual void aTotalExecute();
    virtual void aRefreshExecute();
    virtual void aSearchExecute();
    virtual void aAllExecute();
    virtual void FormActivate();
    virtual void aSetColumnExecute();
    virtual void aSetSortExecute();
    virtual void FormResize();
    // True when the key was consumed. The window sees every key before its controls do.
    virtual bool FormKeyDown(QKeyEvent &key, QWidget *target);
    virtual void GetSearchModalValue();
    virtual void TreeNodeSelected(bool all);

    void done(int result) override;

protected:
    const UiContext &context() const { return m_ui; }
    UiContext &context() { return m_ui; }
    void setResultID(const QString &id) { m_resultId = id; }
    void setResultName(const QString &name) { m_resultName = name; }
    // Runs a step: a failed request is shown, an aborted operation just stops. False when the
    // step did not finish.
    bool guarded(const std::function<void()> &step);
    // A box with just the text and OK, as the program's plain messages are.
    void showMessage(const QString &text);
    // The delete's checks: "请选择左边网格内一条记录！" without a row, then the question
    // "确定要删除此项资料吗?". True when the current row is to be deleted.
    bool confirmDelete();

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAction *makeAction(const QString &text, const QString &toolbarText = {});
    bool runActionKey(QAction *action);
    bool gridHasFocus() const;
    void scrollGridColumns(int step);
    void onTreeClicked(const QModelIndex &index);
    void onGridDoubleClicked(const QModelIndex &index);
    // Gives the dataset back as it was before the window was shown; safe to call twice.
    void handBack();

    UiContext m_ui;
    ClientDataSet *m_dataSet = nullptr;
    std::unique_ptr<TfrmComEdit> m_editForm;
    QString m_tableName;
    QString m_totalFields;
    bool m_selectMode = false;
    bool m_selected = false;
    QString m_resultId;
    QString m_resultName;
    DataSetEvents m_savedEvents;
    bool m_eventsTaken = false;
    bool m_created = false;
    bool m_closed = false;
    QString m_registeredCaption;
    QHash<QAction *, int> m_locks;
    FilterMemory *m_filterMemory = nullptr;
    QPrinter *m_previewPrinter = nullptr;

    QLabel *m_banner = nullptr;
    QToolBar *m_toolBar = nullptr;
    QWidget *m_leftPanel = nullptr;
    QLabel *m_leftHeader = nullptr;
    TstDBTree *m_tree = nullptr;
    DataGrid *m_grid = nullptr;
    QTabBar *m_statusTabs = nullptr;
    QToolButton *m_exportButton = nullptr;
    DataSource *m_source = nullptr;
    KeyPreview *m_keys = nullptr;

    QAction *m_aModify = nullptr;
    QAction *m_aNew = nullptr;
    QAction *m_aDel = nullptr;
    QAction *m_aSearch = nullptr;
    QAction *m_aAll = nullptr;
    QAction *m_aPrint = nullptr;
    QAction *m_aTotal = nullptr;
    QAction *m_aExit = nullptr;
    QAction *m_aPreview = nullptr;
    QAction *m_aRefresh = nullptr;
    QAction *m_aPrinterSetup = nullptr;
    QAction *m_aSetColumn = nullptr;
    QAction *m_aSetSort = nullptr;
    QAction *m_aExportExcel = nullptr;
    QAction *m_aExportSql = nullptr;
    QAction *m_aSelect = nullptr;
};

// The variant the member, reservation, customer and supplier lists are made from: its open
// button reads "编辑", and it has an inert " 列表 " button and "资料列表(&I)" entry.
class TfrmComLbzl : public TfrmComJbzl {
    Q_OBJECT
public:
    explicit TfrmComLbzl(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmComLbzl() override;

    QAction *aList() const { return m_aList; }

private:
    QAction *m_aList = nullptr;
};

// The text of the totals box over a dataset's rows: "总记录数 : N", then for each column of the
// grid that shows a stored numeric field (and is not left out by `totalFields`) two line breaks,
// the column's title, " : " and the field's sum in the dataset's numeric format. Fetches every row.
QString listTotalsText(const DataGrid &grid, ClientDataSet &dataSet, const QString &totalFields);

// Writes the SQL script of a whole table (its delete and insert statements, one entry a line,
// each ended by CR LF) to `path` in UTF-8. False when the file cannot be written; a table that
// cannot be read gives an empty file.
bool writeTableScript(TData &data, const QString &tableName, const QString &path);

// "导出为SQL文本" once the window has made its own checks: without a table name
// "没有指定数据表的名称,数据不能导出为文本文件！", without rows "没有数据,不能导出！"; otherwise the save
// dialog (the one type "文本文件(*.txt)", the caption as proposed name) and the whole table's script
// under the chosen name with ".txt" appended, always ("生成文件时发生错误，请确保文件路径正确且没被锁定!"
// when it cannot be written).
void exportTableScriptWithDialog(const UiContext &ui, QWidget *parent, const QString &caption, const QString &tableName,
                                 const ClientDataSet *rows);

}  // namespace zq::client
