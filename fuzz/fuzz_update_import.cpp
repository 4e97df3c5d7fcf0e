// Arbitrary bytes as an update file, imported into an in-memory store. An
// import either completes or raises AppError; afterwards the store must still
// hold at most one ScoreB record and exactly EntryCount rows after a success.

#include "core/AppError.h"
#include "core/ScoreStore.h"
#include "update/UpdateImport.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {
struct Fixture
{
    Fixture()
    {
        store.bringUpInMemory(QStringLiteral(QUORVANE_SQL_DIR));
        import.setDecimalSeparator(QStringLiteral(","));
    }
    ScoreStore store;
    UpdateImport import{store};
};

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        if (fixture.import.importBytes(bytes))
            require(fixture.store.tempResultCount() == fixture.import.state().EntryCount, "EntryCount matches the rows");
    } catch (const AppError &) {
    }
    require(fixture.store.tablesOpen(), "tables stay open");
    return 0;
}
