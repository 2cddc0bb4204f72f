import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { AgentId, Asking } from "../backend/types";
import { message } from "../test/messages";
import { PermissionCard } from "./PermissionCard";
import { setApp } from "./testScope";

const asking: Asking = { key: "call-1", kind: "command", subject: "npm run build" };

function draw(agent: AgentId, app: string | undefined, askedStep = null as ReturnType<typeof message> | null) {
  return render(<PermissionCard asking={asking} askedStep={askedStep} agent={agent} app={app} project="kavo" native="ko" ai="en" />);
}

describe("PermissionCard", () => {
  it("shows no English lines and no note with the interface in English", () => {
    setApp("en");
    draw("claude-code", "terminal");
    expect(screen.getByRole("alert")).toHaveTextContent("Claude Code wants to run a command");
    expect(screen.getByText("Waiting for your permission in Claude Code")).toBeInTheDocument();
    expect(screen.getByText("npm run build")).toBeInTheDocument();
    expect(screen.getByText("Do you want to proceed?")).toBeInTheDocument();
    expect(document.querySelectorAll('li [lang="en"]')).toHaveLength(0);
    expect(screen.queryByText(/Choose in/)).toBeNull();
  });

  it("puts the agent's English wording under each translated choice, with the note", () => {
    setApp("ja");
    draw("codex", "terminal");
    expect(screen.getByText("Yes, proceed")).toHaveAttribute("lang", "en");
    expect(screen.getByText("Yes, and don't ask again for commands that start with npm run")).toHaveAttribute("lang", "en");
    expect(document.querySelectorAll('li [lang="en"]')).toHaveLength(3);
  });

  it("shows Claude Code's desktop choices without a question and without English lines", () => {
    setApp("ja");
    draw("claude-code", "desktop");
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
    expect(document.querySelectorAll('li [lang="en"]')).toHaveLength(0);
    expect(screen.queryByText("Allow once")).toBeNull();
  });

  it("shows the asked step's description in its language, dimmed while translating", () => {
    setApp("en");
    const step = message({ source: "call-1", original: "Build the app", translation: "", working: true, extra: { kind: "step", action: "command", described: true } });
    draw("claude-code", "terminal", step);
    const line = screen.getByText("Build the app");
    expect(line).toHaveAttribute("lang", "en");
    expect(line).toHaveClass("opacity-60");
  });
});
