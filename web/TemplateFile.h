#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFile;

// One file of an operator's template, opened for reading below its folder
// in Pages/: step by step from the folder's own directory, following no
// symbolic link and waiting on nothing that is not a plain file (a FIFO or
// a device), then judged by what was opened rather than by its name, so
// nothing swapped in between a look and the open is served.
class TemplateFile
{
public:
    enum Outcome {
        Opened,
        Missing,  // no such file, or not a plain file
        Refused,  // a symbolic link on the way
        TooLarge, // over the bound given
        Unreadable,
    };

    // `steps` are decoded names: the template folder's, any subfolders', the file's.
    static TemplateFile open(const QString &pagesFolder, const QStringList &steps, qint64 maxBytes);

    Outcome outcome() const { return m_outcome; }
    // Open for reading, with `size()` bytes, when opened().
    std::shared_ptr<QFile> file() const { return m_file; }
    qint64 size() const { return m_size; }
    // The system's words for an unreadable file.
    const QString &problem() const { return m_problem; }

private:
    explicit TemplateFile(Outcome outcome, QString problem = {}) : m_outcome(outcome), m_problem(std::move(problem)) {}

    Outcome m_outcome;
    std::shared_ptr<QFile> m_file;
    qint64 m_size = 0;
    QString m_problem;
};
