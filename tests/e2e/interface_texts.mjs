// The interface's own text tables, read from web/src/texts/ so the tests
// find what the user reads in any language. Bundled with the interface's own
// esbuild.
import { createRequire } from "node:module";

const textsDir = new URL("../../web/src/texts/", import.meta.url);
const { buildSync } = createRequire(new URL("../../web/package.json", import.meta.url))("esbuild");

export async function interfaceTexts(language) {
  const entry = new URL(`${language}.ts`, textsDir).pathname;
  const [{ text: code }] = buildSync({ entryPoints: [entry], bundle: true, format: "esm", write: false }).outputFiles;
  const module = await import(`data:text/javascript;base64,${Buffer.from(code).toString("base64")}`);
  return module[language.replace("-", "")] ?? Object.values(module)[0];
}
