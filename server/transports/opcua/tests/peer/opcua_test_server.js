// OPC UA server for the client's tests: one PLC with DALI server instances
// whose in variable echoes the out variable with an answer, as the PLC
// program does. Arguments: JSON with port, pki (folder), anonymous (bool),
// users ({name: password}), policies ("none", "sign", "secure", "both"), nodes
// ([base names]), gear (a TCP port on 127.0.0.1 where gear answer the
// frames: the instance's index in nodes, then its 4-byte out value, most
// significant first; back 2 bytes, the
// answer kind (0 none, 1 an answer, 2 an error) and the answer byte),
// slowFirst ({frames, ms, command}: see below).
// Writes "READY <port>" to the file "ready" in the pki folder once it listens.
const { OPCUAServer } = require("node-opcua-server");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { Variant, DataType } = require("node-opcua-variant");
const { nodesets } = require("node-opcua-nodesets");
const { MessageSecurityMode } = require("node-opcua-service-secure-channel");
const { SecurityPolicy } = require("node-opcua-secure-channel");
const path = require("path");

const options = JSON.parse(process.argv[2] || "{}");
const users = options.users || {};
const nodes = options.nodes || ["Arp.Plc.Eclr/Dali1.DaliSvr1"];

async function main() {
    const serverCertificateManager = new OPCUACertificateManager({
        automaticallyAcceptUnknownCertificate: true,
        rootFolder: path.join(options.pki, "server"),
    });
    await serverCertificateManager.initialize();
    const userCertificateManager = new OPCUACertificateManager({
        automaticallyAcceptUnknownCertificate: true,
        rootFolder: path.join(options.pki, "user"),
    });
    await userCertificateManager.initialize();
    const policy = options.policies || "both";
    const securityModes = { none: [MessageSecurityMode.None], secure: [MessageSecurityMode.SignAndEncrypt],
                            sign: [MessageSecurityMode.None, MessageSecurityMode.Sign],
                            both: [MessageSecurityMode.None, MessageSecurityMode.SignAndEncrypt] }[policy];
    const securityPolicies = { none: [SecurityPolicy.None], secure: [SecurityPolicy.Basic256Sha256],
                               sign: [SecurityPolicy.None, SecurityPolicy.Basic256Sha256],
                               both: [SecurityPolicy.None, SecurityPolicy.Basic256Sha256] }[policy];
    const server = new OPCUAServer({
        port: options.port,
        hostname: "127.0.0.1",
        alternateHostname: ["127.0.0.1"],
        nodeset_filename: [nodesets.standard],
        serverCertificateManager,
        userCertificateManager,
        securityModes,
        securityPolicies,
        allowAnonymous: options.anonymous !== false,
        disableDiscovery: true,
        buildInfo: { productName: "AXC F 2152", manufacturerName: "Test PLC maker", softwareVersion: "2024.0.1",
                     buildNumber: "4711" },
        userManager: { isValidUser: (name, password) => users[name] !== undefined && users[name] === password },
    });
    await server.initialize();
    const addressSpace = server.engine.addressSpace;
    const devices = addressSpace.registerNamespace("http://plc.test/OpcUA/PLCnext/Devices/");
    const gds = addressSpace.registerNamespace("http://plc.test/OpcUA/PLCnext/GlobalDataSpace/");
    devices.addVariable({ organizedBy: addressSpace.rootFolder.objects, browseName: "SerialNumber",
        nodeId: "s=ThisDevice.SerialNumber", dataType: "String",
        value: { dataType: DataType.String, value: "1234567" } });
    // The controller's identification as its "ThisDevice." variables.
    const identity = [["Model", "LocalizedText", { text: "AXC F 2152", locale: "en" }],
                      ["DeviceRevision", "String", "03"], ["HardwareRevision", "String", "02"],
                      ["SoftwareRevision", "String", "2024.0.1"], ["RevisionCounter", "Int32", 258]];
    for (const [name, dataType, value] of identity)
        devices.addVariable({ organizedBy: addressSpace.rootFolder.objects, browseName: name,
            nodeId: "s=ThisDevice." + name, dataType, value: { dataType: DataType[dataType], value } });
    let big = "x".repeat(200000);
    gds.addVariable({ organizedBy: addressSpace.rootFolder.objects, browseName: "BigText", nodeId: "s=BigText",
        dataType: "String", value: { get: () => new Variant({ dataType: DataType.String, value: big }),
                                     set: (v) => { big = v.value; return 0; } } });
    const stats = { writes: 0, frames: [] };
    const slow = Object.assign({ frames: 0, ms: 0 }, options.slowFirst || {});
    // The gear behind the DALI lines, one connection for all instances,
    // asked in the order the frames came.
    let gear = null;
    const gearQueue = [];
    if (options.gear) {
        gear = require("net").connect(options.gear, "127.0.0.1");
        gear.setNoDelay(true);
        let pending = Buffer.alloc(0);
        gear.on("data", (data) => {
            pending = Buffer.concat([pending, data]);
            while (pending.length >= 2 && gearQueue.length) {
                gearQueue.shift()(pending[0], pending[1]);
                pending = pending.subarray(2);
            }
        });
        gear.on("error", (e) => { process.stderr.write("gear: " + e + "\n"); });
    }
    for (const [index, base] of nodes.entries()) {
        const folder = gds.addObject({ organizedBy: addressSpace.rootFolder.objects, browseName: base,
                                       nodeId: "s=" + base });
        let outValue = 0, inValue = 0, mode = false;
        const variable = (suffix, dataType, get, set) => gds.addVariable({
            componentOf: folder, browseName: base + suffix, nodeId: "s=" + base + suffix, dataType,
            minimumSamplingInterval: -1,
            value: {
                get: () => new Variant({ dataType: DataType[dataType], value: get() }),
                set: set ? (v) => { set(v.value); return 0; } : undefined,
            },
        });
        variable(".ConfigurationOutData", "UInt32", () => outValue, (v) => {
            outValue = v >>> 0;
            stats.frames.push(outValue);
            if (gear) {
                // Bits 0..15 and 24..27 echo the frame once the gear have
                // heard it; until then the echo is that of the frame before.
                const echo = (outValue & 0x0F00FFFF) >>> 0;
                const frame = Buffer.alloc(5);
                frame[0] = index;
                frame.writeUInt32BE(outValue, 1);
                // A controller just started can be slow: with "slowFirst"
                // ({frames, ms, command}) the echoes of its first frames (of
                // those with that command byte, when one is given) come that
                // much later than the gear's answer.
                const slowed = slow.frames > 0 && (slow.command === undefined || (outValue & 0xFF) === slow.command);
                const late = slowed ? (slow.frames--, slow.ms) : 0;
                gearQueue.push((kind, byte) => {
                    const answer = kind === 1 ? ((byte << 16) | (1 << 29)) : kind === 2 ? (1 << 28) : 0;
                    const take = () => { inValue = (echo | answer) >>> 0; };
                    if (late > 0) setTimeout(take, late); else take();
                });
                gear.write(frame);
                return;
            }
            // Echo bits 0..15 and 24..27; the answer to a query (data 0x..A0)
            // is 0x55, others get no answer.
            const echo = (outValue & 0x0F00FFFF) >>> 0;
            const answered = (outValue & 0xFF) === 0xA0;
            inValue = (echo | (answered ? (0x55 << 16) | (1 << 29) : 0)) >>> 0;
        });
        variable(".ConfigurationInData", "UInt32", () => inValue);
        variable(".EnableConfigurationMode", "Boolean", () => mode, (v) => { mode = !!v; });
        variable(".ConfigurationModeActive", "Boolean", () => mode);
        variable(".ConfigurationHeartBeat", "Boolean", () => false, () => { stats.writes++; });
        variable(".ServerVersion", "Int16", () => 3);
        // Not a PLC variable: lets a test see the heartbeats arrive.
        variable(".HeartBeatCount", "UInt32", () => stats.writes);
    }
    await server.start();
    // Readiness goes to a file: the library writes its warnings to stdout.
    require("fs").writeFileSync(path.join(options.pki, "ready.tmp"), "READY " + server.endpoints[0].port + "\n");
    require("fs").renameSync(path.join(options.pki, "ready.tmp"), path.join(options.pki, "ready"));
    process.on("SIGTERM", async () => { await server.shutdown(0); process.exit(0); });
}

main().catch((e) => { process.stderr.write(String(e && e.stack || e) + "\n"); process.exit(1); });
