#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Pieces of SQL text: a script cut into its statements, and quoted identifiers.
class SqlScript
{
public:
    // The statements of a script in order, without their ";" and without
    // pieces that hold only blanks and comments. A ";" inside a quoted string
    // or identifier, a comment, or the body of a CREATE TRIGGER does not end
    // a statement.
    static QStringList statements(QStringView script);

    // name as a double-quoted identifier, a quote inside doubled.
    static QString quotedIdentifier(QStringView name);
};
