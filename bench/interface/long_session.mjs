// A Claude Code session of about `megabytes` MB made of long replies and long
// tool outputs (the kind a day of work leaves), written line by line.
import { closeSync, openSync, writeSync } from "node:fs";
import { claudeRecords } from "./claude_records.mjs";

// `seed` tells sessions of the same size apart in their texts.
export function writeLongSession(path, sessionId, megabytes = 100, seed = 0) {
  const target = megabytes * 1024 * 1024;
  const fd = openSync(path, "w");
  let written = 0;
  const { common, assistant } = claudeRecords(sessionId, "l");
  const part = (turn) => (seed ? `${turn} of set ${seed}` : `${turn}`);
  const put = (record) => {
    const line = JSON.stringify(record) + "\n";
    writeSync(fd, line);
    written += Buffer.byteLength(line);
  };
  const output = (turn) =>
    Array.from({ length: 260 }, (_, k) => `src/part${turn}/file${k}.ts:${k + 1}:  const total${k} = items.reduce((sum, item) => sum + item.price, 0);`).join("\n");
  const reply = (turn) =>
    Array.from({ length: 12 }, (_, k) => `Step ${k + 1} of part ${turn}: the **cart** keeps its totals in step with the stock, and \`stock.json\` is read once per order so that nothing else has to wait for it.`).join("\n\n");
  try {
    for (let turn = 0; written < target; turn++) {
      put({ ...common(), type: "user", message: { role: "user", content: `Please look at part ${part(turn)} of the shop and tell me what it does, and whether the totals are right.` }, permissionMode: "default" });
      put(assistant([{ type: "tool_use", id: `t-${turn}`, name: "Bash", input: { command: `grep -rn total src/part${turn}` } }]));
      put({ ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: `t-${turn}`, content: output(turn) }] } });
      put(assistant([{ type: "text", text: reply(part(turn)) }]));
    }
  } finally {
    closeSync(fd);
  }
  return written;
}
