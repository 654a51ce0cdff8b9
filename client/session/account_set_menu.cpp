/*
 * Builds the account-set registry dataset and the tool bar whose button drops down the three
 * account-set actions. offerIn can attach the same three QAction objects to a list as its context
 * menu. Because both places share these objects, disabling or connecting one action affects the
 * drop-down and the list alike.
 */
#include "client/session/account_set_menu.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace zq::client {

std::unique_ptr<ClientDataSet> accountRegistry(TData &data)
{
    auto accounts =
        std::make_unique<ClientDataSet>(QStringLiteral("Accounts"), &data.cn(), QStringLiteral("dspAccounts"));
    // -1 asks for every row in one packet instead of in portions.
    accounts->setPacketRecords(-1);
    return accounts;
}

AccountSetMenu makeAccountSetMenu(QWidget *owner)
{
    AccountSetMenu menu;
    // Each action is parented to owner, so owner's destruction deletes it. The object names let
    // code look the actions up by name.
    const auto entry = [owner](const QString &text, const char *name) {
        auto *action = new QAction(text, owner);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    menu.newSet = entry(QStringLiteral("新建帐套..."), "mnuNewAccount");
    menu.deleteSet = entry(QStringLiteral("删除帐套...."), "mnuDeleteAccount");
    menu.rename = entry(QStringLiteral("修改帐套名称...."), "mnuRenameAccount");
    auto *dropDown = new QMenu(owner);
    dropDown->addActions({menu.newSet, menu.deleteSet, menu.rename});

    menu.toolBar = new QToolBar(owner);
    menu.button = new QToolButton(menu.toolBar);
    menu.button->setObjectName(QStringLiteral("btnAccountManagement"));
    menu.button->setText(QStringLiteral("帐套管理"));
    menu.button->setAccessibleName(menu.button->text());
    menu.button->setMenu(dropDown);
    // InstantPopup opens the menu on any click, because the button carries no action of its own.
    menu.button->setPopupMode(QToolButton::InstantPopup);
    menu.button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu.toolBar->addWidget(menu.button);

    return menu;
}

void AccountSetMenu::offerIn(QWidget *list) const
{
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    list->addActions({newSet, deleteSet, rename});
}

}  // namespace zq::client
