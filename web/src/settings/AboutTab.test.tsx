import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { installFakeBridge } from "../test/fakeBridge";
import { AboutTab } from "./AboutTab";
import { appState, fakeProgram, renderWithKit, tearDown } from "./testing";
import { WEBSITE_URL, websiteHost } from "./website";

let bridge: ReturnType<typeof installFakeBridge> | undefined;
afterEach(() => tearDown(bridge));

describe("websiteHost", () => {
  it.each([
    ["https://kavo.app", "kavo.app"],
    ["http://example.com/kavo", "example.com/kavo"],
    ["example.org", "example.org"],
  ])("%s shows as %s", (url, shown) => {
    expect(websiteHost(url)).toBe(shown);
  });
});

describe("AboutTab", () => {
  it.each([
    ["Website", "/"],
    ["Privacy policy", "/privacy"],
    ["Terms of service", "/terms"],
  ])("%s opens the website's %s in the browser", async (label, path) => {
    const user = userEvent.setup();
    bridge = fakeProgram({ open_url: () => null });
    appState();
    renderWithKit(<AboutTab />);
    await user.click(screen.getByRole("button", { name: new RegExp(`^${label}`) }));
    await waitFor(() => expect(bridge!.named("open_url").map((call) => call.args)).toEqual([{ url: WEBSITE_URL + path }]));
  });

  it("a row no app could open says so in place, in the interface's language, and clears on the next click", async () => {
    const user = userEvent.setup();
    let failing = true;
    bridge = fakeProgram({
      open_url: () => {
        if (failing) throw { code: "open_failed", detail: "Operation not supported" };
        return null;
      },
    });
    appState({ interfaceLanguage: "ja" });
    renderWithKit(<AboutTab />);
    const row = screen.getByRole("button", { name: /^プライバシーポリシー/ });
    await user.click(row);
    const alert = await screen.findByRole("alert");
    expect(row).toContainElement(alert);
    expect(alert.textContent).toBe("このアドレスを開けるアプリが見つかりませんでした。");
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    failing = false;
    await user.click(row);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("never shows the website's scheme", () => {
    bridge = fakeProgram();
    appState();
    renderWithKit(<AboutTab />);
    expect(screen.getByText(websiteHost())).toBeInTheDocument();
    expect(document.body.textContent).not.toMatch(/https?:\/\//);
  });
});
