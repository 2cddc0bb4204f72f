import { describe, expect, it } from "vitest";
import type { AgentId, Asking, AskingKind } from "../backend/types";
import { textsFor } from "../texts/useTexts";
import {
  fileOf,
  firstTwoWords,
  firstWord,
  hostOf,
  permissionChoices,
  permissionDetail,
  permissionSubject,
  shellScript,
  toolOf,
} from "./permission";

const en = textsFor("en");
const ask = (kind: string, subject: string): Asking => ({ key: "k", kind: kind as AskingKind, subject });

describe("subject pieces", () => {
  it.each([
    ["a Windows path", fileOf, "C:\\Users\\me\\src\\main.rs", "main.rs"],
    ["a Unix path", fileOf, "/home/me/notes.md", "notes.md"],
    ["a path ending in a slash", fileOf, "src/", "src/"],
    ["an MCP tool", toolOf, "mcp__server__tool", "server - tool"],
    ["an MCP tool with more parts", toolOf, "mcp__github__create__issue", "github - create__issue"],
    ["a plain tool", toolOf, "Bash", "Bash"],
    ["an address with scheme, port, path and query", hostOf, "HTTPS://host:8080/x?y", "host"],
    ["an address without a scheme", hostOf, "example.com/page", "example.com"],
    ["a host with a query", hostOf, "http://example.org?q=1", "example.org"],
    ["the first word", firstWord, "  git   push origin main", "git"],
    ["the first two words", firstTwoWords, "  git   push origin main", "git push"],
    ["one word as two", firstTwoWords, "ls", "ls"],
  ])("%s", (_name, piece, subject, expected) => {
    expect(piece(subject)).toBe(expected);
  });
});

describe("permission subject line", () => {
  it.each<[string, AgentId, string, string]>([
    ["command", "claude-code", "rm -rf build", "Claude Code wants to run a command"],
    ["edit", "claude-code", "C:\\proj\\src\\app.ts", "Claude Code wants to edit app.ts"],
    ["create", "codex", "/tmp/new/file.txt", "Codex wants to create file.txt"],
    ["fetch", "claude-code", "https://example.com", "Claude Code wants to fetch a web page"],
    ["search", "claude-code", "react hooks", "Claude Code wants to search the web"],
    ["tool", "claude-code", "mcp__server__tool", "Claude Code wants to use server - tool"],
    ["other", "claude-code", "Whatever", "Claude Code wants to use Whatever"],
  ])("%s", (kind, agent, subject, expected) => {
    expect(permissionSubject(en, ask(kind, subject), agent)).toBe(expected);
  });

  it("shows the tool's name as the detail of a tool and the subject otherwise", () => {
    expect(permissionDetail(ask("tool", "mcp__db__query"), "claude-code")).toBe("db - query");
    expect(permissionDetail(ask("command", "npm test"), "claude-code")).toBe("npm test");
  });

  it("shows a Codex command without its shell wrapper, and a Claude Code command as it is", () => {
    expect(permissionDetail(ask("command", "bash -lc npm test -- cart"), "codex")).toBe("npm test -- cart");
    expect(permissionDetail(ask("command", "bash -lc npm test -- cart"), "claude-code")).toBe("bash -lc npm test -- cart");
  });
});

describe("shell wrapper", () => {
  it.each<[string, string, string | null]>([
    ["bash -lc", "bash -lc npm test -- cart --coverage", "npm test -- cart --coverage"],
    ["sh -c", "sh -c ls -la", "ls -la"],
    ["zsh -lc with the script quoted", "zsh -lc 'git status && git diff'", "git status && git diff"],
    ["a shell named by its path", "/bin/bash -c \"make all\"", "make all"],
    ["a script of several lines", "bash -lc cd web\nnpm ci", "cd web\nnpm ci"],
    ["quotes that do not hold the whole script", "bash -lc 'a' && 'b'", "'a' && 'b'"],
    ["another shell", "fish -c ls", null],
    ["another flag", "bash -x script.sh", null],
    ["no script", "bash -lc", null],
    ["a plain command", "npm test", null],
  ])("%s", (_name, command, expected) => {
    expect(shellScript(command)).toBe(expected);
  });
});

describe("permission question and choices", () => {
  const no = "No, and tell Claude what to do differently";
  it.each<[string, string, AgentId, string | undefined, string, string | null, string[]]>([
    [
      "Codex, whatever the kind",
      "edit",
      "codex",
      "desktop",
      "cargo build --release",
      "Would you like to run the following command?",
      ["Yes, proceed", "Yes, and don't ask again for commands that start with cargo build", "No, and tell Codex what to do differently"],
    ],
    [
      "Codex, a command in its shell wrapper",
      "command",
      "codex",
      "terminal",
      "bash -lc npm test -- cart --coverage",
      "Would you like to run the following command?",
      ["Yes, proceed", "Yes, and don't ask again for commands that start with npm test", "No, and tell Codex what to do differently"],
    ],
    [
      "Codex, a command the records do not name",
      "command",
      "codex",
      "terminal",
      "",
      "Would you like to run the following command?",
      ["Yes, proceed", "Yes, and don't ask again for commands that start the same way", "No, and tell Codex what to do differently"],
    ],
    ["the desktop app", "command", "claude-code", "desktop", "ls", null, ["Allow once", "Always allow", "Deny"]],
    [
      "command",
      "command",
      "claude-code",
      "terminal",
      "npm run build",
      "Do you want to proceed?",
      ["Yes", "Yes, and don't ask again for npm commands in kavo", no],
    ],
    ["edit", "edit", "claude-code", undefined, "src/a.ts", "Do you want to make this edit to a.ts?", ["Yes", "Yes, allow all edits during this session", no]],
    ["create", "create", "claude-code", "editor", "src\\b.ts", "Do you want to create b.ts?", ["Yes", "Yes, allow all edits during this session", no]],
    [
      "fetch",
      "fetch",
      "claude-code",
      "terminal",
      "HTTPS://host:8080/x?y",
      "Do you want to allow Claude to fetch this content?",
      ["Yes", "Yes, and don't ask again for host", no],
    ],
    [
      "tool",
      "tool",
      "claude-code",
      "terminal",
      "mcp__server__tool",
      "Do you want to proceed?",
      ["Yes", "Yes, and don't ask again for server - tool commands in kavo", no],
    ],
    ["search", "search", "claude-code", "terminal", "vitest docs", "Do you want to proceed?", ["Yes", no]],
    ["another kind", "teleport", "claude-code", "terminal", "x", "Do you want to proceed?", ["Yes", no]],
  ])("%s", (_name, kind, agent, app, subject, question, choices) => {
    expect(permissionChoices(en, ask(kind, subject), agent, app, "kavo")).toEqual({ question, choices });
  });
});
