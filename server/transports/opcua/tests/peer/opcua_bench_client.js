// node-opcua's own client doing the benchmark's round trips, for comparison.
// Arguments: endpoint URL, round-trip count, pki folder. Prints
// "<count> <seconds>".
const { OPCUAClient } = require("node-opcua-client");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { MessageSecurityMode } = require("node-opcua-service-secure-channel");
const { SecurityPolicy } = require("node-opcua-secure-channel");
const { DataType } = require("node-opcua-variant");
const { AttributeIds } = require("node-opcua-data-model");

async function main() {
    const [url, countText, pki] = process.argv.slice(2);
    const count = Number(countText);
    const clientCertificateManager = new OPCUACertificateManager({ automaticallyAcceptUnknownCertificate: true,
                                                                   rootFolder: pki });
    await clientCertificateManager.initialize();
    const client = OPCUAClient.create({ endpointMustExist: false, securityMode: MessageSecurityMode.SignAndEncrypt,
        securityPolicy: SecurityPolicy.Basic256Sha256, clientCertificateManager,
        connectionStrategy: { maxRetry: 1 } });
    await client.connect(url);
    const session = await client.createSession();
    const ns = (await session.readNamespaceArray()).findIndex((u) => u.endsWith("/OpcUA/PLCnext/GlobalDataSpace/"));
    const base = "ns=" + ns + ";s=Arp.Plc.Eclr/Dali1.DaliSvr1";
    const start = process.hrtime.bigint();
    for (let i = 0; i < count / 2; i++) {
        await session.write({ nodeId: base + ".ConfigurationOutData", attributeId: AttributeIds.Value,
                              value: { value: { dataType: DataType.UInt32, value: 0x01000000 + (i & 0xFF) } } });
        await session.read({ nodeId: base + ".ConfigurationInData", attributeId: AttributeIds.Value });
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    process.stdout.write("RESULT " + count + " " + seconds + "\n");
    await session.close();
    await client.disconnect();
}
main().catch((e) => { process.stderr.write(String(e && e.stack || e) + "\n"); process.exit(1); });
