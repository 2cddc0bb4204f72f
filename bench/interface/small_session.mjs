// A Claude Code session of six entries: two prompts, each with a tool step
// and a reply. Its last reply ends with "The small session ends here."
import { writeFileSync } from "node:fs";
import { claudeRecords } from "./claude_records.mjs";

export function writeSmallSession(path, sessionId) {
  const { common, assistant } = claudeRecords(sessionId, "s");
  const lines = [
    { ...common(), type: "user", message: { role: "user", content: "Please check the cart totals." }, permissionMode: "default" },
    assistant([{ type: "tool_use", id: "t-1", name: "Bash", input: { command: "grep -rn total src" } }]),
    { ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: "t-1", content: "src/cart.ts:4" }] } },
    assistant([{ type: "text", text: "The totals are summed in `src/cart.ts`, once per order." }]),
    { ...common(), type: "user", message: { role: "user", content: "And the stock?" }, permissionMode: "default" },
    assistant([{ type: "tool_use", id: "t-2", name: "Read", input: { file_path: "/home/mina/work/shop/src/stock.ts" } }]),
    { ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: "t-2", content: "export {}" }] } },
    assistant([{ type: "text", text: "The stock is read once. The small session ends here." }]),
  ];
  writeFileSync(path, lines.map((l) => JSON.stringify(l)).join("\n") + "\n");
}
