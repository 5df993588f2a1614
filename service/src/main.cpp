// velmora-service: parses the command line, opens the database and serves until SIGTERM/SIGINT.
#include "httpserver.h"
#include "passwords.h"
#include "pgstorage.h"
#include "seed.h"
#include "service.h"
#include "settings.h"
#include "sqlitestorage.h"

#include "common/numbers.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Writes to stderr; bad options exit with 2 after it, --help exits with 0.
void usage()
{
    std::fputs("usage: velmora-service [--host 127.0.0.1] [--port N] --db FILE|postgresql://... [--db-pool N]\n"
               "       [--cert PEM --key PEM] [--tz-offset-minutes N] [--template-admin LOGIN] [--latest-ver N]\n"
               "       [--ver-notes TEXT] [--static DIR] [--strict-names] [--api-path /api] [--request-timeout S]\n"
               "       [--trusted-proxy CIDR]...\n"
               "       velmora-service --copy-from FILE.db --db postgresql://...\n",
               stderr);
}

} // namespace

// Exit codes: 0 when the copy or the serving ends well, 1 for a runtime failure, 2 for a bad
// command line.
int main(int argc, char** argv)
{
    svc::ServerOptions server;
    std::string dbPath;
    std::string copyFrom;
    svc::PgStorage::Options pgOptions;
    // Setting keys handed to loadSettings; numeric ones pass through number() first.
    std::map<std::string, std::string> overrides;
    // In seconds; the default of 10 equals ServerOptions' 10000 ms, and the 1..3600 range is
    // checked only after every option is read.
    long long requestTimeout = 10;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value, so the loop never reads it as an option; a flag given last
        // exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Accepts only what num::parseInt accepts and returns the value written out again by
        // std::to_string, so stored overrides hold that spelling.
        auto number = [&](const std::string& v) {
            if (!num::parseInt(v)) {
                std::fprintf(stderr, "%s needs a whole number\n", a.c_str());
                std::exit(2);
            }
            return std::to_string(*num::parseInt(v));
        };
        if (a == "--host")
            server.host = value();
        else if (a == "--port")
            server.port = static_cast<int>(std::stol(number(value())));
        else if (a == "--db")
            dbPath = value();
        else if (a == "--db-pool")
            pgOptions.poolSize = static_cast<int>(std::stol(number(value())));
        else if (a == "--copy-from")
            copyFrom = value();
        else if (a == "--cert")
            server.certPath = value();
        else if (a == "--key")
            server.keyPath = value();
        else if (a == "--tz-offset-minutes")
            overrides["tz_offset_minutes"] = number(value());
        else if (a == "--template-admin")
            overrides["template_admin_login"] = value();
        else if (a == "--latest-ver")
            overrides["latest_ver"] = number(value());
        else if (a == "--ver-notes")
            overrides["ver_notes"] = value();
        else if (a == "--static")
            server.staticDir = value();
        else if (a == "--strict-names")
            // Not `= "1"`: GCC 12 reports a false overlap (-Wrestrict) for a literal assigned there.
            overrides.insert_or_assign("strict_names", std::string(1, '1'));
        else if (a == "--api-path")
            server.apiPath = value();
        else if (a == "--request-timeout")
            requestTimeout = std::stoll(number(value()));
        else if (a == "--trusted-proxy") {
            // The option may repeat, each time adding one entry; a bad entry stops at once with 2.
            const std::string cidr = value();
            if (!server.trustedProxies.add(cidr)) {
                std::fprintf(stderr, "--trusted-proxy needs an address or ADDRESS/BITS, not %s\n", cidr.c_str());
                return 2;
            }
        }
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    // Checks that need every option read: cert and key come together or not at all, the API path
    // starts with '/', the port is 0..65535 (0 means any free port), and the timeout is 1..3600 s.
    // For example, --cert without --key prints the usage and exits with 2.
    if (dbPath.empty() || server.certPath.empty() != server.keyPath.empty() || server.apiPath.empty()
        || server.apiPath.front() != '/' || server.port < 0 || server.port > 65535 || requestTimeout < 1
        || requestTimeout > 3600) {
        usage();
        return 2;
    }
    // For example, --request-timeout 30 becomes a deadline of 30000 ms.
    server.requestDeadline = std::chrono::seconds(requestTimeout);
    // The --db target picks the storage. Copy mode requires a PostgreSQL target, and the pool size
    // is checked even when SQLite is used.
    const bool postgres = svc::isPostgresTarget(dbPath);
    if (pgOptions.poolSize < 1 || pgOptions.poolSize > 1000 || (!copyFrom.empty() && !postgres)) {
        usage();
        return 2;
    }
    // Copy mode copies the SQLite file into PostgreSQL, prints the row count of each table and
    // exits without serving, before crypto, signals or storage are set up.
    if (!copyFrom.empty()) {
        try {
            const auto report = svc::PgStorage::copyFromSqlite(copyFrom, dbPath);
            for (const auto& [table, rows] : report.rows)
                std::printf("%-14s %lld rows\n", table.c_str(), static_cast<long long>(rows));
            std::puts("copied; every count checked");
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-service: copy refused: %s\n", e.what());
            return 1;
        }
    }
    // Done before any storage or service is built, so nothing that uses libsodium runs without it.
    if (!svc::initCrypto()) {
        std::fputs("cannot initialise libsodium\n", stderr);
        return 1;
    }

    // The signal thread is the only one that sees SIGTERM/SIGINT; every later thread inherits the mask.
    sigset_t stopSignals;
    // The block must be set before any thread starts; threads created later, the server's among
    // them, inherit it, so only sigwait in the stopper receives the signals.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // A file that may not grow (a size limit) fails the write, which is answered as storage full,
    // instead of ending the service.
    std::signal(SIGXFSZ, SIG_IGN);

    // A failure to open storage, load settings or build the server ends with exit code 1.
    try {
        // Service and HttpServer get the storage by reference; being declared first, store is
        // destroyed after them.
        std::unique_ptr<svc::Storage> store;
        if (postgres)
            store = std::make_unique<svc::PgStorage>(dbPath, pgOptions);
        else
            store = std::make_unique<svc::SqliteStorage>(dbPath);
        svc::Storage& storage = *store;
        svc::Service service(storage, svc::loadSettings(storage, overrides));
        // Only a warning: the service still starts.
        if (!service.templateAdminBound()) {
            const std::string warning = "velmora-service: warning: template administrator \""
                + service.settings().templateAdminLogin
                + "\" is no account administrator; nobody may publish to the gallery\n";
            std::fputs(warning.c_str(), stderr);
        }
        // Not fatal; serving goes on without the pictures.
        if (!svc::seed::writePictures(storage, server.staticDir))
            std::fputs("velmora-service: cannot write the gallery pictures\n", stderr);
        svc::HttpServer http(service, server);
        if (!http.bind()) {
            std::fprintf(stderr, "velmora-service: %s\n", http.errorText().c_str());
            return 1;
        }
        // Waits for the first SIGTERM or SIGINT and calls stop(), which makes run() return.
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            http.stop();
        });
        stopper.detach();
        std::printf("velmora-service listening on %s\n", http.apiUrl().c_str());
        std::fflush(stdout);
        // Blocks until stop() or a failure; run()'s result chooses exit code 0 or 1.
        const bool ok = http.run();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-service: %s\n", e.what());
        return 1;
    }
}
