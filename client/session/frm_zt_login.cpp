/*
 * Builds the account-set chooser. The constructor connects to the configured server and opens the
 * account registry, and enables OK only when both worked. The table view and the model keep one
 * current row by following each other. A row picked in the view becomes the model's current row,
 * and a model change moves the view's selection; each side checks first, so the pair does not
 * loop. confirm runs the optional upgrade check, copies the current row's code and name into the
 * application record and accepts.
 */
#include "client/session/frm_zt_login.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/table_model.h"
#include "client/framework/ui_context.h"
#include "client/session/account_set_menu.h"
#include "client/session/client_folder.h"
#include "client/session/core/session_records.h"
#include "client/session/edit_zt.h"
#include "client/session/enter_moves_focus.h"
#include "client/session/server_connection.h"
#include "client/session/upgrade_check.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kAccountNo = QStringLiteral("AccountNo");
const QString kAccountName = QStringLiteral("AccountName");

}  // namespace

TfrmZTLogin::TfrmZTLogin(UiContext &context, const ClientFolder &folder, UpgradeCheck *upgrade,
                         const std::function<QString()> &workstationName, int connectTimeoutMs, QWidget *parent)
    : QDialog(parent), m_context(context), m_upgrade(upgrade)
{
    setObjectName(QStringLiteral("frmZTLogin"));
    setWindowTitle(context.app->VersionInfo.FullTitle());
    resize(460, 320);

    m_accounts = accountRegistry(*context.data);
    // Before the list, so that Enter in the list goes on to the buttons, not to the drop-down.
    const AccountSetMenu menu = makeAccountSetMenu(this);
    m_management = menu.button;
    m_new = menu.newSet;
    m_delete = menu.deleteSet;
    m_rename = menu.rename;

    m_model = new DataSetTableModel(
        m_accounts.get(), {{kAccountNo, QStringLiteral("帐套编码")}, {kAccountName, QStringLiteral("帐套名称")}}, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdAccounts"));
    m_grid->setAccessibleName(QStringLiteral("帐套"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 120);
    menu.offerIn(m_grid);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu.toolBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TfrmZTLogin::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QAction::triggered, this, &TfrmZTLogin::rename);
    // Double click accepts only while OK is enabled, so a list that failed to open cannot be
    // confirmed this way.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && m_ok->isEnabled())
            confirm();
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Skips when the model is already on that row, which stops the change coming back
                // from followCurrentRow from repeating.
                if (current.isValid() && current.row() != m_model->currentRow())
                    m_model->setCurrentRow(current.row());
            });
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &TfrmZTLogin::followCurrentRow);
    enterMovesFocus(this);

    m_ready = connectToConfiguredServer(*context.data, folder, *context.messages, workstationName, connectTimeoutMs);
    if (m_ready) {
        // A RequestError while opening the registry marks the window as not ready instead of
        // leaving the constructor.
        try {
            m_accounts->open();
        } catch (const RequestError &) {
            m_ready = false;
        }
    }
    m_ok->setEnabled(m_ready);
}

TfrmZTLogin::~TfrmZTLogin()
{
    // The model goes with the window's children, after the list: detach it first.
    m_model->setDataSet(nullptr);
}

void TfrmZTLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system; only a show the program requests resets
    // the row and focus.
    if (event->spontaneous())
        return;
    if (m_accounts->isActive() && !m_accounts->isEmpty())
        m_accounts->first();
    // Called directly so the view's selection matches the model even when moving to the first row
    // fires no change.
    followCurrentRow(m_model->currentRow());
    m_grid->setFocus(Qt::OtherFocusReason);
}

void TfrmZTLogin::followCurrentRow(int row)
{
    // A negative row leaves the view as it is.
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    if (m_grid->currentIndex().row() != row)
        m_grid->selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmZTLogin::confirm()
{
    // The upgrade result is only recorded; the account is still taken and the dialog accepted, and
    // the caller reads upgradeInstalled.
    if (m_upgrade && m_upgrade->run(this) == UpgradeOutcome::Installed)
        m_upgradeInstalled = true;
    TNetCardInfo &app = *m_context.app;
    // With no open or non-empty list, empty code and name are stored.
    const bool hasRow = m_accounts->isActive() && !m_accounts->isEmpty();
    app.AccountNo = hasRow ? m_accounts->asString(kAccountNo) : QString();
    app.AccountName = hasRow ? m_accounts->asString(kAccountName) : QString();
    accept();
}

void TfrmZTLogin::rename() { renameAccountSet(*m_accounts, *m_context.messages, *m_context.windows, this); }

}  // namespace zq::client
