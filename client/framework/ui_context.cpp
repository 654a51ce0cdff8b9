#include "client/framework/ui_context.h"

#include <QDialog>
#include <QFileDialog>

namespace zq::client {

int QtWindowRunner::exec(QDialog &dialog) { return dialog.exec(); }

int ScriptedWindowRunner::exec(QDialog &dialog)
{
    m_opened.append(dialog.windowTitle());
    if (m_steps.isEmpty()) {
        ++m_unscripted;
        dialog.reject();
        return QDialog::Rejected;
    }
    const Entry entry = m_steps.takeFirst();
    if (!entry.caption.isNull() && entry.caption != dialog.windowTitle()) {
        ++m_mismatched;
        dialog.reject();
        return QDialog::Rejected;
    }
    // A modal dialog starts with Rejected until something closes it; show() gives the widgets
    // their geometry and focus as exec() would, without entering a nested event loop.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    entry.step(dialog);
    if (dialog.isVisible()) {
        // The step left the window open: a real user would still be looking at it. Treat it as
        // closed by the window's close button, which is what exec() would report eventually.
        dialog.reject();
    }
    return dialog.result();
}

void ScriptedWindowRunner::script(Step step) { m_steps.append({QString(), std::move(step)}); }

void ScriptedWindowRunner::script(const QString &expectedCaption, Step step)
{
    m_steps.append({expectedCaption.isNull() ? QStringLiteral("") : expectedCaption, std::move(step)});
}

int ScriptedWindowRunner::pendingSteps() const { return static_cast<int>(m_steps.size()); }

static QString joinFilters(const QStringList &filters) { return filters.join(QStringLiteral(";;")); }

FileDialogAnswer QtFileDialogs::saveFile(QWidget *parent, const FileDialogRequest &request)
{
    FileDialogAnswer answer;
    answer.selectedFilter = request.selectedFilter;
    QString start = request.directory;
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    answer.path = QFileDialog::getSaveFileName(parent, request.caption, start, joinFilters(request.filters),
                                               &answer.selectedFilter);
    return answer;
}

FileDialogAnswer QtFileDialogs::openFile(QWidget *parent, const FileDialogRequest &request)
{
    FileDialogAnswer answer;
    answer.selectedFilter = request.selectedFilter;
    answer.path = QFileDialog::getOpenFileName(parent, request.caption, request.directory, joinFilters(request.filters),
                                               &answer.selectedFilter);
    return answer;
}

FileDialogAnswer ScriptedFileDialogs::saveFile(QWidget *, const FileDialogRequest &request)
{
    m_requests.append(request);
    return m_answers.isEmpty() ? FileDialogAnswer{} : m_answers.takeFirst();
}

FileDialogAnswer ScriptedFileDialogs::openFile(QWidget *, const FileDialogRequest &request)
{
    m_requests.append(request);
    return m_answers.isEmpty() ? FileDialogAnswer{} : m_answers.takeFirst();
}

}  // namespace zq::client
