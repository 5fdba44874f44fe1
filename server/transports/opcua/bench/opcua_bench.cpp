// Read/Write round trips per second against a local node-opcua server over
// Basic256Sha256 SignAndEncrypt: this client, then node-opcua's own client
// doing the same in the same run. Prints the figures; not a test.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "server/transports/opcua/opc_ua_client.h"
#include "server/transports/opcua/tests/opcua_peer.h"

using namespace opcua;

int main(int argc, char** argv)
{
    // The count covers single calls, not pairs: the default 4000 makes 2000 passes of the loop,
    // each one write and one read.
    const int count = argc > 1 ? std::atoi(argv[1]) : 4000;
    if (opcua_test::peer_modules().empty()) {
        std::printf("node or node-opcua missing (build the target opcua_peer_install)\n");
        return 1;
    }
    opcua_test::temp_folder folder;
    opcua_test::node_opcua_server server(R"({"policies":"both"})", folder.path);
    if (!server.start()) {
        std::printf("peer did not start\n");
        return 1;
    }
    // The identity has to be on disk before the client is built, because the opc_ua_client
    // constructor loads it from this same folder.
    certificate_store store(pki_paths::under(folder.path / "client"));
    std::string error;
    if (!store.create_client_identity(client_application_uri, client_application_name, error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    opc_ua_client client(pki_paths::under(folder.path / "client"));
    std::vector<endpoint_description> endpoints;
    client.get_endpoints(server.url(), endpoints);
    // connect refuses a secured endpoint whose certificate the store does not trust, so the
    // certificate the peer presents is copied into the client's folder first. Endpoints share one
    // file name; the last one written stays.
    for (const endpoint_description& e : endpoints)
        if (!e.server_certificate.empty()) {
            std::ofstream out(folder.path / "client" / "pki" / "certs" / "server.der", std::ios::binary);
            out.write(reinterpret_cast<const char*>(e.server_certificate.data()), long(e.server_certificate.size()));
        }
    if (client.connect(server.url()) != 0) {
        std::printf("connect failed: %s\n", client.last_error().c_str());
        return 1;
    }
    data_value namespaces;
    client.read_value(node_id::num(0, 2255), namespaces);
    uint16_t ns = 0;
    // The position of a URI in the namespace array is the namespace index that node ids carry, so
    // the index is looked up rather than fixed.
    for (size_t i = 0; i < namespaces.value.values.size(); ++i)
        if (std::get<std::string>(namespaces.value.values[i]).ends_with("/OpcUA/PLCnext/GlobalDataSpace/")) ns = uint16_t(i);
    const std::string base = "Arp.Plc.Eclr/Dali1.DaliSvr1";
    const node_id out = node_id::str(ns, base + ".ConfigurationOutData");
    const node_id in = node_id::str(ns, base + ".ConfigurationInData");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count / 2; ++i) {
        // The low byte runs through 0 to 255 and starts over: pass 255 writes 0x010000FF, pass 256
        // writes 0x01000000 again.
        if (client.write_value(out, variant::of_uint32(0x01000000u + uint32_t(i & 0xFF))) != 0) return 1;
        data_value v;
        if (client.read_value(in, v) != 0) return 1;
    }
    // The clock stops before close_session, so connecting and closing stay out of the figure.
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.close_session();
    std::printf("this client:       %d round trips in %.3f s = %.0f per second\n", count, ours, count / ours);

    // The second client gets the same server and the same count, so the two rates compare. grep
    // leaves just the RESULT line for fgets.
    const std::string command = "NODE_PATH=" + opcua_test::peer_modules() + " node " OPCUA_BENCH_CLIENT " " +
                                server.url() + " " + std::to_string(count) + " " +
                                (folder.path / "nodeclient").string() + " 2>/dev/null | grep RESULT";
    FILE* p = ::popen(command.c_str(), "r");
    char line[256] = {};
    // Stays 0 when popen fails, no RESULT line arrives or it does not parse, which selects the
    // "did not run" text below.
    double theirs = 0;
    int their_count = 0;
    if (p && std::fgets(line, sizeof line, p)) std::sscanf(line, "RESULT %d %lf", &their_count, &theirs);
    if (p) ::pclose(p);
    if (theirs > 0)
        std::printf("node-opcua client: %d round trips in %.3f s = %.0f per second\n", their_count, theirs,
                    their_count / theirs);
    else
        std::printf("node-opcua client: did not run\n");
    return 0;
}
