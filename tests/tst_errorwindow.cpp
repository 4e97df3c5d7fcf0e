/*
 * Checks that errors given to CrashReporter appear in an ErrorWindow, newest first with repeats
 * folded into one entry, and that an exception thrown in an event handler becomes a report while
 * the event loop goes on. Each test gets a new window and a reset reporter, made global in init()
 * and withdrawn in cleanup(). The event handler test relies on the application object built in
 * main(), since Qt by itself does not catch exceptions that leave a handler.
 */
#include "core/CrashReporter.h"
#include "core/ErrorWindow.h"
#include "core/QuorvaneApplication.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {
// Raises from inside its event handler, as a failing timer or socket handler would.
class Failing : public QObject
{
public:
    int calls = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            ++calls;
            throw AppError(QStringLiteral("Connection refused"));
        }
        return QObject::event(event);
    }
};
} // namespace

class tst_ErrorWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newestFirstAndRepeatsCounted();
    void errorInEventHandlerIsReportedAndLoopGoesOn();

private:
    CrashReporter m_reporter;
    std::unique_ptr<ErrorWindow> m_window;
};

void tst_ErrorWindow::init()
{
    m_window = std::make_unique<ErrorWindow>();
    // Assigning a fresh reporter drops earlier state, including the view, so the view is set again
    // afterwards.
    m_reporter = CrashReporter();
    m_reporter.setView(m_window.get());
    CrashReporter::setGlobal(&m_reporter);
}

void tst_ErrorWindow::cleanup()
{
    // The reporter holds a plain pointer to the window, so it stops being the global one before
    // the window is destroyed.
    CrashReporter::setGlobal(nullptr);
    m_window.reset();
}

void tst_ErrorWindow::newestFirstAndRepeatsCounted()
{
    QVERIFY(!m_window->isVisible());
    m_reporter.report(QStringLiteral("FormCreate"), QStringLiteral("first"));
    QVERIFY(m_window->isVisible()); // shows itself, without blocking
    m_reporter.report(QStringLiteral("UpdateTimerTimer"), QStringLiteral("Connection refused"));
    m_reporter.report(QStringLiteral("UpdateTimerTimer"), QStringLiteral("Connection refused"));
    m_reporter.report(QStringLiteral("UpdateTimerTimer"), QStringLiteral("Connection refused"));
    // Four reports make two entries: "first" once and the refused connection three times over.
    QCOMPARE(m_window->reports().size(), 2);
    QCOMPARE(m_window->reports()[0].text, QStringLiteral("Connection refused"));
    QCOMPARE(m_window->repeatsOfNewest(), 3);
    auto *list = m_window->findChild<QListWidget *>();
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().contains(QLatin1String("(3 times)")));
    QVERIFY(list->item(1)->text().endsWith(QLatin1String("FormCreate: first")));

    // The texts all differ, so none are folded and the list must stop growing at MaxReports.
    for (int i = 0; i < ErrorWindow::MaxReports + 20; ++i)
        m_reporter.report(QStringLiteral("tick"), QString::number(i));
    QCOMPARE(m_window->reports().size(), ErrorWindow::MaxReports);
    QCOMPARE(list->count(), ErrorWindow::MaxReports);
}

void tst_ErrorWindow::errorInEventHandlerIsReportedAndLoopGoesOn()
{
    Failing failing;
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    bool ranAfter = false;
    QTimer::singleShot(0, &failing, [&] { ranAfter = true; });
    // Runs the event loop, which delivers both posted events and the timer. The flag is set only
    // if the loop outlives the exceptions.
    QTRY_VERIFY(ranAfter);
    QCOMPARE(failing.calls, 2);
    QCOMPARE(m_window->reports().size(), 1);
    QCOMPARE(m_window->repeatsOfNewest(), 2);
    QCOMPARE(m_window->reports()[0].where, QStringLiteral("event handler"));
}

int main(int argc, char *argv[])
{
    QuorvaneApplication app(argc, argv);
    tst_ErrorWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorwindow.moc"
