// The update check's request against a local HTTPS server with a CA made
// for the test: what each kind of answer gives, and what the request must
// refuse. The server also checks the path and the headers it receives.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/update_check_request.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::TempDir;

// Answers by the owner part of the path. A request with another path, a
// wrong user agent or any header beyond Host, Accept and User-Agent gets
// 400, which the client must report as a failure.
constexpr const char* SERVER_SCRIPT = R"PY(
import http.server, json, ssl, sys, threading, time
cert, key, ports_file = sys.argv[1:4]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *args):
        pass
    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        parts = self.path.split('/')
        names = sorted(k.lower() for k in self.headers.keys())
        if (len(parts) != 6 or parts[1] != 'repos' or parts[3:] != ['vistrel', 'releases', 'latest']
                or self.headers.get('User-Agent') != 'Vistrel_'
                or names != ['accept', 'host', 'user-agent']):
            return self.answer(400, b'bad request')
        owner = parts[2]
        if owner.startswith('tag-'):
            return self.answer(200, json.dumps({'tag_name': owner[4:], 'name': 'x'}).encode())
        if owner == 'no-tag':
            return self.answer(200, b'{"name": "x"}')
        if owner == 'number-tag':
            return self.answer(200, b'{"tag_name": 5}')
        if owner == 'array':
            return self.answer(200, b'[1]')
        if owner == 'html':
            return self.answer(200, b'<html><body>Rate limited</body></html>')
        if owner == 'missing':
            return self.answer(404, b'{"message": "Not Found"}')
        if owner == 'huge':
            return self.answer(200, b'{"tag_name": "9.9", "x": "' + b'a' * (2 << 20) + b'"}')
        if owner == 'to-https':
            return self.answer(301, b'', [('Location', 'https://127.0.0.1:%d/repos/tag-2.0/vistrel/releases/latest' % tls_port)])
        if owner == 'to-http':
            return self.answer(301, b'', [('Location', 'http://127.0.0.1:%d/repos/tag-2.0/vistrel/releases/latest' % plain_port)])
        if owner == 'loop':
            return self.answer(302, b'', [('Location', self.path)])
        if owner == 'silent':
            time.sleep(15)
            return
        return self.answer(500, b'unknown owner')

tls = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
tls.socket = context.wrap_socket(tls.socket, server_side=True)
plain = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
tls_port = tls.server_address[1]
plain_port = plain.server_address[1]
threading.Thread(target=plain.serve_forever, daemon=True).start()
with open(ports_file + '.tmp', 'w') as f:
    f.write('%d %d' % (tls_port, plain_port))
import os
os.rename(ports_file + '.tmp', ports_file)
tls.serve_forever()
)PY";

// Runs a tool to its end; openssl may be slow to start on a loaded machine.
bool run(const std::vector<std::string>& argv) {
    return testing::run_tool(argv, std::chrono::seconds(60)) == 0;
}

// A CA of its own and a certificate for 127.0.0.1 signed by it.
bool make_ca(const std::filesystem::path& dir, const std::string& name) {
    const std::string ca = (dir / (name + "-ca.pem")).string();
    const std::string ca_key = (dir / (name + "-ca.key")).string();
    return run({"openssl",
                "req",
                "-x509",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:prime256v1",
                "-nodes",
                "-keyout",
                ca_key,
                "-out",
                ca,
                "-days",
                "2",
                "-subj",
                "/CN=Vistrel test CA " + name,
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign"});
}

class UpdateCheckRequest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const auto d = dir_->path();
        const std::string server_key = (d / "server.key").string();
        const std::string csr = (d / "server.csr").string();
        const std::string cert = (d / "server.pem").string();
        const auto ext = dir_->write("ext.cnf", "subjectAltName=IP:127.0.0.1\n");
        if (!make_ca(d, "good") || !make_ca(d, "other") ||
            !run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", server_key, "-out", csr, "-subj", "/CN=127.0.0.1"}) ||
            !run({"openssl", "x509", "-req", "-in", csr, "-CA", (d / "good-ca.pem").string(),
                  "-CAkey", (d / "good-ca.key").string(), "-CAcreateserial", "-out", cert, "-days",
                  "2", "-extfile", ext.string()})) {
            setup_failure_ = "openssl could not make the test certificates";
            return;
        }
        const auto script = dir_->write("server.py", SERVER_SCRIPT);
        const auto ports = d / "ports";
        server_ = new ChildProcess(
            {"/usr/bin/python3", script.string(), cert, server_key, ports.string()},
            testing::current_environment(), d / "server.log");
        // Python's start and two TLS sockets: seconds on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(ports) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(ports);
        if (!(in >> tls_port_ >> plain_port_)) {
            setup_failure_ = "the test server did not start: " + TempDir::read(d / "server.log");
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }
    void SetUp() override {
        if (!setup_failure_.empty()) {
            GTEST_FAIL() << setup_failure_;
        }
    }

    // A request to the test server. Its time-out is far longer than the
    // program's: the server, a Python process on a loaded machine, may be
    // slow to answer, and what these cases judge is the answer. The
    // program's own time-out is kept where it is the behaviour.
    static ReleaseRequest request(const std::string& owner, const std::string& ca = "good",
                                  long timeout_ms = PATIENT_TIMEOUT_MS) {
        ReleaseRequest r;
        r.api_base = "https://127.0.0.1:" + std::to_string(tls_port_);
        r.owner = owner;
        r.ca_file = (dir_->path() / (ca + "-ca.pem")).string();
        r.timeout_ms = timeout_ms;
        return r;
    }
    static constexpr long PATIENT_TIMEOUT_MS = 60'000;

    static inline TempDir* dir_ = nullptr;
    static inline ChildProcess* server_ = nullptr;
    static inline std::string setup_failure_;
    static inline int tls_port_ = 0;
    static inline int plain_port_ = 0;
};

TEST_F(UpdateCheckRequest, GivesTheTagOfEveryWellFormedAnswer) {
    const struct {
        const char* owner;
        std::optional<std::string> latest;
    } cases[] = {
        {"tag-1.1.3", "1.1.3"},
        {"tag-vv1.1.2", "1.1.2"},
        {"tag-1.0.9", "1.0.9"},
        {"tag-1.2.0-beta", "1.2.0-beta"},  // unparsable: up to date, no failure
        {"no-tag", ""},
        {"to-https", "2.0"},  // an https redirect is followed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fetch_latest_version(request(c.owner)), c.latest) << c.owner;
    }
}

TEST_F(UpdateCheckRequest, FailsOnEveryAnswerThatIsNoReleaseDocument) {
    for (const char* owner :
         {"number-tag", "array", "html", "missing", "huge", "to-http", "loop", "unknown-owner"}) {
        EXPECT_EQ(fetch_latest_version(request(owner)), std::nullopt) << owner;
    }
}

TEST_F(UpdateCheckRequest, RefusesServersItCannotVerifyOrReachOverHttps) {
    // Signed by a CA the client was not given.
    EXPECT_EQ(fetch_latest_version(request("tag-9.9", "other")), std::nullopt);
    // The system's store does not know the test CA either.
    ReleaseRequest system_store = request("tag-9.9");
    system_store.ca_file.clear();
    EXPECT_EQ(fetch_latest_version(system_store), std::nullopt);
    // Plain http, even where a server answers correctly.
    ReleaseRequest plain = request("tag-9.9");
    plain.api_base = "http://127.0.0.1:" + std::to_string(plain_port_);
    EXPECT_EQ(fetch_latest_version(plain), std::nullopt);
}

TEST_F(UpdateCheckRequest, GivesUpAfterEightSecondsOfSilence) {
    const ReleaseRequest silent = request("silent", "good", ReleaseRequest{}.timeout_ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch_latest_version(silent), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(RELEASE_TIMEOUT_MS - 100));
    // Room for a loaded machine; a request without the time-out waits for
    // the server's 15 s of silence to end.
    EXPECT_LT(waited, std::chrono::milliseconds(RELEASE_TIMEOUT_MS + 6000));
}

}  // namespace
}  // namespace vistrel
