/*
 * Carries out the client's self-upgrade in three steps on one ClientUpgrade: findNewerBuild()
 * queries the version table through the shared AccountTemp dataset, download() copies the build's
 * program blob range by range into the download file, and install() fetches the signature,
 * verifies the file, gives it the old program's mode, renames it over the program and starts it.
 * Each step clears lastError() when it begins and leaves its reason there on failure.
 * VerifiedUpgradeCheck::run() asks for the data module only when it runs, shows the offer window
 * between the search and the install, and installs only when that window reports a finished
 * download.
 */
#include "client/session/upgrade.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/framework/ui_context.h"
#include "client/session/core/signature.h"
#include "client/session/frm_download.h"
#include "client/session/statements.h"
#include "common/client_connection.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

namespace zq::client {

namespace {

// Both the provider and the table of every blob fetch, so the program file and its signature come
// from rows of the same table, told apart only by sFileName in rowKeys().
const QString kRegistryProvider = QStringLiteral("pAccountTemp");
const QString kVersionTable = QStringLiteral("VersionInfor");
// Joined to the running program's folder by besideProgram(), so the key and the download always
// sit in that folder.
const QString kTrustedKeyFileName = QStringLiteral("ZqUpgrade.pub");
const QString kDownloadFileName = QStringLiteral("ZqClient.download");

// Only program constants and bound values reach the statement; the database compares the
// versions as text, as every client of this product always has.
const QString kNewerBuildStatement = login::kNewerBuilds.sql();

// rwxr-xr-x: what a program file is given when there is none to take the mode from.
constexpr QFile::Permissions kProgramPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::ExeOther;

}  // namespace

// ---- paths and launcher

UpgradePaths UpgradePaths::besideProgram(const QString &programFile)
{
    // absoluteDir() turns a relative program path into a full folder, so the key and download
    // paths stay valid whatever the working directory is.
    const QDir folder = QFileInfo(programFile).absoluteDir();
    return UpgradePaths{programFile, folder.filePath(kTrustedKeyFileName), folder.filePath(kDownloadFileName)};
}

UpgradePaths UpgradePaths::forThisProgram() { return besideProgram(QCoreApplication::applicationFilePath()); }

// Empty argument list; the result only says whether the process could be started, and the detached
// process keeps running after this one exits.
bool DetachedProgramLauncher::start(const QString &program, const QString &workingDirectory)
{
    return QProcess::startDetached(program, {}, workingDirectory);
}

// ---- the steps

ClientUpgrade::ClientUpgrade(TData &data, const TVersionInfo &product, UpgradePaths paths, ProgramLauncher &launcher)
    : m_data(data), m_product(product), m_paths(std::move(paths)), m_launcher(launcher)
{}

// Rounds up, so a partly filled last chunk still counts: 122881 bytes gives (122881 + 61439) /
// 61440 = 3, and exactly 61440 bytes gives 1.
int ClientUpgrade::chunkCount(qint64 size)
{
    // A size of -1 (F1 not recorded) gives 0, which the Progress callback reads as an unknown
    // total.
    if (size <= 0)
        return 0;
    return int((size + kUpgradeChunkBytes - 1) / kUpgradeChunkBytes);
}

// Stores the reason and returns false, so a failing path can end with return fail(...) in one
// statement.
bool ClientUpgrade::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

// Deletes the download as well, so a build that is refused never stays in the program's folder.
ClientUpgrade::InstallResult ClientUpgrade::refuse(const QString &message)
{
    m_lastError = message;
    QFile::remove(m_paths.downloadFile);
    return InstallResult::Refused;
}

// The same three keys pick the program row and the signature row of one build; only the file name
// passed in differs.
QVariantMap ClientUpgrade::rowKeys(const PublishedBuild &build, const QString &fileName) const
{
    return QVariantMap{{QStringLiteral("sName"), m_product.ProductName()},
                       {QStringLiteral("sVersion"), build.version},
                       {QStringLiteral("sFileName"), fileName}};
}

// Reuses the data module's AccountTemp dataset. It is closed before the statement is set and
// closed again on every exit, so other users of that dataset always find it closed.
std::optional<PublishedBuild> ClientUpgrade::findNewerBuild()
{
    m_lastError.clear();
    ClientDataSet &versions = m_data.AccountTemp();
    try {
        versions.close();
        versions.setCommandText(kNewerBuildStatement);
        versions.clearParams();
        versions.setParam(QStringLiteral("product"), m_product.ProductName());
        versions.setParam(QStringLiteral("file"), kUpgradeProgramFileName);
        versions.setParam(QStringLiteral("version"), m_product.Version);
        versions.open();
        std::optional<PublishedBuild> found;
        // The statement orders by version descending, so the first row is the newest build. An
        // empty result gives nothing with lastError() left empty, which is how a caller tells
        // "nothing newer" from a failed query.
        if (!versions.isEmpty()) {
            versions.first();
            PublishedBuild build;
            build.version = versions.asString(QStringLiteral("sVersion"));
            const QVariant size = versions.value(QStringLiteral("F1"));
            if (!size.isNull() && size.toDouble() >= 0)
                build.size = qint64(size.toDouble());
            found = build;
        }
        versions.close();
        return found;
    } catch (const RequestError &e) {
        versions.close();
        m_lastError = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

bool ClientUpgrade::download(const PublishedBuild &build, const Progress &progress)
{
    m_lastError.clear();
    // Only a recorded size can be refused this early; -1 passes, and the loop below checks the
    // bytes that actually arrive.
    if (build.size > kUpgradeMaxProgramBytes)
        return fail(QStringLiteral("the build is larger than any client program"));
    // A leftover (or anything else put there) goes first; the new file is made afresh, so the
    // open never follows a link someone left under that name.
    QFile::remove(m_paths.downloadFile);
    QFile file(m_paths.downloadFile);
    // NewOnly makes the open fail if the file still exists (for instance when the remove above
    // failed), so a leftover file is never reused.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return fail(QStringLiteral("%1: %2").arg(m_paths.downloadFile, file.errorString()));

    // Closes before removing, so the partial file is gone from every failure path inside the loop.
    auto abandon = [&](const QString &message) {
        file.close();
        QFile::remove(m_paths.downloadFile);
        return fail(message);
    };
    const int total = chunkCount(build.size);
    // Reports the start before the first fetch, so the progress window can show 0 of the known
    // total (or 0 of 0).
    if (progress)
        progress(0, total);
    const QVariantMap keys = rowKeys(build, kUpgradeProgramFileName);
    zq::ClientConnection &connection = m_data.cn();
    // Advances by the bytes actually received, so a server that sends shorter ranges still gets
    // asked for the right next offset.
    qint64 offset = 0;
    int done = 0;
    // The recorded size only drives the progress bar: the file ends where the server's value
    // ends, and the signature decides whether it is the publisher's.
    for (;;) {
        const zq::BlobResult chunk = connection.fetchBlob(kRegistryProvider, kVersionTable, keys,
                                                          QStringLiteral("pict"), offset, kUpgradeChunkBytes);
        if (!chunk.ok)
            return abandon(chunk.error);
        // Null at offset 0 means the row has no program file at all. A null after some data means
        // the file ended exactly on a chunk boundary.
        if (chunk.value.isNull()) {
            if (offset == 0)
                return abandon(QStringLiteral("the build has no program file"));
            break;
        }
        const QByteArray bytes = chunk.value.toByteArray();
        if (bytes.isEmpty())
            break;
        if (file.write(bytes) != bytes.size())
            return abandon(QStringLiteral("%1: %2").arg(m_paths.downloadFile, file.errorString()));
        offset += bytes.size();
        // Checked against the bytes received, because the recorded size may be missing or wrong.
        if (offset > kUpgradeMaxProgramBytes)
            return abandon(QStringLiteral("the build is larger than any client program"));
        ++done;
        // qMax keeps the total from falling below the done count when F1 understates the size:
        // total 2 after a third chunk is reported as (3, 3).
        if (progress)
            progress(done, qMax(total, done));
        // A short chunk is the last one: a 100000-byte file arrives as 61440 bytes and then 38560
        // bytes, and the loop stops after two fetches.
        if (bytes.size() < kUpgradeChunkBytes)
            break;
    }
    // A write error held back in the buffer shows up here, before the file is closed and reported
    // as complete.
    if (!file.flush())
        return abandon(QStringLiteral("%1: %2").arg(m_paths.downloadFile, file.errorString()));
    file.close();
    return true;
}

// Checks in order: trusted key, signature, verification, then mode, rename and launch. Every
// failure before the file is accepted is Refused and deletes the file; a failure after it verifies
// is Failed.
ClientUpgrade::InstallResult ClientUpgrade::install(const PublishedBuild &build)
{
    m_lastError.clear();
    QString error;
    // The key is read from the file beside the program, never from the server, so a build is only
    // accepted when that key signed it.
    const std::optional<QByteArray> trustedKey = readUpgradePublicKeyFile(m_paths.trustedKeyFile, &error);
    if (!trustedKey)
        return refuse(QStringLiteral("no trusted publisher key: ") + error);

    // One byte more than a signature has, so that a longer value is seen for what it is.
    const zq::BlobResult signature =
        m_data.cn().fetchBlob(kRegistryProvider, kVersionTable, rowKeys(build, kUpgradeSignatureFileName),
                              QStringLiteral("pict"), 0, kUpgradeSignatureBytes + 1);
    if (!signature.ok)
        return refuse(QStringLiteral("the signature cannot be read: ") + signature.error);
    if (signature.value.isNull())
        return refuse(QStringLiteral("the build is not signed"));
    // fetchBlob may return text as well as bytes; a text value, or bytes of any other length than
    // a signature, is refused here.
    if (signature.value.typeId() != QMetaType::QByteArray
        || signature.value.toByteArray().size() != kUpgradeSignatureBytes)
        return refuse(QStringLiteral("the signature is malformed"));

    {
        // The inner block closes the downloaded file before its mode is changed and it is renamed.
        QFile downloaded(m_paths.downloadFile);
        if (!downloaded.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("%1: %2").arg(m_paths.downloadFile, downloaded.errorString()));
        const UpgradeRelease release{m_product.ProductName(), build.version, kUpgradeProgramFileName};
        if (!verifyUpgrade(*trustedKey, release, downloaded, signature.value.toByteArray()))
            return refuse(QStringLiteral("the signature does not verify"));
    }

    // The new program runs like the old one: it takes over the old file's mode.
    const QFileInfo current(m_paths.programFile);
    const QFile::Permissions mode = current.exists() ? current.permissions() : kProgramPermissions;
    // The file has already verified, so losing it here counts as Failed, not Refused.
    if (!QFile::setPermissions(m_paths.downloadFile, mode)) {
        QFile::remove(m_paths.downloadFile);
        m_lastError = QStringLiteral("%1: the mode cannot be set").arg(m_paths.downloadFile);
        return InstallResult::Failed;
    }
    // One rename: whoever starts the program finds either the old file or the new one, never a
    // half-written one. (QFile::rename does not replace an existing file.)
    std::error_code renameError;
    // std::filesystem::rename replaces an existing target; encodeName gives the path in the file
    // system's own encoding.
    std::filesystem::rename(QFile::encodeName(m_paths.downloadFile).toStdString(),
                            QFile::encodeName(m_paths.programFile).toStdString(), renameError);
    if (renameError) {
        QFile::remove(m_paths.downloadFile);
        m_lastError = QStringLiteral("%1: %2").arg(m_paths.programFile, QString::fromStdString(renameError.message()));
        return InstallResult::Failed;
    }
    // Starts in the program's own folder. If the launch fails, the new file stays in place and the
    // result is Failed, so the caller goes on with this run.
    if (!m_launcher.start(m_paths.programFile, current.absolutePath())) {
        // The new program is in place and starts next time; this run goes on meanwhile.
        m_lastError = QStringLiteral("%1 was installed but could not be started").arg(m_paths.programFile);
        return InstallResult::Failed;
    }
    return InstallResult::Installed;
}

// ---- the check

VerifiedUpgradeCheck::VerifiedUpgradeCheck(DataSource data, WindowRunner &windows, const TVersionInfo &product)
    : m_data(std::move(data)), m_windows(windows), m_product(product), m_paths(UpgradePaths::forThisProgram()),
      m_ownLauncher(std::make_unique<DetachedProgramLauncher>()), m_launcher(*m_ownLauncher)
{}

// The caller owns the launcher here and m_ownLauncher stays empty; the launcher must outlive the
// check.
VerifiedUpgradeCheck::VerifiedUpgradeCheck(DataSource data, WindowRunner &windows, const TVersionInfo &product,
                                           UpgradePaths paths, ProgramLauncher &launcher)
    : m_data(std::move(data)), m_windows(windows), m_product(product), m_paths(std::move(paths)), m_launcher(launcher)
{}

VerifiedUpgradeCheck::~VerifiedUpgradeCheck() = default;

// Runs the three steps for one press of OK. Every result other than a started install comes back
// as NoUpgrade, with the reason in lastError().
UpgradeOutcome VerifiedUpgradeCheck::run(QWidget *parent)
{
    m_lastError.clear();
    // The source is asked at each run, so a module made after this check was built is still found;
    // a missing source or a null module ends the check.
    TData *data = m_data ? m_data() : nullptr;
    if (!data) {
        m_lastError = QStringLiteral("no data module to look for a newer build with");
        return UpgradeOutcome::NoUpgrade;
    }
    ClientUpgrade upgrade(*data, m_product, m_paths, m_launcher);
    const std::optional<PublishedBuild> build = upgrade.findNewerBuild();
    // Covers both "nothing newer" and a failed query; only lastError() tells them apart.
    if (!build) {
        m_lastError = upgrade.lastError();
        return UpgradeOutcome::NoUpgrade;
    }
    // The offer window works on this ClientUpgrade and this build. If the user declines or the
    // download fails, downloaded() is false and nothing is installed.
    TfrmDownLoad offer(upgrade, *build, parent);
    m_windows.exec(offer);
    if (!offer.downloaded()) {
        m_lastError = upgrade.lastError();
        return UpgradeOutcome::NoUpgrade;
    }
    // Refused and Failed both map to NoUpgrade, so the start-up goes on with the running program.
    const ClientUpgrade::InstallResult installed = upgrade.install(*build);
    m_lastError = upgrade.lastError();
    return installed == ClientUpgrade::InstallResult::Installed ? UpgradeOutcome::Installed : UpgradeOutcome::NoUpgrade;
}

}  // namespace zq::client
