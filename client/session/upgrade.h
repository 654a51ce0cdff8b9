#pragma once
// The client's self-upgrade: looks in the registry's VersionInfor for a newer build of this
// product, offers it, fetches it in ranges into the program's folder, and installs it only when
// its signature verifies against the publisher key this installation trusts (signature.h).
//
// How a published build sits in VersionInfor (written by `zqcli upgrade-publish`):
//   sName "zeze" + the version it upgrades, sVersion the version it brings,
//   sFileName "ZqClient"      pict = the program file, F1 = its size in bytes
//   sFileName "ZqClient.sig"  pict = the Ed25519 signature of the release (64 bytes)
//
// Installing renames the verified file over the program file (a running program's file may be
// replaced on Linux) and starts the new program through a launcher; the check then reports
// Installed and the start-up ends this run. A file that does not verify, or any file when no
// trusted key is installed, is deleted and the session goes on. Nothing here shows a message:
// the user sees the offer and its progress, and then either the new program or the login.
#include "client/session/core/session_records.h"
#include "client/session/core/signature.h"
#include "client/session/upgrade_check.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zq::client {

class TData;
class WindowRunner;

// The size of the ranges the program file is fetched in.
inline constexpr qint64 kUpgradeChunkBytes = 61440;
// No client build comes near this; a row that does is not taken.
inline constexpr qint64 kUpgradeMaxProgramBytes = qint64(1) << 30;

// Where the upgrade reads and writes on an installation.
struct UpgradePaths {
    QString programFile;     // the program running now, which a verified build replaces
    QString trustedKeyFile;  // the publisher key this installation trusts ("ZqUpgrade.pub")
    QString downloadFile;    // the new build while it is fetched and checked

    // Everything in the folder of the given program: the download beside it, so that installing
    // is one rename on one file system, and the key beside it, installed and guarded with it.
    static UpgradePaths besideProgram(const QString &programFile);
    // besideProgram() of the program that runs (needs the application object).
    static UpgradePaths forThisProgram();
};

// Starts the installed program. The program starts it as a process of its own; tests record.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual bool start(const QString &program, const QString &workingDirectory) = 0;
};

class DetachedProgramLauncher final : public ProgramLauncher {
public:
    bool start(const QString &program, const QString &workingDirectory) override;
};

// A build on the server that this program may take.
struct PublishedBuild {
    QString version;   // sVersion, as stored
    qint64 size = -1;  // bytes, as the publisher recorded them (F1); -1 when not recorded
};

// The upgrade's steps, without windows.
class ClientUpgrade {
public:
    enum class InstallResult {
        Installed,  // verified, renamed over the program and started
        Refused,    // no trusted key, no signature or a bad one: the file is deleted
        Failed,     // verified but not installed or not started (see lastError())
    };
    // (chunks fetched, chunks in all); the total is 0 while the size is not known.
    using Progress = std::function<void(int done, int total)>;

    ClientUpgrade(TData &data, const TVersionInfo &product, UpgradePaths paths, ProgramLauncher &launcher);

    // The newest build published for this product whose version comes after this program's,
    // compared as text by the database ("V1.10" does not come after "V1.6"). Nothing when there
    // is none, or when the server does not answer (the session goes on as without an upgrade).
    std::optional<PublishedBuild> findNewerBuild();

    // Fetches the build's program file range by range into the download file (made anew, open to
    // the owner only). False, with the partial file deleted, when it cannot be fetched or written.
    bool download(const PublishedBuild &build, const Progress &progress = {});

    // Checks the downloaded file and, when it verifies, installs and starts it.
    InstallResult install(const PublishedBuild &build);

    const UpgradePaths &paths() const { return m_paths; }
    // Why the last step did not succeed (for logs of developers and tests; never shown).
    QString lastError() const { return m_lastError; }

    // Chunks of kUpgradeChunkBytes needed for a file of that size (0 for an unknown size).
    static int chunkCount(qint64 size);

private:
    bool fail(const QString &message);
    InstallResult refuse(const QString &message);
    QVariantMap rowKeys(const PublishedBuild &build, const QString &fileName) const;

    TData &m_data;
    TVersionInfo m_product;
    UpgradePaths m_paths;
    ProgramLauncher &m_launcher;
    QString m_lastError;
};

// The check the account-set chooser runs at each OK: finds a newer build, offers it in the
// upgrade window (TfrmDownLoad, through the window runner), and installs it when the user takes
// it and it verifies.
//
// The program hands the check to the start-up before the start-up has made its data module, so
// the check asks for the module only when it runs:
//   std::unique_ptr<StartupSequence> startup;
//   VerifiedUpgradeCheck upgrade([&] { return startup ? startup->data() : nullptr; }, runner);
class VerifiedUpgradeCheck final : public UpgradeCheck {
public:
    // The data module connected to the server at the time of the check; null: no check.
    using DataSource = std::function<TData *()>;

    // The running program's paths and a launcher that really starts the new program.
    VerifiedUpgradeCheck(DataSource data, WindowRunner &windows, const TVersionInfo &product = {});
    // Given paths and launcher (tests: a temporary program folder and a recording launcher).
    VerifiedUpgradeCheck(DataSource data, WindowRunner &windows, const TVersionInfo &product, UpgradePaths paths,
                         ProgramLauncher &launcher);
    ~VerifiedUpgradeCheck() override;

    UpgradeOutcome run(QWidget *parent) override;

    // What the last run did, for tests and developers.
    QString lastError() const { return m_lastError; }

private:
    DataSource m_data;
    WindowRunner &m_windows;
    TVersionInfo m_product;
    UpgradePaths m_paths;
    std::unique_ptr<ProgramLauncher> m_ownLauncher;
    ProgramLauncher &m_launcher;
    QString m_lastError;
};

}  // namespace zq::client
