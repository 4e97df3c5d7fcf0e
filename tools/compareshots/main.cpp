// Compares two folders of screenshots pixel for pixel: every PNG of the first
// must be in the second with the same size and the same pixels. Prints each
// difference; exits 1 when there is any, 2 when there is nothing to compare.
//   quorvane_compareshots BEFORE AFTER
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: quorvane_compareshots BEFORE AFTER\n");
        return 2;
    }
    const QDir before(arguments[1]);
    const QDir after(arguments[2]);
    const QStringList names = before.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no screenshots in %s\n", qPrintable(before.path()));
        return 2;
    }
    int differ = 0;
    for (const QString &name : names) {
        const auto report = [&](const QString &what) {
            std::printf("%s: %s\n", qPrintable(name), qPrintable(what));
            ++differ;
        };
        if (!QFileInfo::exists(after.filePath(name))) {
            report(QStringLiteral("missing"));
            continue;
        }
        // Compared as seen: the same pixels compare equal however they were stored.
        const QImage a = QImage(before.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(after.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (a.isNull() || b.isNull()) {
            report(QStringLiteral("cannot be read"));
            continue;
        }
        if (a.size() != b.size()) {
            report(QStringLiteral("%1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()));
            continue;
        }
        int rows = 0;
        const size_t rowBytes = size_t(a.width()) * 4;
        for (int y = 0; y < a.height(); ++y)
            rows += std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0;
        if (rows > 0)
            report(QStringLiteral("%1 rows of pixels differ").arg(rows));
    }
    std::printf("%lld screenshots, %d differ\n", qlonglong(names.size()), differ);
    return differ > 0 ? 1 : 0;
}
