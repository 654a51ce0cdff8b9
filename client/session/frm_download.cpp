#include "client/session/frm_download.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

TfrmDownLoad::TfrmDownLoad(ClientUpgrade &upgrade, const PublishedBuild &build, QWidget *parent)
    : QDialog(parent), m_upgrade(upgrade), m_build(build)
{
    setWindowTitle(QStringLiteral("版本升级"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_question = new QLabel(QStringLiteral("服务器上有新版本，您需要升级版本吗？"), this);
    m_question->setAlignment(Qt::AlignCenter);
    m_upgradeButton = new QPushButton(QStringLiteral("升级"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(windowTitle());
    m_progress->setRange(0, qMax(1, ClientUpgrade::chunkCount(build.size)));
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    // Enter takes the offer, Escape declines it.
    m_upgradeButton->setDefault(true);
    m_upgradeButton->setAutoDefault(true);
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_upgradeButton);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_question, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    resize(360, 150);

    connect(m_upgradeButton, &QPushButton::clicked, this, &TfrmDownLoad::download);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDownLoad::download()
{
    // The fetch runs on this thread; nothing may be pressed again until it ends.
    m_upgradeButton->setEnabled(false);
    m_cancel->setEnabled(false);
    m_downloaded = m_upgrade.download(m_build, [this](int done, int total) { showProgress(done, total); });
    if (m_downloaded)
        accept();
    else
        reject();
}

void TfrmDownLoad::showProgress(int done, int total)
{
    // A size the publisher did not record leaves the bar busy rather than wrong.
    if (m_progress->maximum() != total)
        m_progress->setMaximum(total);
    m_progress->setValue(done);
    // The window gets no event loop while the file comes in: paint the bar now.
    m_progress->repaint();
}

}  // namespace zq::client
