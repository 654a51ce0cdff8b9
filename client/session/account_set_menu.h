#pragma once
// What the account-set chooser of the start-up and the account-set manager share: the registry's
// rows (provider "dspAccounts", every row at once) and the "帐套管理" drop-down with its three
// entries "新建帐套...", "删除帐套...." and "修改帐套名称....", also the list's context menu.
//
//   m_accounts = accountRegistry(*context.data);
//   const AccountSetMenu menu = makeAccountSetMenu(this);   // before the list: first in the tab chain
//   menu.offerIn(grid);
//   layout->setMenuBar(menu.toolBar);
#include <memory>

class QAction;
class QToolBar;
class QToolButton;
class QWidget;

namespace zq::client {

class ClientDataSet;
class TData;

std::unique_ptr<ClientDataSet> accountRegistry(TData &data);

struct AccountSetMenu {
    QToolBar *toolBar = nullptr;
    QToolButton *button = nullptr;  // "帐套管理", the drop-down
    QAction *newSet = nullptr;
    QAction *deleteSet = nullptr;
    QAction *rename = nullptr;

    // The entries as the context menu of `list`.
    void offerIn(QWidget *list) const;
};

// The tool bar (owned by `owner`) with the drop-down.
AccountSetMenu makeAccountSetMenu(QWidget *owner);

}  // namespace zq::client
