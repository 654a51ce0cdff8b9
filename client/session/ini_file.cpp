/*
 * Keeps an INI file as a list of text lines and edits it in place. The constructor decodes the
 * file as UTF-8, remembers a byte-order mark and whether it used CRLF line ends, and splits the
 * text into lines without their ends; save writes them back the same way. Every lookup goes
 * through sectionRange, which finds a section's body by scanning for section lines, and
 * parseIniEntry, which splits one line into name and value. writeValue chains reading, writeString
 * and save for callers that change one value.
 */
#include "client/session/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace zq::client {

namespace {

// True for a trimmed line that starts with "[" and has a "]"; the name is the trimmed text up to
// the first "]", so "[ pos_title ] x" gives "pos_title". A "[" line with no "]" is not a section
// line, so parseIniEntry treats it as an entry.
bool isSectionLine(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// Only the first "=" splits: "a = b=c" gives name "a" and value "b=c", while "Welcome" with no "="
// gives name "Welcome" and value "".
bool parseIniEntry(const QString &line, QString *name, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || isSectionLine(trimmed, nullptr))
        return false;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0) {
        *name = trimmed;
        *value = QString();
    } else {
        *name = trimmed.left(equals).trimmed();
        *value = trimmed.mid(equals + 1).trimmed();
    }
    return true;
}

IniFile::IniFile(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_existed = true;
    QByteArray bytes = file.readAll();
    // The mark is removed before decoding and only remembered, so save can put it back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_byteOrderMark = true;
        bytes.remove(0, 3);
    }
    QString text = QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    // A single CRLF anywhere makes save use CRLF for every line; the text is then normalised to
    // "\n" so it splits the same either way.
    if (text.contains(QStringLiteral("\r\n")))
        m_lineEnd = QStringLiteral("\r\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty())
        return;
    // Dropping the final line end stops split from adding an empty last line: "a\nb\n" becomes
    // ["a","b"], and save writes "a\nb\n" again instead of adding a blank line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_lines = text.split(QLatin1Char('\n'));
}

// The first section line whose name matches, ignoring case, starts the body on the next line, and
// the next section line of any name ends it; a later section with the same name is never reached.
// For lines "[a]", "x=1", "[b]" and section "a" the range is [1, 2).
IniFile::Range IniFile::sectionRange(const QString &section) const
{
    Range range;
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (!isSectionLine(m_lines[i].trimmed(), &name))
            continue;
        if (range.first >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(name, section))
            range.first = i + 1;
    }
    if (range.first >= 0)
        range.end = int(m_lines.size());
    return range;
}

bool IniFile::hasSection(const QString &section) const { return sectionRange(section).first >= 0; }

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Range range = sectionRange(section);
    // The i >= 0 test makes a missing section (first == -1) read nothing and return the default.
    for (int i = range.first; i >= 0 && i < range.end; ++i) {
        QString name, value;
        if (parseIniEntry(m_lines[i], &name, &value) && sameName(name, key))
            return value;
    }
    return defaultValue;
}

QStringList IniFile::sectionEntryNames(const QString &section) const
{
    QStringList names;
    const Range range = sectionRange(section);
    for (int i = range.first; i >= 0 && i < range.end; ++i) {
        QString name, value;
        if (parseIniEntry(m_lines[i], &name, &value))
            names.append(name);
    }
    return names;
}

QString IniFile::firstValueNamed(const QString &name) const
{
    for (const QString &line : m_lines) {
        QString entry, value;
        if (parseIniEntry(line, &entry, &value) && sameName(entry, name))
            return value;
    }
    return QString();
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const Range range = sectionRange(section);
    if (range.first < 0) {
        // A missing section and its entry go at the end of the file; in an empty file they become
        // its first two lines.
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(key + QLatin1Char('=') + value);
        return;
    }
    // The insert point follows the last entry or comment rather than range.end, so blank lines
    // that separate this section from the next stay after the new line.
    int afterLastEntry = range.first;
    for (int i = range.first; i < range.end; ++i) {
        QString name, oldValue;
        if (!parseIniEntry(m_lines[i], &name, &oldValue)) {
            if (!m_lines[i].trimmed().isEmpty())
                afterLastEntry = i + 1;  // a comment belongs to the entries around it
            continue;
        }
        if (sameName(name, key)) {
            // The name keeps its spelling from the file, but the line is rebuilt as name=value, so
            // spaces around "=" are lost.
            m_lines[i] = name + QLatin1Char('=') + value;
            return;
        }
        afterLastEntry = i + 1;
    }
    m_lines.insert(afterLastEntry, key + QLatin1Char('=') + value);
}

bool IniFile::save()
{
    // QSaveFile writes to a temporary file and replaces the target only when commit succeeds.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    if (m_byteOrderMark)
        bytes.append("\xEF\xBB\xBF");
    for (const QString &line : std::as_const(m_lines)) {
        bytes.append(line.toUtf8());
        // Every line, the last one included, ends with the remembered line end.
        bytes.append(m_lineEnd.toLatin1());
    }
    file.write(bytes);
    if (!file.commit())
        return false;
    m_existed = true;
    return true;
}

bool IniFile::writeValue(const QString &path, const QString &section, const QString &key, const QString &value)
{
    IniFile ini(path);
    ini.writeString(section, key, value);
    return ini.save();
}

}  // namespace zq::client
