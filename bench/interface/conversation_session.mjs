// A Claude Code session of `ENTRIES` entries for the conversation view.
// Prompts, replies and tool calls in the proportions of a working session:
// each turn is a prompt, two tool calls with their results, and a reply.
import { claudeRecords } from "./claude_records.mjs";

export function conversationSession(sessionId, ENTRIES = 10_000) {
  const lines = [];
  let entries = 0;
  const { common, assistant } = claudeRecords(sessionId, "b");
  for (let turn = 0; entries < ENTRIES; turn++) {
    lines.push({ ...common(), type: "user", message: { role: "user", content: `Please look at part ${turn} of the shop and tell me what it does.` }, permissionMode: "default" });
    lines.push(assistant([{ type: "tool_use", id: `t-${turn}-a`, name: "Bash", input: { command: `grep -rn part${turn} src` } }]));
    lines.push({ ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: `t-${turn}-a`, content: "src/a.ts:1" }] } });
    lines.push(assistant([{ type: "tool_use", id: `t-${turn}-b`, name: "Read", input: { file_path: `/home/mina/work/shop/src/part${turn}.ts` } }]));
    lines.push({ ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: `t-${turn}-b`, content: "export {}" }] } });
    lines.push(assistant([{ type: "text", text: `Part ${turn} keeps the **cart** in step with the stock.\n\n- It reads \`stock.json\`.\n- It writes the totals.\n\nNothing else depends on it.` }]));
    entries += 4;
  }
  return lines.map((l) => JSON.stringify(l)).join("\n") + "\n";
}

