/*
 * Runs the simulated meter's server in a Qt event loop until SIGINT or SIGTERM arrives. Options
 * are parsed first, then the signal path is set up, and only then does the server start and print
 * its ready line. A signal reaches Qt as a byte on a socket pair: the handler writes to one end,
 * and a notifier on the other ends app.exec() so that main can stop the server.
 */
#include "SimMeter.h"
#include "SimServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler gets no context argument, so the pair lives at file scope: onSignal writes to
// [1], main listens on [0].
int signalPipe[2] = {-1, -1};

// Calls nothing but write(), which is allowed inside a signal handler; Qt functions are not.
void onSignal(int)
{
    const char c = 1;
    ssize_t n = ::write(signalPipe[1], &c, 1);
    (void)n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerlin-sim"));

    SimOptions options;
    QString error, help;
    if (!SimOptions::parse(app.arguments(), &options, &error, &help)) {
        std::fprintf(stderr, "zerlin-sim: %s\nTry zerlin-sim --help.\n", qPrintable(error));
        return 2;
    }
    if (!help.isEmpty()) {
        std::fputs(qPrintable(help), stdout);
        return 0;
    }

    // SIGINT and SIGTERM end the event loop, so that the server cleans up (rpcbind entries,
    // the pseudo-terminal link) before the process exits.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("zerlin-sim: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Writing to a peer that has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    SimServer server;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "zerlin-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.readyLine()));
    // A piped stdout is fully buffered: without the flush, a parent waiting for the ready line
    // would not see it.
    std::fflush(stdout);
    const int rc = app.exec();
    const int readings = server.meter()->readingsSent();
    server.stop();
    // For soak runs, which compare it with the readings the program recorded.
    std::fprintf(stderr, "zerlin-sim: %d readings sent\n", readings);
    if (options.verbose)
        std::fprintf(stderr, "zerlin-sim: stopped\n");
    return rc;
}
