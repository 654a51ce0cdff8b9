#pragma once
// What every window of the client is handed when it is made: the data module, the message
// service, the runner that shows modal windows, the file-dialog service and the program-wide
// records. Nothing here is a process-wide global, so a test can build several independent
// contexts, script their dialogs and record their messages.
//
// The program fills the context with the real services (QtMessages, QtWindowRunner,
// QtFileDialogs); tests put in a MessageRecorder, a ScriptedWindowRunner and ScriptedFileDialogs.
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace zq::client {

class TData;
class Messages;
class TNetCardInfo;
class TGlobal;
struct SessionUser;
class WindowRunner;
class FileDialogs;

struct UiContext {
    TData *data = nullptr;
    Messages *messages = nullptr;
    WindowRunner *windows = nullptr;
    FileDialogs *files = nullptr;
    TNetCardInfo *app = nullptr;  // window geometry, product identity, chosen account set
    TGlobal *global = nullptr;    // rights and settings, open-window list
    SessionUser *user = nullptr;  // the logged-in user and this workstation
};

// Shows modal windows. Every window the code opens by itself goes through here, so that tests can
// drive it without a nested event loop and without sleeps.
class WindowRunner {
public:
    virtual ~WindowRunner() = default;
    // Shows the dialog modally until it closes; returns its result (QDialog::Accepted,
    // QDialog::Rejected or the code given to done()).
    virtual int exec(QDialog &dialog) = 0;
};

// The real thing: QDialog::exec().
class QtWindowRunner final : public WindowRunner {
public:
    int exec(QDialog &dialog) override;
};

// For tests: each dialog that opens is shown (not modally) and handed to the next scripted step,
// which plays the user (fills inputs, clicks buttons) and closes it. The dialog's result is then
// returned. A step may itself open further dialogs (they take the following steps). A dialog for
// which no step is left is rejected and counted as unscripted. A step registered with a caption
// checks that the dialog's window title is that caption (a mismatch is counted and the dialog
// rejected), so a test notices when a different window opens than it expected.
class ScriptedWindowRunner final : public WindowRunner {
public:
    using Step = std::function<void(QDialog &)>;
    int exec(QDialog &dialog) override;

    void script(Step step);
    void script(const QString &expectedCaption, Step step);

    QStringList openedCaptions() const { return m_opened; }  // window titles, in order
    int unscripted() const { return m_unscripted; }
    int mismatched() const { return m_mismatched; }
    int pendingSteps() const;

private:
    struct Entry {
        QString caption;
        Step step;
    };
    QList<Entry> m_steps;
    QStringList m_opened;
    int m_unscripted = 0;
    int m_mismatched = 0;
};

// Native file dialogs, through an interface tests replace.
struct FileDialogRequest {
    QString caption;
    QString directory;
    QString fileName;        // proposed name
    QStringList filters;     // "Excel文件 (*.xlsx)", ...
    QString selectedFilter;  // the filter offered first
};
struct FileDialogAnswer {
    QString path;            // empty: the user cancelled
    QString selectedFilter;  // the filter (file type) the user picked
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogAnswer saveFile(QWidget *parent, const FileDialogRequest &request) = 0;
    virtual FileDialogAnswer openFile(QWidget *parent, const FileDialogRequest &request) = 0;
};

class QtFileDialogs final : public FileDialogs {
public:
    FileDialogAnswer saveFile(QWidget *parent, const FileDialogRequest &request) override;
    FileDialogAnswer openFile(QWidget *parent, const FileDialogRequest &request) override;
};

// For tests: answers from a queue (an empty queue cancels) and records every request.
class ScriptedFileDialogs final : public FileDialogs {
public:
    FileDialogAnswer saveFile(QWidget *parent, const FileDialogRequest &request) override;
    FileDialogAnswer openFile(QWidget *parent, const FileDialogRequest &request) override;
    void answer(const FileDialogAnswer &answer) { m_answers.append(answer); }
    const QList<FileDialogRequest> &requests() const { return m_requests; }

private:
    QList<FileDialogAnswer> m_answers;
    QList<FileDialogRequest> m_requests;
};

}  // namespace zq::client
