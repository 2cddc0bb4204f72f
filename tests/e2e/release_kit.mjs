// Test releases for the update tests: a certificate for the stand-in's HTTPS
// listener, a minisign key made for the run, and a signed release archive.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const run = (command, args, options = {}) => execFileSync(command, args, { stdio: "pipe", ...options });

// A CA and a server certificate for 127.0.0.1; answers { ca, cert, key }.
export function makeCertificates(dir) {
  mkdirSync(dir, { recursive: true });
  const at = (name) => join(dir, name);
  run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
    "-keyout", at("ca.key"), "-out", at("ca.pem"), "-subj", "/CN=Kavo Test CA",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"]);
  run("openssl", ["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
    "-keyout", at("server.key"), "-out", at("server.csr"), "-subj", "/CN=localhost"]);
  writeFileSync(at("server.ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  run("openssl", ["x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial",
    "-days", "2", "-out", at("server.pem"), "-extfile", at("server.ext")]);
  return { ca: at("ca.pem"), cert: at("server.pem"), key: at("server.key") };
}

// A password-less minisign key pair; answers { secret, publicBase64 } with
// the public key file in Base64, as the build setting holds it.
export function makeSigningKey(dir) {
  mkdirSync(dir, { recursive: true });
  const secret = join(dir, "test.key");
  const pub = join(dir, "test.pub");
  run("minisign", ["-G", "-W", "-f", "-p", pub, "-s", secret]);
  return { secret, publicBase64: readFileSync(pub).toString("base64") };
}

// Writes release.json and the signed archive holding `appImage` (the new
// program's content) into `releasesDir`.
export function publishRelease(releasesDir, key, { version, notes = "", mandatory = false, appImage }) {
  const stage = join(releasesDir, `stage-${version}`);
  mkdirSync(stage, { recursive: true });
  writeFileSync(join(stage, "Kavo.AppImage"), appImage);
  chmodSync(join(stage, "Kavo.AppImage"), 0o755);
  const file = `kavo-${version}.tar.gz`;
  run("tar", ["-czf", join(releasesDir, file), "Kavo.AppImage"], { cwd: stage });
  // The signed comment names the version and the file, as releases do.
  run("minisign", ["-S", "-s", key.secret, "-m", join(releasesDir, file), "-x", join(releasesDir, `${file}.minisig`),
    "-t", `version:${version} file:${file}`]);
  writeFileSync(join(releasesDir, "release.json"), JSON.stringify({ version, notes, file, mandatory }));
  return file;
}
