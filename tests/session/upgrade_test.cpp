// The verified self-upgrade against the in-process server: the check and its text comparison of
// versions, the offer window, the download in ranges with its progress bar, and the install into
// a temporary program folder with a recording launcher in place of starting a program.
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/session/core/session_records.h"
#include "client/session/core/signature.h"
#include "client/session/frm_download.h"
#include "client/session/upgrade.h"
#include "tests/support/server_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zq::client {
namespace {

// Chinese literals in this file are UTF-8 source text, turned into QString here.
QString u(const char *text) { return QString::fromUtf8(text); }

// A missing or unreadable file reads as empty bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Bytes that differ from position to position, so a chunk put in the wrong place shows.
QByteArray buildBytes(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 977 + seed) & 0xff);
    return bytes;
}

QByteArray sign(const UpgradeSecretKey &key, const UpgradeRelease &release, const QByteArray &bytes)
{
    // signUpgrade reads its input from a device, hence the buffer. A failed signature fails the
    // test and yields empty bytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    const auto signature = signUpgrade(key, release, buffer, &error);
    EXPECT_TRUE(signature) << error.toStdString();
    return signature.value_or(QByteArray());
}

// One call of the launcher.
struct Started {
    QString program;
    QString workingDirectory;
    QByteArray bytesAtStart;  // what the program file held when it was started
};

class RecordingLauncher final : public ProgramLauncher {
public:
    // Records the program with its file's bytes at that moment, then reports succeed, so a test
    // can make starting fail.
    bool start(const QString &program, const QString &workingDirectory) override
    {
        starts.append({program, workingDirectory, readAll(program)});
        return succeed;
    }
    QList<Started> starts;
    bool succeed = true;
};

// The installed program's bytes, which expectProgramUntouched compares against.
const QByteArray kOldProgram = QByteArrayLiteral("\x7f"
                                                 "ELF the program as installed");

class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.ok()) << fx.error().toStdString();
        // A logged-in connection used only to write and clear VersionInfor rows.
        admin = fx.connectLoggedIn();
        ASSERT_TRUE(admin);
        // The chooser runs before anybody logs in: the client is connected, nothing more.
        data.setHost(QStringLiteral("127.0.0.1:%1").arg(fx.port()));
        data.connect();
        data.setMessages(&messages);

        ASSERT_TRUE(programFolder.isValid());
        // Every upgrade path derives from a program file in a temporary folder. That file gets
        // known bytes and programMode, so a later install can be compared against both.
        paths = UpgradePaths::besideProgram(programFolder.filePath(QStringLiteral("ZqClient")));
        ASSERT_TRUE(writeAll(paths.programFile, kOldProgram));
        ASSERT_TRUE(QFile::setPermissions(paths.programFile, programMode));
        // A fresh publisher key pair for each test; only its public half becomes the trusted key
        // file.
        publicKey = generateUpgradeKeyPair(publisherKey);
        QString error;
        ASSERT_TRUE(writeUpgradePublicKeyFile(paths.trustedKeyFile, publicKey, &error)) << error.toStdString();
    }

    // A row of VersionInfor, as a publisher would write it but without going through zqcli.
    void insertRow(const QString &product, const QString &fileName, const QString &version, const QVariant &bytes,
                   const QVariant &size = QVariant())
    {
        // F1 holds the size as a number; a null QVariant leaves the size unrecorded.
        const auto done = admin->execute(
            QStringLiteral("pAccountTemp"),
            QStringLiteral(
                "insert into VersionInfor (sName, sFileName, sVersion, pict, F1) values (:n, :f, :v, :p, :s)"),
            {{QStringLiteral("n"), product},
             {QStringLiteral("f"), fileName},
             {QStringLiteral("v"), version},
             {QStringLiteral("p"), bytes},
             {QStringLiteral("s"), size}});
        ASSERT_TRUE(done.ok) << done.error.toStdString();
    }

    // The program row and its signature row for this product.
    void publish(const QString &version, const QByteArray &bytes, const QByteArray &signature)
    {
        // Program and signature are two rows of the same product and version, told apart by file
        // name.
        insertRow(productName(), kUpgradeProgramFileName, version, bytes, double(bytes.size()));
        insertRow(productName(), kUpgradeSignatureFileName, version, signature, double(signature.size()));
    }

    void publishSigned(const QString &version, const QByteArray &bytes)
    {
        // Signed over product, version and file name as well as the bytes.
        publish(version, bytes, sign(publisherKey, {productName(), version, kUpgradeProgramFileName}, bytes));
    }

    void unpublishAll()
    {
        // An ASSERT in a void helper only leaves the helper; the calling test goes on.
        ASSERT_TRUE(admin->execute(QStringLiteral("pAccountTemp"), QStringLiteral("delete from VersionInfor")).ok);
    }

    QString productName() const { return app.VersionInfo.ProductName(); }

    VerifiedUpgradeCheck makeCheck()
    {
        // The check gets the data module through a function, so a test can give it none.
        return VerifiedUpgradeCheck([this] { return &data; }, windows, app.VersionInfo, paths, launcher);
    }

    // The steps without the offer window: find, download and install.
    ClientUpgrade upgrade() { return ClientUpgrade(data, app.VersionInfo, paths, launcher); }

    // Plays the user in the offer: checks what it says and presses a key.
    void scriptOffer(Qt::Key key, QList<int> *progressSeen = nullptr, int *maximumSeen = nullptr)
    {
        // Captured by value because the script runs later, inside run(), so the pointers must
        // outlive that call. An ASSERT in here only leaves the script.
        windows.script(u("版本升级"), [=](QDialog &dialog) {
            auto *offer = qobject_cast<TfrmDownLoad *>(&dialog);
            ASSERT_NE(offer, nullptr);
            const auto labels = offer->findChildren<QLabel *>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels.first()->text(), u("服务器上有新版本，您需要升级版本吗？"));
            EXPECT_EQ(offer->upgradeButton()->text(), u("升级"));
            EXPECT_EQ(offer->cancelButton()->text(), u("取消"));
            EXPECT_EQ(offer->progressBar()->value(), 0);
            // Connected before the key press, so every bar change made during the download is
            // recorded.
            if (progressSeen)
                QObject::connect(offer->progressBar(), &QProgressBar::valueChanged,
                                 [progressSeen](int value) { progressSeen->append(value); });
            // With focus on the upgrade button, Return presses it, while Escape rejects the
            // dialog.
            offer->upgradeButton()->setFocus();
            QTest::keyClick(offer, key);
            // Read after the key press returns, once the download has set the bar's range.
            if (maximumSeen)
                *maximumSeen = offer->progressBar()->maximum();
        });
    }

    void expectProgramUntouched()
    {
        // Checks for the old bytes, the old mode, no leftover download and no program started.
        EXPECT_EQ(readAll(paths.programFile), kOldProgram);
        EXPECT_EQ(QFileInfo(paths.programFile).permissions(), programMode);
        EXPECT_FALSE(QFileInfo::exists(paths.downloadFile));
        EXPECT_TRUE(launcher.starts.isEmpty());
    }

    zq::test::ServerFixture fx;
    std::unique_ptr<zq::ClientConnection> admin;
    TData data;
    MessageRecorder messages;
    ScriptedWindowRunner windows;
    TNetCardInfo app;
    QTemporaryDir programFolder;
    UpgradePaths paths;
    RecordingLauncher launcher;
    UpgradeSecretKey publisherKey;
    QByteArray publicKey;
    // Read, write and execute for the owner, read and execute for the group, nothing for others.
    // This uncommon mode makes any copying onto the new program visible.
    const QFile::Permissions programMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
};

// ---- the signature

TEST(UpgradeSignature, VerifiesOnlyTheSignedReleaseWithTheSignedBytes)
{
    // Two unrelated key pairs. Each case below changes one input against the signed one.
    UpgradeSecretKey key;
    const QByteArray publicKey = generateUpgradeKeyPair(key);
    UpgradeSecretKey otherKey;
    const QByteArray otherPublicKey = generateUpgradeKeyPair(otherKey);
    const UpgradeRelease release{QStringLiteral("zezeV1.6"), QStringLiteral("V1.7"), QStringLiteral("ZqClient")};
    const QByteArray bytes = buildBytes(200000, 1);
    const QByteArray signature = sign(key, release, bytes);
    ASSERT_EQ(signature.size(), kUpgradeSignatureBytes);

    QByteArray flipped = bytes;
    // Flips one bit of one byte in the file. badSignature flips the lowest bit of one signature
    // byte.
    flipped[123456] = char(flipped[123456] ^ 0x20);
    QByteArray badSignature = signature;
    badSignature[10] = char(badSignature[10] ^ 1);
    struct Case {
        const char *name;
        QByteArray key;
        UpgradeRelease release;
        QByteArray bytes;
        QByteArray signature;
        bool verifies;
    };
    const Case cases[] = {
        {"as signed", publicKey, release, bytes, signature, true},
        {"one bit of the file changed", publicKey, release, flipped, signature, false},
        {"a byte cut off", publicKey, release, bytes.left(bytes.size() - 1), signature, false},
        {"a byte added", publicKey, release, bytes + '\0', signature, false},
        {"another version",
         publicKey,
         {release.productName, QStringLiteral("V1.8"), release.fileName},
         bytes,
         signature,
         false},
        {"for another product",
         publicKey,
         {QStringLiteral("zezeV1.5"), release.version, release.fileName},
         bytes,
         signature,
         false},
        {"another file name",
         publicKey,
         {release.productName, release.version, QStringLiteral("ZqServer")},
         bytes,
         signature,
         false},
        // The texts are framed by their lengths: moving a character across a boundary is no match.
        {"texts shifted",
         publicKey,
         {QStringLiteral("zezeV1.6V"), QStringLiteral("1.7"), release.fileName},
         bytes,
         signature,
         false},
        {"another key", otherPublicKey, release, bytes, signature, false},
        {"a changed signature", publicKey, release, bytes, badSignature, false},
        {"a short signature", publicKey, release, bytes, signature.left(63), false},
        {"no key", QByteArray(), release, bytes, signature, false},
    };
    // Each case reads from a fresh buffer, because verification reads the device through.
    for (const Case &c : cases) {
        QBuffer program;
        program.setData(c.bytes);
        program.open(QIODevice::ReadOnly);
        EXPECT_EQ(verifyUpgrade(c.key, c.release, program, c.signature), c.verifies) << c.name;
    }
}

TEST(UpgradeSignature, KeyFilesHoldOneKeyOfTheRightLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UpgradeSecretKey key;
    const QByteArray publicKey = generateUpgradeKeyPair(key);
    // The key as hex digits, the form the public key file holds.
    const QString hex = QString::fromLatin1(publicKey.toHex());
    struct Case {
        const char *name;
        QString content;
        bool valid;
    };
    const Case cases[] = {
        {"as written", u("# comment\n") + hex + u("\n"), true},
        {"blank lines and blanks around", u("\n  ") + hex + u("  \n\n# end\n"), true},
        {"upper case digits", hex.toUpper(), true},
        {"two keys", hex + u("\n") + hex + u("\n"), false},
        {"too short", hex.left(62), false},
        {"too long", hex + u("00"), false},
        {"not hexadecimal", u("zz") + hex.mid(2), false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        // Each case is written to its own file, named after the case.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeAll(path, c.content.toUtf8()));
        QString error;
        const auto read = readUpgradePublicKeyFile(path, &error);
        EXPECT_EQ(read.has_value(), c.valid) << c.name << ": " << error.toStdString();
        // Only a valid read is compared with the key it came from.
        if (read && c.valid) {
            EXPECT_EQ(*read, publicKey) << c.name;
        }
    }
    QString error;
    // A missing file is refused too.
    EXPECT_FALSE(readUpgradePublicKeyFile(dir.filePath(QStringLiteral("missing")), &error));

    // The secret key comes back only from a file that nobody but its owner may read.
    const QString secretPath = dir.filePath(QStringLiteral("publisher.key"));
    ASSERT_TRUE(writeUpgradeSecretKeyFile(secretPath, key, &error)) << error.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(secretPath).constData(), &status), 0);
    // Only the owner may read or write a newly written secret key file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    UpgradeSecretKey back;
    ASSERT_TRUE(readUpgradeSecretKeyFile(secretPath, back, &error)) << error.toStdString();
    EXPECT_EQ(back.publicKey(), publicKey);
    EXPECT_FALSE(writeUpgradeSecretKeyFile(secretPath, key, &error)) << "an existing key file is never overwritten";
    // With group read added, the file is refused and the error names the mode it wants.
    ASSERT_EQ(::chmod(QFile::encodeName(secretPath).constData(), 0640), 0);
    UpgradeSecretKey refused;
    EXPECT_FALSE(readUpgradeSecretKeyFile(secretPath, refused, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("0600"))) << error.toStdString();
    // A secret key whose halves do not belong together is no key.
    ASSERT_EQ(::chmod(QFile::encodeName(secretPath).constData(), 0600), 0);
    QByteArray text = readAll(secretPath);
    // lastIndexOf from size - 2 skips the trailing newline and finds the newline before the last
    // line. One past it is that line's first digit, and 127 further on is its 128th digit.
    const qsizetype last = text.lastIndexOf('\n', text.size() - 2) + 1 + 127;  // the last hex digit
    // Swapping between '0' and '1' keeps a valid hex digit, so the file still parses and only the
    // key check can refuse it.
    text[last] = text[last] == '0' ? '1' : '0';
    ASSERT_TRUE(writeAll(secretPath, text));
    EXPECT_FALSE(readUpgradeSecretKeyFile(secretPath, refused, &error));
}

// ---- the check

TEST_F(Upgrade, ANewerBuildIsOneWhoseVersionComesAfterOursAsText)
{
    // Versions compare as text. "V1.10" sorts before "V1.6" because '1' < '6' at the fifth
    // character, so it is not newer. The product matches case-insensitively and the file must be
    // the program. The newest of V1.7, V1.9, V1.10 and V1.8 is the greatest text, V1.9.
    struct Row {
        const char *product;
        const char *file;
        const char *version;
    };
    struct Case {
        const char *name;
        std::vector<Row> rows;
        const char *offered;
    };
    const Case cases[] = {
        {"nothing published", {}, nullptr},
        {"a later version", {{"zezeV1.6", "ZqClient", "V1.7"}}, "V1.7"},
        {"V1.10 sorts before V1.6", {{"zezeV1.6", "ZqClient", "V1.10"}}, nullptr},
        {"the same version", {{"zezeV1.6", "ZqClient", "V1.6"}}, nullptr},
        {"an earlier version", {{"zezeV1.6", "ZqClient", "V1.5"}}, nullptr},
        {"the product named in other case", {{"ZEZEV1.6", "ZqClient", "V1.7"}}, "V1.7"},
        {"for the clients of another version", {{"zezeV1.5", "ZqClient", "V1.9"}}, nullptr},
        {"another program", {{"zezeV1.6", "ZqServer", "V1.9"}}, nullptr},
        {"a signature without its program", {{"zezeV1.6", "ZqClient.sig", "V1.7"}}, nullptr},
        {"the newest of several",
         {{"zezeV1.6", "ZqClient", "V1.7"},
          {"zezeV1.6", "ZqClient", "V1.9"},
          {"zezeV1.6", "ZqClient", "V1.10"},
          {"zezeV1.6", "ZqClient", "V1.8"}},
         "V1.9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so rows of earlier cases cannot be found.
        unpublishAll();
        for (const Row &row : c.rows)
            insertRow(u(row.product), u(row.file), u(row.version), QByteArray("x"), 1.0);
        ClientUpgrade check = upgrade();
        const std::optional<PublishedBuild> found = check.findNewerBuild();
        EXPECT_TRUE(check.lastError().isEmpty()) << check.lastError().toStdString();
        if (c.offered) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->version, u(c.offered));
            EXPECT_EQ(found->size, 1);
        } else {
            // The message stream is built only when the expectation fails, that is when found
            // holds a value, so the dereference is reached only then.
            EXPECT_FALSE(found) << found->version.toStdString();
        }
    }
    // Without a running check nothing more is asked of the user.
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
}

TEST_F(Upgrade, NoOfferWithoutANewerBuild)
{
    // V1.10 sorts before the running version as text, so there is no offer and no error.
    insertRow(productName(), kUpgradeProgramFileName, QStringLiteral("V1.10"), buildBytes(10, 0), 10.0);
    VerifiedUpgradeCheck check = makeCheck();
    EXPECT_EQ(check.run(nullptr), UpgradeOutcome::NoUpgrade);
    EXPECT_TRUE(check.lastError().isEmpty()) << check.lastError().toStdString();

    // Before the start-up has a data module there is nobody to ask: no offer either.
    publishSigned(QStringLiteral("V1.7"), buildBytes(10, 0));
    // A null data module gives no offer, even though a signed newer build is published.
    VerifiedUpgradeCheck early([] { return nullptr; }, windows, app.VersionInfo, paths, launcher);
    EXPECT_EQ(early.run(nullptr), UpgradeOutcome::NoUpgrade);
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
    expectProgramUntouched();
}

// ---- the download

TEST_F(Upgrade, TheProgramFileComesInRangesWithTheBarAdvancingOncePerRange)
{
    struct Case {
        const char *name;
        qint64 size;
        bool sizeRecorded;
        int chunks;
    };
    // Without a recorded size, chunkCount is 0 and the total is not known in advance, yet 150000
    // bytes still come in three ranges. Two full ranges plus one byte need a third range for that
    // last byte.
    const Case cases[] = {
        {"less than a range", 10, true, 1},
        {"exactly two ranges", 2 * kUpgradeChunkBytes, true, 2},
        {"part of a third range", 2 * kUpgradeChunkBytes + 1, true, 3},
        {"size not recorded", 150000, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unpublishAll();
        // Using the size as the seed gives each case different contents.
        const QByteArray bytes = buildBytes(c.size, int(c.size));
        insertRow(productName(), kUpgradeProgramFileName, QStringLiteral("V1.7"), bytes,
                  c.sizeRecorded ? QVariant(double(c.size)) : QVariant());
        ClientUpgrade fetch = upgrade();
        const auto build = fetch.findNewerBuild();
        ASSERT_TRUE(build);
        EXPECT_EQ(ClientUpgrade::chunkCount(build->size), c.sizeRecorded ? c.chunks : 0);

        QList<std::pair<int, int>> progress;
        // The callback runs once before the first range and once after each range, hence chunks +
        // 1 calls. For three ranges with a known size it sees (0,3), (1,3), (2,3) and (3,3).
        ASSERT_TRUE(fetch.download(*build, [&](int done, int total) {
            progress.append({done, total});
        })) << fetch.lastError().toStdString();
        EXPECT_EQ(readAll(paths.downloadFile), bytes);
        ASSERT_EQ(progress.size(), c.chunks + 1);
        for (int i = 0; i <= c.chunks; ++i) {
            EXPECT_EQ(progress.at(i).first, i);
            // Known size: the bar's end from the start; unknown: it grows with what came.
            EXPECT_EQ(progress.at(i).second, c.sizeRecorded ? c.chunks : i);
        }
        // Made for its owner alone until it has verified.
        EXPECT_EQ(QFileInfo(paths.downloadFile).permissions()
                      & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
    }
}

TEST_F(Upgrade, ADownloadThatCannotBeWrittenLeavesNothingBehind)
{
    publishSigned(QStringLiteral("V1.7"), buildBytes(1000, 3));
    UpgradePaths blocked = paths;
    // A folder that does not exist, so the download file cannot be created.
    blocked.downloadFile = programFolder.filePath(QStringLiteral("no-such-folder/ZqClient.download"));
    ClientUpgrade fetch(data, app.VersionInfo, blocked, launcher);
    const auto build = fetch.findNewerBuild();
    ASSERT_TRUE(build);
    EXPECT_FALSE(fetch.download(*build));
    EXPECT_FALSE(fetch.lastError().isEmpty());
    // A failed download leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(blocked.downloadFile));
}

// ---- offer, decline, install

TEST_F(Upgrade, DeclinedTheOfferComesAgainAndTakenTheVerifiedBuildIsInstalledAndStarted)
{
    const QByteArray newProgram = buildBytes(150000, 7);
    publishSigned(QStringLiteral("V1.7"), newProgram);
    // The same check object runs twice, showing that a declined offer is not remembered.
    VerifiedUpgradeCheck check = makeCheck();

    scriptOffer(Qt::Key_Escape);
    EXPECT_EQ(check.run(nullptr), UpgradeOutcome::NoUpgrade);
    EXPECT_EQ(windows.openedCaptions(), QStringList{u("版本升级")});
    expectProgramUntouched();

    // The next OK in the chooser offers it again; Enter takes it.
    QList<int> progressSeen;
    int maximumSeen = -1;
    // Return takes the offer. 150000 bytes come in three ranges, so the bar's maximum is 3.
    scriptOffer(Qt::Key_Return, &progressSeen, &maximumSeen);
    EXPECT_EQ(check.run(nullptr), UpgradeOutcome::Installed) << check.lastError().toStdString();
    EXPECT_EQ(windows.openedCaptions(), (QStringList{u("版本升级"), u("版本升级")}));
    EXPECT_EQ(windows.unscripted(), 0);
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_EQ(maximumSeen, 3);
    // No 0 among the values: the bar already starts at 0, and valueChanged fires only on a change.
    EXPECT_EQ(progressSeen, (QList<int>{1, 2, 3}));

    EXPECT_EQ(readAll(paths.programFile), newProgram);
    // The replaced program keeps the old file's mode.
    EXPECT_EQ(QFileInfo(paths.programFile).permissions(), programMode);
    EXPECT_FALSE(QFileInfo::exists(paths.downloadFile));
    ASSERT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(launcher.starts.first().program, paths.programFile);
    // Started from the program's own folder.
    EXPECT_EQ(launcher.starts.first().workingDirectory, QFileInfo(paths.programFile).absolutePath());
    EXPECT_EQ(launcher.starts.first().bytesAtStart, newProgram) << "the new program is in place before it starts";
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(Upgrade, AFileThatDoesNotVerifyIsDeletedAndTheSessionGoesOn)
{
    const QString version = QStringLiteral("V1.7");
    const UpgradeRelease release{productName(), version, kUpgradeProgramFileName};
    const QByteArray bytes = buildBytes(70000, 11);
    QByteArray tampered = bytes;
    tampered[65000] = char(tampered[65000] ^ 0x01);
    UpgradeSecretKey strangerKey;
    generateUpgradeKeyPair(strangerKey);
    // A build the publisher really signed, for the clients of V1.5, as V1.6.
    const QByteArray olderSignature =
        sign(publisherKey, {QStringLiteral("zezeV1.5"), QStringLiteral("V1.6"), kUpgradeProgramFileName}, bytes);

    struct Case {
        const char *name;
        std::function<void()> publishIt;
        std::function<void()> prepare;
        const char *reason;
    };
    // Each case publishes a build whose offer is accepted but which must not install; the expected
    // reason is looked for in lastError. The older signature is genuine but covers another product
    // and version, so replaying it under this release fails.
    const Case cases[] = {
        {"unsigned", [&] { insertRow(productName(), kUpgradeProgramFileName, version, bytes, double(bytes.size())); },
         [] {}, "not signed"},
        {"tampered after signing", [&] { publish(version, tampered, sign(publisherKey, release, bytes)); }, [] {},
         "does not verify"},
        {"signed by somebody else", [&] { publish(version, bytes, sign(strangerKey, release, bytes)); }, [] {},
         "does not verify"},
        {"an older signed build replayed", [&] { publish(version, bytes, olderSignature); }, [] {}, "does not verify"},
        {"a signature of the wrong length",
         [&] { publish(version, bytes, sign(publisherKey, release, bytes).left(40)); }, [] {}, "malformed"},
        {"no trusted key installed", [&] { publishSigned(version, bytes); },
         [&] { QFile::remove(paths.trustedKeyFile); }, "no trusted publisher key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unpublishAll();
        c.publishIt();
        // prepare runs after publishing. The key-file case comes last because the removed file is
        // not restored for later cases.
        c.prepare();
        VerifiedUpgradeCheck check = makeCheck();
        scriptOffer(Qt::Key_Return);
        EXPECT_EQ(check.run(nullptr), UpgradeOutcome::NoUpgrade);
        EXPECT_TRUE(check.lastError().contains(u(c.reason))) << check.lastError().toStdString();
        expectProgramUntouched();
        // The offer was shown and used in every case.
        EXPECT_EQ(windows.pendingSteps(), 0);
    }
    EXPECT_EQ(windows.unscripted(), 0);
    // No message boxes appear; failures reach only lastError.
    EXPECT_TRUE(messages.requests().isEmpty());
}

TEST_F(Upgrade, AVerifiedBuildThatCannotBeStartedStaysInstalledForTheNextStart)
{
    const QByteArray newProgram = buildBytes(5000, 5);
    publishSigned(QStringLiteral("V1.7"), newProgram);
    // Starting fails after the new program is already in place.
    launcher.succeed = false;
    ClientUpgrade steps = upgrade();
    const auto build = steps.findNewerBuild();
    ASSERT_TRUE(build);
    ASSERT_TRUE(steps.download(*build));
    // Install reports failure, yet the new program stays and the download is gone, so the next
    // start runs the new program.
    EXPECT_EQ(steps.install(*build), ClientUpgrade::InstallResult::Failed);
    EXPECT_EQ(readAll(paths.programFile), newProgram);
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(paths.downloadFile));
}

TEST_F(Upgrade, ANewProgramWithoutAnOldFileGetsAProgramsMode)
{
    // No old file is left whose mode could be copied.
    QFile::remove(paths.programFile);
    publishSigned(QStringLiteral("V1.7"), buildBytes(100, 9));
    ClientUpgrade steps = upgrade();
    const auto build = steps.findNewerBuild();
    ASSERT_TRUE(build);
    ASSERT_TRUE(steps.download(*build));
    ASSERT_EQ(steps.install(*build), ClientUpgrade::InstallResult::Installed) << steps.lastError().toStdString();
    // The new program is still made executable.
    EXPECT_TRUE(QFileInfo(paths.programFile).isExecutable());
}

}  // namespace
}  // namespace zq::client
