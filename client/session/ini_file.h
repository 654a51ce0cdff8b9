#pragma once
// The client's INI files, read and written the way the program has always treated them: as lines
// of text that belong to the user. Writing one value changes that value's line (or adds one) and
// leaves every other line as it was: order, comments, blank lines, spelling of names, lines
// without "=" (the receipt's header and footer lines are such entry names) and the file's line
// ends. QSettings would rewrite the whole file and drop what it does not understand.
//
//   IniFile ini(folder.sysConfigPath());
//   QString port = ini.firstValueNamed(QStringLiteral("com"));        // any section
//   QStringList header = ini.sectionEntryNames(QStringLiteral("pos_title"));
//   ini.writeString(QStringLiteral("hostname"), QStringLiteral("hostname"), address);
//   ini.save();
//
// Files are UTF-8 (a byte-order mark is kept when there is one). Section and entry names compare
// without regard to case. A line whose first non-blank character is ";" is a comment.
#include <QString>
#include <QStringList>

namespace zq::client {

class IniFile {
public:
    IniFile() = default;
    // Reads the file when it exists; a missing file is an empty one that save() creates.
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    // Whether the file existed when it was read (or has been saved since).
    bool existed() const { return m_existed; }
    // The text as lines, without line ends.
    const QStringList &lines() const { return m_lines; }
    void setLines(const QStringList &lines) { m_lines = lines; }

    // --- Reading ---------------------------------------------------------------------------
    bool hasSection(const QString &section) const;
    // The value of `key` in `section` (text after the first "=", blanks around it removed), or
    // `defaultValue` when the section has no such entry. A key-only line has the value "".
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The names of the section's entries in file order: the text before "=" on each line, or the
    // whole line when it has none; blanks around removed; blank lines and comments skipped.
    QStringList sectionEntryNames(const QString &section) const;
    // The value of the first entry in the whole file named `name`, whatever its section (section
    // lines play no part); "" when no line has that name.
    QString firstValueNamed(const QString &name) const;

    // --- Writing ---------------------------------------------------------------------------
    // Sets `key` in `section`: its line is rewritten in place (keeping the name's spelling), or a
    // new line goes after the section's last entry; a missing section is added at the end.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Writes the lines back (through a temporary file, so a failed write leaves the old file).
    // The folder must exist. False when the file cannot be written.
    bool save();

    // Reads, sets one value and saves: what a settings writer does in one step.
    static bool writeValue(const QString &path, const QString &section, const QString &key, const QString &value);

private:
    // Lines [first, end) of the section's body; first == -1 when there is no such section.
    struct Range {
        int first = -1;
        int end = -1;
    };
    Range sectionRange(const QString &section) const;

    QString m_path;
    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\n");
    bool m_byteOrderMark = false;
    bool m_existed = false;
};

// Splits one line into its entry name and value, as every reader of these files does. False for
// blank lines, comments and section lines.
bool parseIniEntry(const QString &line, QString *name, QString *value);

}  // namespace zq::client
