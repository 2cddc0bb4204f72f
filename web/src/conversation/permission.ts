// What the permission card says: the subject line and the agent's own
// question and choices, built from the asked tool call.
import type { AgentId, Asking } from "../backend/types";
import type { Texts } from "../texts/tables";
import { agentName } from "./agents";

// The last path component, "/" or "\" separated; the whole subject when empty.
export function fileOf(subject: string): string {
  const last = subject.split(/[/\\]/).pop() ?? "";
  return last === "" ? subject : last;
}

export function toolOf(subject: string): string {
  return subject.replace(/^mcp__/, "").replace("__", " - ");
}

export function hostOf(subject: string): string {
  return subject.replace(/^[A-Za-z]+:\/\//, "").split(/[/:?]/)[0];
}

function words(subject: string): string[] {
  return subject.trim().split(/\s+/).filter(Boolean);
}

export function firstWord(subject: string): string {
  return words(subject)[0] ?? "";
}

export function firstTwoWords(subject: string): string {
  return words(subject).slice(0, 2).join(" ");
}

// The script of "bash -lc SCRIPT", "sh -c SCRIPT", "zsh -lc SCRIPT" (the shell
// may be named by its path), unquoted when it stands whole in one pair of
// quotes; none for any other command. Codex runs every command through such a
// wrapper, and its own approval dialog shows the script alone.
export function shellScript(command: string): string | null {
  const found = /^\s*(?:\S*\/)?(?:bash|sh|zsh)[ \t]+-l?c[ \t]+([\s\S]*?)\s*$/.exec(command);
  if (!found || found[1] === "") return null;
  const script = found[1];
  const quote = script[0];
  if ((quote === "'" || quote === '"') && script.length >= 2 && script.endsWith(quote) && !script.slice(1, -1).includes(quote))
    return script.slice(1, -1);
  return script;
}

// The command as the agent's dialog names it.
function shownCommand(asking: Asking, agent: AgentId): string {
  return agent === "codex" && asking.kind === "command" ? (shellScript(asking.subject) ?? asking.subject) : asking.subject;
}

export function permissionSubject(texts: Texts, asking: Asking, agent: AgentId): string {
  const name = agentName(agent);
  const t = texts.permission;
  switch (asking.kind) {
    case "command":
      return t.command(name);
    case "edit":
      return t.edit(name, fileOf(asking.subject));
    case "create":
      return t.create(name, fileOf(asking.subject));
    case "fetch":
      return t.fetch(name);
    case "search":
      return t.search(name);
    default:
      return t.tool(name, toolOf(asking.subject));
  }
}

// The box under the subject: the tool's name for a tool, else the subject
// (for Codex, a command without its shell wrapper).
export function permissionDetail(asking: Asking, agent: AgentId): string {
  return asking.kind === "tool" ? toolOf(asking.subject) : shownCommand(asking, agent);
}

export interface PermissionChoices {
  question: string | null;
  choices: string[];
}

// Claude Code's own refusal and fetch question name it "Claude".
const CLAUDE = "Claude";

export function permissionChoices(
  texts: Texts,
  asking: Asking,
  agent: AgentId,
  app: string | undefined,
  project: string,
): PermissionChoices {
  const t = texts.permission;
  if (agent === "codex") {
    // Where the records do not say which command asks, none is named.
    const prefix = firstTwoWords(shownCommand(asking, agent));
    return { question: t.runAsk, choices: [t.yesProceed, prefix === "" ? t.startsWithSame : t.startsWith(prefix), t.noCodex] };
  }
  if (app === "desktop") return { question: null, choices: [t.allowOnce, t.alwaysAllow, t.deny] };
  const no = t.no(CLAUDE);
  switch (asking.kind) {
    case "command":
      return { question: t.proceed, choices: [t.yes, t.yesCommands(firstWord(asking.subject), project), no] };
    case "edit":
      return { question: t.editAsk(fileOf(asking.subject)), choices: [t.yes, t.yesEdits, no] };
    case "create":
      return { question: t.createAsk(fileOf(asking.subject)), choices: [t.yes, t.yesEdits, no] };
    case "fetch":
      return { question: t.fetchAsk(CLAUDE), choices: [t.yes, t.yesDomain(hostOf(asking.subject)), no] };
    case "tool":
      return { question: t.proceed, choices: [t.yes, t.yesTool(toolOf(asking.subject), project), no] };
    default:
      return { question: t.proceed, choices: [t.yes, no] };
  }
}
