// feed-server: serves a folder of feeds and pictures on 127.0.0.1 for tests and the demo.
//
//   feed-server content/feeds --port 0 [--fault stall] [--drip-ms 200] [--status 500]
//   feed-server content/feeds --web build/web/apps/game   # the game's page and the feeds, one origin
//
// The first line on stdout is "listening on http://127.0.0.1:<port>". Runs until SIGINT or SIGTERM.
// Fault paths and the admin endpoint are described in feed_server.hpp.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "apps/feed-server/feed_server.hpp"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Serves a folder of feeds and pictures on 127.0.0.1, with switchable faults"};
    tools::FeedServerOptions options;
    std::string faultName = "none";
    int status = 500;
    app.add_option("root", options.root, "Folder to serve")->required()->check(CLI::ExistingDirectory);
    app.add_option("-p,--port", options.port, "Port on 127.0.0.1 (0: pick a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--fault", faultName,
                   "Fault for every request: none, refuse, drop, reset, stall, drip, status, truncate, "
                   "oversize, notpicture, hugepicture, hugeheader");
    app.add_option("--status", status, "Status sent by the status fault")->check(CLI::Range(100, 599));
    app.add_option("--drip-ms", options.dripMs, "Pause between dripped bytes")->check(CLI::Range(1, 60000));
    app.add_option("--stall-seconds", options.stallSeconds, "Longest a stalled connection is held")
        ->check(CLI::Range(1, 3600));
    app.add_flag("--log", options.logRequests, "Print each request line");
    app.add_option("--web", options.webRoot,
                   "Also serve the browser build from this folder (build/web/apps/game): / is the page")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);

    auto kind = tools::parseFaultKind(faultName);
    if (!kind) {
        std::cerr << "unknown fault kind: " << faultName << "\n";
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    tools::FeedServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "feed-server: " << error << "\n";
        return 1;
    }
    tools::Fault fault;
    fault.kind = *kind;
    fault.status = status;
    server.setFault(fault);
    std::printf("listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    while (!stopRequested)
        ::usleep(50 * 1000);
    server.stop();
    return 0;
}
