#pragma once
// The upgrade offer, "版本升级": the question whether to upgrade, "升级" and "取消", and a
// progress bar along the bottom that advances by one for each range of the program file fetched.
// "升级" fetches the build and closes the window accepted when the file is complete; "取消"
// (or Escape) closes it rejected, and so does a fetch that fails.
#include "client/session/upgrade.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zq::client {

class TfrmDownLoad : public QDialog {
    Q_OBJECT
public:
    TfrmDownLoad(ClientUpgrade &upgrade, const PublishedBuild &build, QWidget *parent = nullptr);

    // True once the build is fetched completely (the window then closes accepted).
    bool downloaded() const { return m_downloaded; }

    QPushButton *upgradeButton() const { return m_upgradeButton; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_progress; }

private:
    void download();
    void showProgress(int done, int total);

    ClientUpgrade &m_upgrade;
    PublishedBuild m_build;
    bool m_downloaded = false;
    QLabel *m_question = nullptr;
    QPushButton *m_upgradeButton = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
};

}  // namespace zq::client
